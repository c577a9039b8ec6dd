/*
 * Saves the fields of the message page one by one, as the user leaves each of them. Quitter()
 * finds the handler of the field; the handler checks that there is something to save, takes the
 * edit lock when it is given a control, writes the column and clears the field's modified flag
 * once the write went through. SaisiesEnAttente() reads those flags. Failures of a write end in
 * SignalerEchec(), which counts them and shows one box per user action, while RepriseChampsMessage
 * holds the recovery copy of the fields. Column writes work between Demarrer() and Arreter();
 * outside of that they answer false.
 */
#include "messages/ui/ChampsMessage.h"

#include "core/SuperString.h"
#include "core/Utf7.h"
#include "core/Utils.h"
#include "core/UtilsInternet.h"
#include "core/VarGlob.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/FormatChaine.h"
#include "database/SGBD.h"
#include "database/Stockage.h"
#include "database/TdmProg.h"
#include "database/VerrousAppli.h"
#include "messages/ColonnesMessage.h"
#include "messages/ui/RepriseChampsMessage.h"
#include "messages/ui/ValidateurTexteLarge.h"
#include "shell/ApplicationEmail.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSqlDatabase>

#include <utility>

namespace {

// The names the boxes give the message's columns.
QString LibelleColonne(const QString& colonne)
{
    static const QHash<QString, QString> libelles = {
        {QStringLiteral("Titre"), QStringLiteral("The subject")},
        {QStringLiteral("Message"), QStringLiteral("The message name")},
        {QStringLiteral("Sender"), QStringLiteral("The sender name")},
        {QStringLiteral("Reply Email"), QStringLiteral("The reply address")},
        {QStringLiteral("Txt Balise Desabonnement HTML"), QStringLiteral("The remove tag label")},
        {QStringLiteral("Txt Desabonnement Msg Texte"), QStringLiteral("The opt-out message")},
        {QStringLiteral("URLFtp"), QStringLiteral("The FTP address")},
        {QStringLiteral("PortFtp"), QStringLiteral("The FTP port")},
        {QStringLiteral("UserFtp"), QStringLiteral("The FTP user")},
        {QStringLiteral("PasswordFtp"), QStringLiteral("The FTP password")},
        {QStringLiteral("URLWeb"), QStringLiteral("The web site address")},
        {QStringLiteral("TxtVisuMailWeb"), QStringLiteral("The text to see this email")},
        {QStringLiteral("URLWebRemove"), QStringLiteral("The unsubscribe web page")},
        {QStringLiteral("Encodage"), QStringLiteral("The encoding")},
        {QStringLiteral("LastFileAgeMsgHTML"), QStringLiteral("The web copy's state")},
        {QStringLiteral("Msg HTML"), QStringLiteral("The option \"HTML message\"")},
        {QStringLiteral("Msg TXT"), QStringLiteral("The option \"Text message\"")},
        {QStringLiteral("TrackingLiens"), QStringLiteral("The option \"Track links\"")},
        {QStringLiteral("ReadTracking"), QStringLiteral("The option \"Tracking lecture\"")},
        {QStringLiteral("ObjectsOnline"), QStringLiteral("The option \"Objects online (web server)\"")}};
    // An unlisted name gets the general wording. Garder() counts on it: it passes an empty name,
    // as it does not know which column was being written.
    return libelles.value(colonne, QStringLiteral("The message's changes"));
}

// The fields' names as the page shows them.
QString NomVisible(const QString& colonne)
{
    static const QHash<QString, QString> noms = {
        {QStringLiteral("Titre"), QStringLiteral("Subject")},
        {QStringLiteral("Message"), QStringLiteral("Name")},
        {QStringLiteral("Sender"), QStringLiteral("Sender name")},
        {QStringLiteral("Reply Email"), QStringLiteral("Reply Email address")},
        {QStringLiteral("Txt Balise Desabonnement HTML"), QStringLiteral("Remove tag label")},
        {QStringLiteral("Txt Desabonnement Msg Texte"), QStringLiteral("Opt-out message")},
        {QStringLiteral("URLWebRemove"), QStringLiteral("Unsubscribe web page")},
        {QStringLiteral("URLFtp"), QStringLiteral("FTP server and folder")},
        {QStringLiteral("UserFtp"), QStringLiteral("FTP user")},
        {QStringLiteral("URLWeb"), QStringLiteral("Web site URL")},
        {QStringLiteral("TxtVisuMailWeb"), QStringLiteral("Text to see this email")}};
    // A column with no entry is shown under its own name, as "PortFtp" is.
    return noms.value(colonne, colonne);
}

} // namespace

// The user's actions (a click, a key, a window's close) while no box or dialog is up: a failure
// already told is told again only for a new one. A click counts as its press reaches the window,
// before it moves the focus: the field's save on the focus-out and the button's commit on the
// release belong to the same action.
class CompteurGestes : public QObject
{
public:
    explicit CompteurGestes(QObject* parent) : QObject(parent)
    {
        // Installed on the application, the filter sees the events of every window and not just
        // those of the message page. Without an application object the counter stays at its first
        // value.
        if (qApp)
            qApp->installEventFilter(this);
    }
    quint64 Valeur() const { return m_valeur; }

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        const QEvent::Type type = evenement->type();
        // Qt gives a press to the native window object first and then to the widgets under the
        // pointer. Counting only the window's makes one click count once, and early enough to
        // precede the change of focus.
        const bool clic = (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
                          objet->isWindowType();
        // While a modal box is up, clicks and keys belong to it: the Enter that closes a failure
        // box must not pass for a new action, or the same failure could be told again right after.
        if ((clic || type == QEvent::KeyPress || type == QEvent::Close) && !QApplication::activeModalWidget())
            ++m_valeur;
        // The filter only watches; the base class lets the event go on to its receiver.
        return QObject::eventFilter(objet, evenement);
    }

private:
    quint64 m_valeur = 1;
};

// The pointers in controles are used throughout without a check, so all of these fields have to
// exist before this object and stay alive while it is used.
ChampsMessage::ChampsMessage(Hote hote, Controles controles, QObject* parent)
    : QObject(parent), m_hote(std::move(hote)), m_c(controles)
{
    m_gestes = new CompteurGestes(this);
    // Ties each field to its handler. The argument passed on decides about the lock: a control
    // means that the user left the field and the lock is taken for this save, null means that no
    // lock is taken here.
    m_sorties = {
        {m_c.titre, [this](QWidget* c) { edTitreMessageExit(c); }},
        {m_c.nom, [this](QWidget* c) { editMessageExit(c); }},
        {m_c.expediteur, [this](QWidget* c) { editNomExpediteurExit(c); }},
        {m_c.reponse, [this](QWidget* c) { editAdresseEmailReponseExit(c); }},
        {m_c.baliseDesabonnement, [this](QWidget* c) { editLibelleBaliseDesabonnementHTMLExit(c); }},
        {m_c.texteDesabonnement, [this](QWidget* c) { editTexteDesabonnementTXTExit(c); }},
        {m_c.pageDesabonnement, [this](QWidget* c) { edURLDesabonnementExit(c); }},
        {m_c.ftp, [this](QWidget* c) { edURLFTPExit(c); }},
        {m_c.portFtp, [this](QWidget* c) { edPortFTPExit(c); }},
        {m_c.utilisateurFtp, [this](QWidget* c) { edUserFTPExit(c); }},
        {m_c.motDePasseFtp, [this](QWidget* c) { edPasswordFTPExit(c); }},
        {m_c.web, [this](QWidget* c) { edURLWebFTPExit(c); }},
        {m_c.texteWeb, [this](QWidget* c) { edTxtVisuMailWebExit(c); }},
    };
    ConstruireReprise();
    // The fields stored in UTF-7 refuse, as they are typed, characters past what their column holds.
    for (const auto& [edit, colonne] : {std::pair{m_c.titre, "Titre"}, std::pair{m_c.expediteur, "Sender"},
                                        std::pair{m_c.baliseDesabonnement, "Txt Balise Desabonnement HTML"},
                                        std::pair{m_c.texteDesabonnement, "Txt Desabonnement Msg Texte"},
                                        std::pair{m_c.texteWeb, "TxtVisuMailWeb"}})
        if (const int taille = Stockage::TailleColonne(QLatin1String(colonne)); taille > 0)
            new ValidateurTexteLarge(edit, taille);
}

ChampsMessage::~ChampsMessage() = default;

// Opens the access to the columns once the database and the data module exist. Without them
// m_colonnes stays null, and EcrireColonne() answers false without writing.
void ChampsMessage::Demarrer()
{
    if (sgbd && dmProg)
        m_colonnes = std::make_unique<ColonnesMessage>(*sgbd, &dmProg->tMessages);
}

// Stops the recovery copies, then drops the column access. That access was built on the database
// and on the data module's table, so this has to run before they go.
void ChampsMessage::Arreter()
{
    m_reprise->Arreter();
    m_colonnes.reset();
}

// Returns false for an object that is not one of the fields, so that the caller can go on with the
// event. True means that the field was handled, not that its text was saved.
bool ChampsMessage::Quitter(QObject* objet, QWidget* controle)
{
    const auto sortie = m_sorties.constFind(objet);
    if (sortie == m_sorties.constEnd())
        return false;
    // A database error that the handler does not catch itself is told here instead of rising into
    // the event handling.
    Garder([&] { (*sortie)(controle); });
    // What was saved leaves the copy; what was not stays in it.
    m_reprise->Ecrire();
    return true;
}

// Remembers the text of the two addresses whose change touches more than their own column: their
// exit handlers compare with it to decide whether the web copy's state goes back to 0.
void ChampsMessage::Entrer(QObject* objet)
{
    if (objet == m_c.ftp)
        AdresseFtpAvantSaisie = m_c.ftp->text();
    else if (objet == m_c.pageDesabonnement)
        PageDesabonnementAvantSaisie = m_c.pageDesabonnement->text();
}

// Runs the handlers without a control, so none of them takes or gives back the edit lock. The
// message name and the FTP port are not part of this run. No Garder() surrounds the calls: an
// error that a handler lets through reaches the caller.
void ChampsMessage::Valider()
{
    edTitreMessageExit(nullptr);
    editNomExpediteurExit(nullptr);
    editAdresseEmailReponseExit(nullptr);
    editLibelleBaliseDesabonnementHTMLExit(nullptr);
    editTexteDesabonnementTXTExit(nullptr);
    edURLFTPExit(nullptr);
    edUserFTPExit(nullptr);
    edPasswordFTPExit(nullptr);
    edURLWebFTPExit(nullptr);
    edTxtVisuMailWebExit(nullptr);
    edURLDesabonnementExit(nullptr);
}

// Relies on the modified flag, which Qt raises when the user edits and setText() lowers. Values
// put on screen by code therefore do not count as waiting.
bool ChampsMessage::SaisiesEnAttente() const
{
    for (const QLineEdit* edit :
         {m_c.titre, m_c.nom, m_c.expediteur, m_c.reponse, m_c.baliseDesabonnement, m_c.texteDesabonnement,
          m_c.ftp, m_c.utilisateurFtp, m_c.motDePasseFtp, m_c.web, m_c.texteWeb, m_c.pageDesabonnement})
        if (edit->isModified())
            return true;
    return false;
}

// Moves what was typed out of the fields when the message cannot be changed, raison being the
// cause shown to the user. Returns true when nothing is left to keep, which includes the case of
// no open message, and false when the text could not be put aside; the fields are then left as
// they are.
bool ChampsMessage::MettreDeCote(const QString& raison)
{
    if (!m_hote.messageOuvert())
        return true;
    const QList<QLineEdit*> tous = {m_c.titre,
                                    m_c.nom,
                                    m_c.expediteur,
                                    m_c.reponse,
                                    m_c.baliseDesabonnement,
                                    m_c.texteDesabonnement,
                                    m_c.ftp,
                                    m_c.utilisateurFtp,
                                    m_c.motDePasseFtp,
                                    m_c.web,
                                    m_c.texteWeb,
                                    m_c.pageDesabonnement,
                                    m_c.portFtp};
    if (!MettreDeCoteChamps(raison, tous))
        return false;
    // The stored values overwrite the typing, so this may only follow a successful putting aside.
    // The copy is written last, from the fields as they now stand.
    AfficherValeursStockees();
    m_reprise->Ecrire();
    return true;
}

bool ChampsMessage::MettreDeCoteChamps(const QString& raison, const QList<QLineEdit*>& edits)
{
    QString erreur;
    // The result has three cases: no value is a failure explained in erreur, an empty sentence
    // means that there is nothing to add to the reason, and any other sentence goes on the line
    // below it.
    const std::optional<QString> phrase = m_reprise->MettreDeCote(edits, &erreur);
    if (!phrase) {
        SignalerEchec(raison + u'\n' + erreur);
        return false;
    }
    Informer(phrase->isEmpty() ? raison : raison + u'\n' + *phrase);
    return true;
}

// Returns whether the handler may write; pris tells separately whether a lock was taken here and
// has to be given back. Without a control or a lock service the answer is true with pris false. On
// a refusal the answer is false: the typed text is put aside and the field shows stocke again, or,
// if it could not be put aside, it stays in the field.
bool ChampsMessage::PrendreVerrouChamp(QWidget* controle, QLineEdit* edit, const QString& stocke, bool& pris)
{
    pris = false;
    if (!controle || !verrousAppli)
        return true;
    if (verrousAppli->VerrouillerEditionMessage()) {
        pris = true;
        return true;
    }
    if (MettreDeCoteChamps(verrousAppli->Refus(), {edit})) {
        edit->setText(stocke);
        edit->setModified(false);
        m_reprise->Ecrire();
    }
    return false;
}

void ChampsMessage::Proposer()
{
    m_reprise->Proposer();
}

void ChampsMessage::EcrireReprise()
{
    m_reprise->Ecrire();
}

// An empty list is not the same as no list: from here on Informer() gathers its texts, until
// MontrerNotices() shows them in one box.
void ChampsMessage::ReunirNotices()
{
    m_notices = QStringList();
}

void ChampsMessage::MontrerNotices()
{
    // Taking the list out also ends the gathering. It has to come before the call of Informer()
    // below, which would otherwise put the joined text back into the list instead of showing it.
    const std::optional<QStringList> notices = std::exchange(m_notices, std::nullopt);
    if (!notices || notices->isEmpty())
        return;
    // Each notice begins with the reason the message was refused: it is read once.
    const QString raison = notices->first().section(u'\n', 0, 0);
    QStringList lignes{raison};
    // Drops the shared first line from each notice. "Locked / Subject kept" and "Locked / Name
    // kept", with line breaks for the slashes, become three lines: the reason, then one for each
    // field. A notice that is nothing but the reason leaves an empty rest and adds no line.
    for (const QString& notice : *notices)
        if (const QString suite = notice.startsWith(raison) ? notice.mid(raison.size() + 1) : notice;
            !suite.isEmpty())
            lignes << suite;
    Informer(lignes.join(u'\n'));
}

// Gives the recovery copy its way into this class: which message is open, under which key its copy
// is filed, how a field is saved and why a change would be refused. The fields listed are those it
// may hold.
void ChampsMessage::ConstruireReprise()
{
    RepriseChampsMessage::Hote hote;
    hote.messageOuvert = [this] { return m_hote.messageOuvert(); };
    // The message number alone could mean another message in another database, so the connection
    // is part of the key: message 12 of two databases gives two keys. It is computed at each call
    // and so follows the message that is open then.
    hote.cle = [] {
        const QSqlDatabase connexion = sgbd ? sgbd->Connexion() : QSqlDatabase();
        return QStringLiteral("%1|%2|%3|%4|message %5")
            .arg(connexion.driverName(), connexion.hostName(), QString::number(connexion.port()),
                 connexion.databaseName(), QString::number(varGlob().IndiceMessage));
    };
    // Uses the field's own handler, without a control and so without a lock of its own. A field
    // missing from m_sorties would give an empty function, which throws when called, so a field
    // added to the list below needs its handler there too.
    hote.enregistrer = [this](QLineEdit* edit) { Garder([&] { m_sorties.value(edit)(nullptr); }); };
    hote.refus = [this] { return RaisonRefus(); };
    // The password stays out of the copy: no secret is written in clear.
    QList<RepriseChampsMessage::Champ> champs;
    for (const auto& [edit, colonne] :
         {std::pair{m_c.titre, "Titre"}, std::pair{m_c.nom, "Message"}, std::pair{m_c.expediteur, "Sender"},
          std::pair{m_c.reponse, "Reply Email"},
          std::pair{m_c.baliseDesabonnement, "Txt Balise Desabonnement HTML"},
          std::pair{m_c.texteDesabonnement, "Txt Desabonnement Msg Texte"},
          std::pair{m_c.pageDesabonnement, "URLWebRemove"}, std::pair{m_c.ftp, "URLFtp"},
          std::pair{m_c.utilisateurFtp, "UserFtp"}, std::pair{m_c.web, "URLWeb"},
          std::pair{m_c.texteWeb, "TxtVisuMailWeb"}})
        champs.append({edit, QLatin1String(colonne), NomVisible(QLatin1String(colonne))});
    m_reprise = new RepriseChampsMessage(std::move(hote), std::move(champs), this);
}

// Returns an empty text when the open message may be changed. The sending list is checked first: a
// message waiting there is refused even if this user holds its edit lock.
QString ChampsMessage::RaisonRefus()
{
    if (!verrousAppli)
        return {};
    if (verrousAppli->EstMessageDansListeEnvoi(varGlob().IndiceMessage))
        return VerrousAppli::TexteDansListeEnvoi;
    // Another user's edit lock; our own lets the change through.
    if (verrousAppli->DetientEditionMessage() || !verrousAppli->EstMessageEnEdition())
        return {};
    return verrousAppli->Refus();
}

// The variant for a change that has no typed text to put aside: a refusal is only shown. As with
// PrendreVerrouChamp(), true with pris false means that the change may go on without a lock to
// give back.
bool ChampsMessage::PrendreVerrou(QWidget* controle, bool& pris)
{
    pris = false;
    if (!controle || !verrousAppli)
        return true;
    if (!verrousAppli->VerrouillerEditionMessage()) {
        boiteMessage().information(verrousAppli->Refus());
        return false;
    }
    pris = true;
    return true;
}

// Has to be reached on each way out after a lock was taken, failed writes included. With pris
// false it does nothing, so a lock that someone else took for a longer time is not released here.
void ChampsMessage::RendreVerrou(bool pris)
{
    if (pris && verrousAppli)
        verrousAppli->DeverrouillerEditionMessage();
}

// Only database errors stop here; any other exception goes on to the caller.
void ChampsMessage::Garder(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ErreurBaseDeDonnees& erreur) {
        SignalerEchec(erreur.MessageEcriture(LibelleColonne({}), QStringLiteral("Messages")));
    }
}

// The gathering comes before the silent mode: while a list is open, a notice goes into it and not
// into the log.
void ChampsMessage::Informer(const QString& texte)
{
    if (m_notices)
        m_notices->append(texte);
    else if (m_silencieux)
        qWarning().noquote() << texte;
    else
        boiteMessage().information(texte);
}

void ChampsMessage::SignalerEchec(const QString& texte, BoiteMessage::Genre genre)
{
    // Recorded before any return, so that a caller comparing the count also notices a failure that
    // is only logged or was told already.
    m_echec = true;
    ++m_nombreEchecs;
    if (m_silencieux) {
        qWarning().noquote() << texte;
        return;
    }
    // The saves that one action runs (a focus-out, the commit, the editor's later answer) fail
    // alike: the user reads it once.
    const quint64 geste = m_gestes->Valeur();
    // Both the text and the action have to match. One click that makes two saves fail alike shows
    // one box, a second click shows it again, and a different text within the same action is shown
    // as well.
    if (texte == m_dernierEchec && geste == m_gesteDernierEchec)
        return;
    m_dernierEchec = texte;
    m_gesteDernierEchec = geste;
    boiteMessage().afficher(genre, {}, texte, BoiteMessage::Ok, BoiteMessage::Aucun);
}

// Separates three outcomes: true and false are the answer of the write itself, no value is a
// database error the user has been told about. Callers that only need to know whether the text was
// saved turn the last one into false.
std::optional<bool> ChampsMessage::EcrireLigne(const QString& colonne, const std::function<bool()>& ecriture)
{
    try {
        return ecriture();
    } catch (const ErreurBaseDeDonnees& erreur) {
        SignalerEchec(erreur.MessageEcriture(LibelleColonne(colonne), QStringLiteral("Messages")));
        return std::nullopt;
    }
}

// Overwrites all the fields with the values of the open message and marks them as unmodified, so
// typed text has to be put aside beforehand. The subject and the name come from the shared state,
// the wide texts are decoded, and the port is shown as a number.
void ChampsMessage::AfficherValeursStockees()
{
    if (!m_hote.messageOuvert())
        return;
    const auto remettre = [](QLineEdit* edit, const QString& valeur) {
        edit->setText(valeur);
        edit->setModified(false);
    };
    remettre(m_c.titre, varGlob().TitreMessage);
    remettre(m_c.nom, varGlob().NomMessage);
    remettre(m_c.expediteur, m_hote.texteLarge(QStringLiteral("Sender")));
    remettre(m_c.reponse, m_hote.colonne(QStringLiteral("Reply Email")));
    remettre(m_c.baliseDesabonnement, m_hote.texteLarge(QStringLiteral("Txt Balise Desabonnement HTML")));
    remettre(m_c.texteDesabonnement, m_hote.texteLarge(QStringLiteral("Txt Desabonnement Msg Texte")));
    remettre(m_c.ftp, m_hote.colonne(QStringLiteral("URLFtp")));
    remettre(m_c.utilisateurFtp, m_hote.colonne(QStringLiteral("UserFtp")));
    remettre(m_c.motDePasseFtp, m_hote.colonne(QStringLiteral("PasswordFtp")));
    remettre(m_c.web, m_hote.colonne(QStringLiteral("URLWeb")));
    remettre(m_c.texteWeb, m_hote.texteLarge(QStringLiteral("TxtVisuMailWeb")));
    remettre(m_c.pageDesabonnement, m_hote.colonne(QStringLiteral("URLWebRemove")));
    remettre(m_c.portFtp, QString::number(m_hote.entier(QStringLiteral("PortFtp"))));
}

// Adds the current folder and message to a column write. Both are read when the write runs, so the
// open message must still be the one the text was typed in. Missing column access and a database
// error both come back as false, the second after its box.
bool ChampsMessage::EcrireColonne(const QString& colonne,
                                  const std::function<bool(ColonnesMessage&, int, int)>& ecriture)
{
    return EcrireLigne(colonne,
                       [&] {
                           return m_colonnes &&
                                  ecriture(*m_colonnes, varGlob().IndiceDossier, varGlob().IndiceMessage);
                       })
        .value_or(false);
}

bool ChampsMessage::MettreAJourColonneTexte(const QString& colonne, const QString& texte)
{
    return EcrireColonne(colonne, [&](ColonnesMessage& colonnes, int dossier, int message) {
        return colonnes.MettreAJourColonneTexte(dossier, message, colonne, texte);
    });
}

bool ChampsMessage::MettreAJourColonneEntier(const QString& colonne, int valeur)
{
    return EcrireColonne(colonne, [&](ColonnesMessage& colonnes, int dossier, int message) {
        return colonnes.MettreAJourColonneEntier(dossier, message, colonne, valeur);
    });
}

bool ChampsMessage::MettreAJourColonneBooleen(const QString& colonne, bool valeur)
{
    return EcrireColonne(colonne, [&](ColonnesMessage& colonnes, int dossier, int message) {
        return colonnes.MettreAJourColonneBooleen(dossier, message, colonne, valeur);
    });
}

void ChampsMessage::EnregistrerChampTexte(QWidget* controle, QLineEdit* edit, const QString& colonne)
{
    // An unchanged text ends here, before the lock: moving through the fields with Tab neither
    // locks the message nor writes to it.
    if (!m_hote.messageOuvert() || edit->text() == m_hote.colonne(colonne))
        return;
    bool pris = false;
    if (!PrendreVerrouChamp(controle, edit, m_hote.colonne(colonne), pris))
        return;
    // A refused write keeps the typed text, still to be saved.
    if (MettreAJourColonneTexte(colonne, edit->text()))
        edit->setModified(false);
    RendreVerrou(pris);
}

// Puts the completed address in the field, or returns false when it does not fit; the handlers
// then leave without saving.
bool ChampsMessage::PoserAdresseComplete(QLineEdit* edit, const QString& adresse, const QString& colonne)
{
    // The field would cut the completed address (a scheme, a final "/") silently: the typed text
    // stays instead, unsaved, and leaving waits for the user to shorten it.
    if (adresse.size() > edit->maxLength()) {
        // Number of characters the completion added, from which the longest usable text follows.
        // With a field of 50, a typed text of 48 and a completed one of 56, it is 8, and the user
        // is asked for at most 42. It can be zero or negative when completing shortens the text,
        // hence the bounds at 0 below.
        const qsizetype ajout = adresse.size() - edit->text().size();
        SignalerEchec(
            QStringLiteral("The address in \"%1\" is too long: completed%2, it takes %3 characters, and the "
                           "field holds %4.\nShorten it to at most %5 characters; it was not saved.")
                .arg(NomVisible(colonne),
                     ajout > 0 ? QStringLiteral(" with its scheme and final \"/\"") : QString())
                .arg(adresse.size())
                .arg(edit->maxLength())
                .arg(std::max<qsizetype>(0, edit->maxLength() - std::max<qsizetype>(0, ajout))),
            BoiteMessage::Genre::Avertissement);
        return false;
    }
    edit->setText(adresse);
    return true;
}

// Returns the message to show, or an empty text when the column can take it. The stored size is
// what counts, since UTF-7 spends several characters on an accented one: 60 typed characters that
// take 80 are refused by a column of 75. A column whose size is not known is not checked.
QString ChampsMessage::RefusTexteLarge(const QString& colonne, const QString& texte)
{
    const int taille = Stockage::TailleColonne(colonne);
    const qsizetype stockee = Stockage::TailleStockee(texte);
    if (taille <= 0 || stockee <= taille)
        return {};
    return QStringLiteral("The %1 is too long: once stored, its %2 characters take %3, and the field holds "
                          "%4; the first %5 fit.\nShorten it; your text stays in the field until then.")
        .arg(NomVisible(colonne))
        .arg(NombreCaracteres(texte))
        .arg(stockee)
        .arg(taille)
        .arg(CaracteresTenantEnUtf7(texte, taille));
}

std::optional<bool> ChampsMessage::EcrireTexteLargeLigne(const QString& colonne, const QString& texte)
{
    // Too long once stored: refused as a failed save (leaving waits for it), the text left on screen
    // and in the fields' copy for the user to shorten.
    if (const QString refus = RefusTexteLarge(colonne, texte); !refus.isEmpty()) {
        SignalerEchec(refus, BoiteMessage::Genre::Avertissement);
        return std::nullopt;
    }
    QString raison;
    // A missing storage gives false and leaves raison empty.
    const std::optional<bool> ecrit =
        EcrireLigne(colonne, [&] { return stockage && stockage->EcrireTexte(colonne, texte, &raison); });
    // An empty optional does not equal false, so a database error that EcrireLigne() has already
    // told is not told twice. Only a refusal that gives its reason is turned into a failure here;
    // a false without a reason is passed on.
    if (ecrit == false && !raison.isEmpty()) {
        SignalerEchec(raison, BoiteMessage::Genre::Avertissement);
        return std::nullopt;
    }
    return ecrit;
}

// Same steps as EnregistrerChampTexte(), but the comparison uses the decoded text: the column
// holds UTF-7, which would differ from what the field shows as soon as an accent is in it.
void ChampsMessage::EnregistrerChampTexteLarge(QWidget* controle, QLineEdit* edit, const QString& colonne)
{
    if (!m_hote.messageOuvert() || edit->text() == m_hote.texteLarge(colonne))
        return;
    bool pris = false;
    if (!PrendreVerrouChamp(controle, edit, m_hote.texteLarge(colonne), pris))
        return;
    // A refused text stays as typed, still to be saved.
    if (EcrireTexteLargeLigne(colonne, edit->text()).value_or(false))
        edit->setModified(false);
    RendreVerrou(pris);
}

void ChampsMessage::EnregistrerChampEntier(QWidget* controle, QLineEdit* edit, const QString& colonne)
{
    if (!m_hote.messageOuvert())
        return;
    // Compared as numbers, so spaces or leading zeros alone cause no write: " 021 " is 21. A text
    // that is not a number counts as 0.
    const int valeur = edit->text().trimmed().toInt();
    if (valeur == m_hote.entier(colonne))
        return;
    bool pris = false;
    if (!PrendreVerrouChamp(controle, edit, QString::number(m_hote.entier(colonne)), pris))
        return;
    if (MettreAJourColonneEntier(colonne, valeur))
        edit->setModified(false);
    RendreVerrou(pris);
}

void ChampsMessage::EnregistrerEncodage()
{
    if (!m_hote.messageOuvert())
        return;
    // The field shows a label while the column holds a code. A label the catalogue does not know
    // falls back to utf-8, so an empty code is not written.
    QString code = varGlob().CatalogueEncodages.DonnerCodeParLibelle(m_c.encodage->text());
    if (code.isEmpty())
        code = QStringLiteral("utf-8");
    if (code != m_hote.colonne(QStringLiteral("Encodage")))
        MettreAJourColonneTexte(QStringLiteral("Encodage"), code);
}

// Goes by the modified flag alone, unlike the other wide texts, which are compared with their
// column.
void ChampsMessage::edTitreMessageExit(QWidget* controle)
{
    if (!m_hote.messageOuvert() || !m_c.titre->isModified())
        return;
    bool pris = false;
    if (!PrendreVerrouChamp(controle, m_c.titre, varGlob().TitreMessage, pris))
        return;
    // Refused: the subject stays as typed, still to be saved.
    if (EcrireTexteLargeLigne(QStringLiteral("Titre"), m_c.titre->text()).value_or(false)) {
        // The shared subject changes only after the write, and before sujetEnregistre(), so that
        // whoever is told there reads the new one. A refused write leaves both the shared subject
        // and the flag alone.
        varGlob().DefinirTitreMessage(m_c.titre->text());
        m_hote.sujetEnregistre();
        m_c.titre->setModified(false);
    }
    RendreVerrou(pris);
}

// Saves the message name, which must not be used by another message. The lock is taken before the
// names are counted and kept until after the write.
void ChampsMessage::editMessageExit(QWidget* controle)
{
    VarGlob& etat = varGlob();
    const QString nom = m_c.nom->text();
    if (!m_hote.messageOuvert() || !m_c.nom->isModified() || nom == etat.NomMessage)
        return;
    bool pris = false;
    if (!PrendreVerrouChamp(controle, m_c.nom, etat.NomMessage, pris))
        return;
    {
        int existants = 0;
        const bool lu =
            EcrireLigne(QStringLiteral("Message"), [&] {
                // Counts the other messages with this name that are not deleted. The message
                // itself is excluded by its number, and the folder is not part of the condition,
                // so a name used in one folder is refused in another.
                existants = sgbd->CompterEnregistrements(
                    QStringLiteral("Messages"),
                    FormaterChaine(QStringLiteral("Message = %s and Deleted = %s and [Indice Message] <> %d"),
                                   {sgbd->FormaterTexteSQL(nom), sgbd->LiteralFaux(), etat.IndiceMessage}));
                return true;
            }).has_value();
        // No value means that the count could not be read. The 0 it started with must not pass for
        // a free name, so the typed name stays and nothing is written.
        if (!lu) {
            RendreVerrou(pris);
            return;
        }
        if (existants == 0) {
            if (!MettreAJourColonneTexte(QStringLiteral("Message"), nom)) {
                // Refused by the database: the name stays as typed, still to be saved.
                RendreVerrou(pris);
                return;
            }
            // The shared name follows only a successful write, since it is also what the field is
            // put back to when a name is refused.
            etat.DefinirMessageCourant(nom);
        } else {
            boiteMessage().information(QStringLiteral("Message already exist"));
            m_c.nom->setText(etat.NomMessage);
        }
        RendreVerrou(pris);
    }
    // Reached in two cases, the new name saved or the old one back in the field; in both the field
    // shows what is stored.
    m_c.nom->setModified(false);
}

void ChampsMessage::editNomExpediteurExit(QWidget* controle)
{
    EnregistrerChampTexteLarge(controle, m_c.expediteur, QStringLiteral("Sender"));
}

// Common path of the fields whose write is given by the caller. The write has to answer true for
// the text to count as saved; false and no value both leave the modified flag up. A text that
// differs from the stored one without having been typed is not written, only its flag is cleared.
void ChampsMessage::EnregistrerChampCompare(QWidget* controle, QLineEdit* edit, const QString& colonne,
                                            const std::function<std::optional<bool>(const QString&)>& ecrire)
{
    if (!m_hote.messageOuvert() || edit->text() == m_hote.texteLarge(colonne))
        return;
    bool pris = false;
    if (!PrendreVerrouChamp(controle, edit, m_hote.texteLarge(colonne), pris))
        return;
    // Refused: the text stays as typed, still to be saved.
    if (edit->isModified() && !ecrire(edit->text()).value_or(false)) {
        RendreVerrou(pris);
        return;
    }
    edit->setModified(false);
    RendreVerrou(pris);
}

void ChampsMessage::editAdresseEmailReponseExit(QWidget* controle)
{
    // The sending leaves out a reply address it cannot use: one typed so is refused here, and the
    // text stays in the field to be corrected.
    const QString adresse = m_c.reponse->text().trimmed();
    // An empty address is allowed, and one equal to the stored value is not checked again, so an
    // address that was already there does not hold the user in the field.
    if (m_hote.messageOuvert() && !adresse.isEmpty() &&
        m_c.reponse->text() != m_hote.texteLarge(QStringLiteral("Reply Email")) &&
        !VerifierSyntaxeEmail(adresse)) {
        // Leaving is refused as for a failed save: the user stays with the address.
        SignalerEchec(QStringLiteral("Invalid email"), BoiteMessage::Genre::Information);
        // The focus comes back only when the user was leaving the field; a save run by Valider()
        // has no control and leaves the focus where it is.
        if (controle)
            m_c.reponse->setFocus(Qt::OtherFocusReason);
        return;
    }
    EnregistrerChampCompare(
        controle, m_c.reponse, QStringLiteral("Reply Email"), [this](const QString& texte) {
            return EcrireLigne(QStringLiteral("Reply Email"), [&] {
                return m_colonnes &&
                       m_colonnes->MettreAJourColonneTexte(varGlob().IndiceDossier, varGlob().IndiceMessage,
                                                           QStringLiteral("Reply Email"), texte);
            });
        });
}

void ChampsMessage::editLibelleBaliseDesabonnementHTMLExit(QWidget* controle)
{
    const QString colonne = QStringLiteral("Txt Balise Desabonnement HTML");
    EnregistrerChampCompare(
        controle, m_c.baliseDesabonnement, colonne,
        [this, colonne](const QString& texte) { return EcrireTexteLargeLigne(colonne, texte); });
}

void ChampsMessage::editTexteDesabonnementTXTExit(QWidget* controle)
{
    const QString colonne = QStringLiteral("Txt Desabonnement Msg Texte");
    EnregistrerChampCompare(controle, m_c.texteDesabonnement, colonne, [this, colonne](const QString& texte) {
        return EcrireTexteLargeLigne(colonne, texte);
    });
}

// Completes the address, saves it, and sets the web copy's state back to 0 when the page is no
// longer the one remembered by Entrer().
void ChampsMessage::edURLDesabonnementExit(QWidget* controle)
{
    if (!m_hote.messageOuvert())
        return;
    if (!m_c.pageDesabonnement->text().trimmed().isEmpty() &&
        !PoserAdresseComplete(m_c.pageDesabonnement, NormaliserUrlHttp(m_c.pageDesabonnement->text(), false),
                              QStringLiteral("URLWebRemove")))
        return;
    if (m_c.pageDesabonnement->text() != PageDesabonnementAvantSaisie) {
        // EnregistrerChampTexte() returns nothing, so the count of failures taken before it tells
        // how it went: 3 before and 3 after means that no failure was reported, and the state is
        // reset; 4 after leaves it alone.
        const int echecs = m_nombreEchecs;
        EnregistrerChampTexte(controle, m_c.pageDesabonnement, QStringLiteral("URLWebRemove"));
        if (m_nombreEchecs == echecs)
            MettreAJourColonneEntier(QStringLiteral("LastFileAgeMsgHTML"), 0);
    }
}

// Completes and saves the FTP address. When the server differs from the one remembered on entry,
// the message and its objects are first marked as not uploaded; the address itself is written
// whether or not that marking succeeded.
void ChampsMessage::edURLFTPExit(QWidget* controle)
{
    if (!m_hote.messageOuvert())
        return;
    // An empty address stays empty: no scheme alone is ever stored.
    const QString adresse =
        m_c.ftp->text().trimmed().isEmpty() ? QString() : NormaliserUrlFtp(m_c.ftp->text());
    if (!PoserAdresseComplete(m_c.ftp, adresse, QStringLiteral("URLFtp")))
        return;
    // A remembered text of "NULL" skips the marking. Otherwise the completed address is compared,
    // so a final "/" added by the completion alone also counts as a change.
    if (AdresseFtpAvantSaisie != QStringLiteral("NULL") && AdresseFtpAvantSaisie != adresse) {
        // Another server: the web copy is uploaded again in full.
        const bool marque = MettreAJourColonneEntier(QStringLiteral("LastFileAgeMsgHTML"), 0) &&
                            EcrireLigne(QStringLiteral("LastFileAgeMsgHTML"), [this] {
                                // Runs only if the message's own row was marked, because of the &&
                                // before it. Both have to succeed for the new address to be
                                // remembered.
                                sgbd->ExecuterRequeteFormat(QStringLiteral("update ObjetsMessages set "
                                                                           "LastFileAgeObjet=0 where [Indice "
                                                                           "Message] = %d"),
                                                            varGlob().IndiceMessage);
                                return true;
                            }).has_value();
        // Marked again at the next try when refused.
        if (marque)
            AdresseFtpAvantSaisie = adresse;
    }
    EnregistrerChampTexte(controle, m_c.ftp, QStringLiteral("URLFtp"));
}

void ChampsMessage::edUserFTPExit(QWidget* controle)
{
    EnregistrerChampTexte(controle, m_c.utilisateurFtp, QStringLiteral("UserFtp"));
}

void ChampsMessage::edPasswordFTPExit(QWidget* controle)
{
    EnregistrerChampTexte(controle, m_c.motDePasseFtp, QStringLiteral("PasswordFtp"));
}

// A blank address skips the completion and is saved as it is. One that is too long once completed
// ends the save here, with the typed text still in the field.
void ChampsMessage::edURLWebFTPExit(QWidget* controle)
{
    if (!m_hote.messageOuvert())
        return;
    if (!m_c.web->text().trimmed().isEmpty() &&
        !PoserAdresseComplete(m_c.web, NormaliserUrlHttp(m_c.web->text(), true), QStringLiteral("URLWeb")))
        return;
    EnregistrerChampTexte(controle, m_c.web, QStringLiteral("URLWeb"));
}

void ChampsMessage::edTxtVisuMailWebExit(QWidget* controle)
{
    EnregistrerChampTexteLarge(controle, m_c.texteWeb, QStringLiteral("TxtVisuMailWeb"));
}

// The port is the one field here kept in a numeric column, so it is compared and written as a
// number.
void ChampsMessage::edPortFTPExit(QWidget* controle)
{
    EnregistrerChampEntier(controle, m_c.portFtp, QStringLiteral("PortFtp"));
}
