#include "messages/ui/CorpsMessage.h"

#include "core/BoiteMessage.h"
#include "core/FileFct.h"
#include "database/ErreurBaseDeDonnees.h"
#include "messages/CopieReprise.h"
#include "messages/ui/EditeurHtml.h"
#include "shell/ApplicationEmail.h"
#include "shell/FinSession.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTextDocumentFragment>
#include <QTimer>

#include <utility>

namespace {

const QString TexteFichierIntrouvable = QStringLiteral("File not found");
const QString ColonneHtml = QStringLiteral("Chemin Msg HTML");
const QString ColonneTexte = QStringLiteral("Chemin Msg TXT");

// What Yes would put back, as a reader sees it: a copy cut short or damaged from outside shows as such
// before it replaces the body.
QString ApercuCopie(const QString& contenu, bool html)
{
    constexpr qsizetype Longueur = 160;
    const QString lisible =
        (html ? QTextDocumentFragment::fromHtml(contenu).toPlainText() : contenu).simplified();
    QString apercu = QStringLiteral("\nIt holds %1 characters").arg(contenu.size());
    if (lisible.isEmpty())
        apercu += QStringLiteral(", no readable text");
    else
        apercu +=
            QStringLiteral(", beginning \"%1%2\"")
                .arg(lisible.left(Longueur), lisible.size() > Longueur ? QStringLiteral("…") : QString());
    if (contenu.contains(QChar::ReplacementCharacter))
        apercu += QStringLiteral("; parts of it are damaged and cannot be read as text (shown as \"%1\")")
                      .arg(QChar(QChar::ReplacementCharacter));
    if (html && !contenu.contains(QLatin1String("</html>"), Qt::CaseInsensitive))
        apercu += QStringLiteral("; its HTML stops before its end, so it may be cut short");
    return apercu + QLatin1Char('.');
}

// Lines as the memo and the editors hold them, whatever the file's line ends.
QString SansRetoursChariot(QString texte)
{
    texte.remove(u'\r');
    while (texte.endsWith(u'\n'))
        texte.chop(1);
    return texte;
}

QString NomCorps(bool html)
{
    return html ? QStringLiteral("HTML body") : QStringLiteral("text body");
}

QString Heure(const QDateTime& date)
{
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

} // namespace

CorpsMessage::CorpsMessage(Hote hote, Controles controles, QObject* parent)
    : QObject(parent), m_hote(std::move(hote)), m_c(controles)
{
    m_minuterieRechargement = new QTimer(this);
    m_minuterieRechargement->setInterval(IntervalleRechargementMs);
    ConnecterGarde(m_minuterieRechargement, &QTimer::timeout, this,
                   &CorpsMessage::timerReloadSrcHtmlEtTxtTimer);
    m_minuterieReprise = new QTimer(this);
    m_minuterieReprise->setSingleShot(true);
    ConnecterGarde(m_minuterieReprise, &QTimer::timeout, this,
                   [this] { m_c.editeur->Actualiser(this, [this] { EcrireCopiesReprise(true); }); });
    ConnecterGarde(m_c.editeur, &EditeurHtml::ChargementTermine, this,
                   &CorpsMessage::afficheurWebLoadFromFile);
    connect(m_c.editeur, &EditeurHtml::DelaiDepasse, this, [this] { DelaiEditeurDepasse = true; });
    // The editor's state up to the focus-out came before it: what was typed is in the source read.
    ConnecterGarde(m_c.editeur, &EditeurHtml::Sortie, this, &CorpsMessage::EnregistrerHtmlEditeur);
    for (QPlainTextEdit* corps : {m_c.source, m_c.texte})
        connect(corps, &QPlainTextEdit::textChanged, this, &CorpsMessage::DiffererCopiesReprise);
    connect(m_c.editeur, &EditeurHtml::EtatRecu, this, &CorpsMessage::DiffererCopiesReprise);
}

qint64 CorpsMessage::AgeFichier(const QString& chemin)
{
    const QFileInfo fichier(chemin);
    if (chemin.isEmpty() || !fichier.isFile())
        return -1;
    return fichier.lastModified().toMSecsSinceEpoch();
}

// ---------------------------------------------------------------------------------------------
// Loading

void CorpsMessage::ChargerCorpsOuverts(bool html, bool texte)
{
    const QString cheminHtml = m_hote.colonne(ColonneHtml);
    const QString cheminTexte = m_hote.colonne(ColonneTexte);
    if (html) {
        if (!QFileInfo::exists(cheminHtml))
            boiteMessage().erreur(TexteFichierIntrouvable + QStringLiteral(": ") + cheminHtml);
        CheminHtml = cheminHtml;
        ChargerHtmlDansEditeur();
    }
    if (texte) {
        m_c.texte->clear();
        if (QFileInfo::exists(cheminTexte))
            ChargerTexteDansMemo(cheminTexte);
        else
            boiteMessage().erreur(TexteFichierIntrouvable + QStringLiteral(": ") + cheminTexte);
    }
    if (QFileInfo::exists(cheminHtml))
        DateHtml = AgeFichier(cheminHtml);
    CheminHtml = cheminHtml;
    DateTexte = AgeFichier(cheminTexte);
    CheminTexte = cheminTexte;
    m_c.fichierHtml->setText(cheminHtml);
    m_c.fichierTexte->setText(cheminTexte);
    ProposerCopiesReprise(html, texte);
}

void CorpsMessage::ChargerHtmlDansEditeur()
{
    // The load under way is replaced by this one.
    if (m_c.editeur->Occupe())
        m_c.editeur->Arreter();
    const QString chemin = CheminHtml.isEmpty() ? CheminHtml : QFileInfo(CheminHtml).absoluteFilePath();
    SourceHtmlChargee.clear();
    if (chemin.isEmpty() || !QFileInfo(chemin).isFile()) {
        m_c.editeur->DefinirSource({});
        return;
    }
    CompteurSauvegardeChargement.Copier(chemin, QStringLiteral(".load.bak"));
    LireFichierTexte(chemin, SourceHtmlChargee);
    CompteurSauvegardeChargement.Avancer();
    ChargementEnCours = true;
    m_c.editeur->ChargerFichier(chemin);
    m_hote.htmlLu(SourceHtmlChargee);
}

void CorpsMessage::ChargerTexteDansMemo(const QString& chemin)
{
    QString texte;
    if (!chemin.isEmpty() && LireFichierUtf8(chemin, texte)) {
        // The readers end lines with CR LF; the memo shows lines.
        texte.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (texte.endsWith(QLatin1Char('\n')))
            texte.chop(1);
        if (m_c.texte->toPlainText() != texte)
            m_c.texte->setPlainText(texte);
    }
    m_c.texte->document()->setModified(false);
}

void CorpsMessage::SuivreFichierHtml()
{
    CheminHtml = m_hote.colonne(ColonneHtml);
    m_c.fichierHtml->setText(CheminHtml);
    ChargerHtmlDansEditeur();
    if (QFileInfo::exists(CheminHtml))
        DateHtml = AgeFichier(CheminHtml);
}

void CorpsMessage::SuivreFichierTexte()
{
    CheminTexte = m_hote.colonne(ColonneTexte);
    ChargerTexteDansMemo(CheminTexte);
    DateTexte = AgeFichier(CheminTexte);
    m_c.fichierTexte->setText(CheminTexte);
}

void CorpsMessage::afficheurWebLoadFromFile()
{
    DelaiEditeurDepasse = false;
    if (m_c.editeur->Occupe())
        return;
    ChargementEnCours = false;
    if (m_hote.sourceAffichee())
        SynchroniserSourceDepuisEditeur();
    if (SauvegardeEnAttente)
        m_hote.validerDeNouveau();
}

void CorpsMessage::SynchroniserSourceDepuisEditeur()
{
    // The view shows the body as last reported at once, and again once the editor answered for
    // the document as it stands (unless the user began typing in the view meanwhile).
    AfficherSourceEditeur();
    m_c.editeur->Actualiser(this, [this] {
        if (!m_c.source->document()->isModified())
            AfficherSourceEditeur();
    });
}

void CorpsMessage::AfficherSourceEditeur()
{
    // Typing in the view that could not be saved is never replaced by the editor's document.
    if (m_c.source->document()->isModified())
        return;
    const std::optional<QString> lue = m_c.editeur->LireSource();
    // The source view keeps what it shows when the editor cannot answer.
    if (!lue)
        return;
    const QString& source = *lue;
    if (source != DerniereSourceSynchronisee || m_c.source->toPlainText() != source) {
        DerniereSourceSynchronisee = source;
        m_c.source->setPlainText(source);
    }
    m_c.source->document()->setModified(false);
}

// ---------------------------------------------------------------------------------------------
// Saving

bool CorpsMessage::SaisiesCorpsHtml() const
{
    return m_c.editeur->Modifie() || m_c.source->document()->isModified();
}

bool CorpsMessage::SaisiesEnAttente() const
{
    return SaisiesCorpsHtml() || m_c.texte->document()->isModified();
}

void CorpsMessage::Enregistrer()
{
    // Leaving the page, the tab or the message does not always take the focus from the edits (an
    // inactive window gets no focus-out): the typed bodies are saved here too.
    if (!EnregistrerSourceHtml())
        EnregistrerHtmlEditeur();
    EnregistrerTexte();
}

void CorpsMessage::EnregistrerApresReponse(const std::optional<QString>& lue)
{
    m_c.editeur->Actualiser(this, [this, lue] {
        if (m_hote.messageOuvert() && m_c.editeur->Modifie() && m_c.editeur->LireSource() != lue)
            EnregistrerHtmlEditeur();
    });
}

void CorpsMessage::EnregistrerHtmlEditeur()
{
    SauvegardeEnAttente = true;
    if (!m_hote.messageOuvert() || !m_c.editeur->Modifie() || !m_hote.booleen(QStringLiteral("Msg HTML")))
        return;
    // A load under way replaces the document: its end commits the page again.
    if (m_c.editeur->Occupe() || DelaiEditeurDepasse)
        return;
    EcrireCorpsEditeur();
}

bool CorpsMessage::EcrireCorpsEditeur()
{
    if (const QString raison = m_hote.refus(); !raison.isEmpty()) {
        MettreDeCoteHtml(raison);
        return false;
    }
    const std::optional<QString> lue = m_c.editeur->LireSource();
    if (!lue) {
        // An editor that cannot answer never empties the body: the file and the edit stay as they
        // are, and the next commit tries again.
        m_hote.signalerEchec(QStringLiteral("The HTML editor did not answer: the HTML body was not saved."));
        return false;
    }
    if (!EcrireSourceHtml(*lue))
        return false;
    m_c.source->document()->setModified(false);
    m_c.editeur->DefinirModifie(false);
    if (m_hote.sourceAffichee())
        SynchroniserSourceDepuisEditeur();
    return true;
}

bool CorpsMessage::EcrireSourceHtml(const QString& lue)
{
    const QString chemin = m_hote.colonne(ColonneHtml);
    const QString source = EcritureCorps::PreparerHtml(lue, m_c.editeur->DonnerImages(), chemin);
    QString erreur;
    if (!m_ecriture.EcrireHtml(chemin, source, &erreur)) {
        // The edit stays modified, so that nothing typed is lost.
        m_hote.signalerEchec(erreur);
        return false;
    }
    SupprimerCopieReprise(chemin);
    DateHtml = AgeFichier(chemin);
    CheminHtml = chemin;
    SauvegardeEnAttente = false;
    m_hote.htmlLu(source);
    return true;
}

bool CorpsMessage::EnregistrerSourceHtml()
{
    if (!m_c.source->document()->isModified() || !m_hote.messageOuvert())
        return false;
    if (!m_hote.booleen(QStringLiteral("Msg HTML"))) {
        // No HTML body to write: the editor holds the typed source, still to be saved.
        m_c.editeur->DefinirSource(m_c.source->toPlainText());
        m_c.editeur->DefinirModifie(true);
        SauvegardeEnAttente = true;
        return true;
    }
    if (const QString raison = m_hote.refus(); !raison.isEmpty()) {
        MettreDeCoteHtml(raison);
        return true;
    }
    // The typed source is the body: written from the text first, and given to the editor only
    // once saved, so that a refused disk leaves the view holding it (and leaving refused).
    const QString source = m_c.source->toPlainText();
    if (!EcrireSourceHtml(source))
        return true;
    m_c.editeur->DefinirSource(source);
    m_c.editeur->DefinirModifie(false);
    m_c.source->document()->setModified(false);
    return true;
}

bool CorpsMessage::EnregistrerTexte()
{
    if (!m_c.texte->document()->isModified() || !m_hote.messageOuvert())
        return false;
    const QString chemin = m_hote.colonne(ColonneTexte);
    if (const QString raison = m_hote.refus(); !raison.isEmpty()) {
        MettreDeCoteTexte(raison);
        return false;
    }
    QString erreur;
    if (!m_ecriture.EcrireTexte(chemin, m_c.texte->toPlainText(), &erreur)) {
        // The memo stays modified, so that nothing typed is lost.
        m_hote.signalerEchec(erreur);
        return false;
    }
    SupprimerCopieReprise(chemin);
    DateTexte = AgeFichier(chemin);
    CheminTexte = chemin;
    m_c.texte->document()->setModified(false);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Setting typed text aside

void CorpsMessage::MettreDeCoteHtml(const QString& raison)
{
    const QString chemin = m_hote.colonne(ColonneHtml);
    const std::optional<QString> source = m_c.source->document()->isModified()
                                              ? std::optional<QString>(m_c.source->toPlainText())
                                              : m_c.editeur->LireSource();
    if (source &&
        !MettreDeCote(chemin, EcritureCorps::PreparerHtml(*source, m_c.editeur->DonnerImages(), chemin), true,
                      raison))
        return;
    if (!source)
        m_hote.informer(raison);
    SauvegardeEnAttente = false;
    m_c.source->document()->setModified(false);
    m_c.editeur->DefinirModifie(false);
    CheminHtml = chemin;
    ChargerHtmlDansEditeur();
}

void CorpsMessage::MettreDeCoteTexte(const QString& raison)
{
    const QString chemin = m_hote.colonne(ColonneTexte);
    if (MettreDeCote(chemin, m_c.texte->toPlainText(), false, raison))
        ChargerTexteDansMemo(chemin);
}

bool CorpsMessage::MettreDeCote(const QString& cheminCorps, const QString& texte, bool html,
                                const QString& raison)
{
    // The copy of the typing is replaced by the one set aside, which later typing never overwrites.
    const CopieReprise saisie(cheminCorps, DossierReprise);
    QString avant;
    const bool lu = html ? LireFichierTexte(cheminCorps, avant) : LireFichierUtf8(cheminCorps, avant);
    if (lu && SansRetoursChariot(avant) == SansRetoursChariot(texte)) {
        saisie.Supprimer();
        m_hote.informer(raison);
        return true;
    }
    const CopieReprise copie = CopieReprise::NouvelleMiseDeCote(cheminCorps, DossierReprise);
    QString erreur;
    if (!copie.Ecrire(texte, &erreur)) {
        m_hote.signalerEchec(raison +
                             QStringLiteral("\nThe text typed in the %1 could not be kept in %2: %3. It "
                                            "stays on screen.")
                                 .arg(NomCorps(html), QDir::toNativeSeparators(copie.Chemin()), erreur));
        return false;
    }
    saisie.Supprimer();
    m_hote.informer(raison +
                    QStringLiteral("\nThe text typed in the %1 was not saved to %2: it is kept in %3, "
                                   "and offered back at the next opening of this message once it can "
                                   "be changed.")
                        .arg(NomCorps(html), QDir::toNativeSeparators(cheminCorps),
                             QDir::toNativeSeparators(copie.Chemin())));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reloading a file changed on disk

void CorpsMessage::Demarrer()
{
    m_minuterieRechargement->start();
}

void CorpsMessage::Suspendre()
{
    m_minuterieRechargement->stop();
}

bool CorpsMessage::Actif() const
{
    return m_minuterieRechargement->isActive();
}

void CorpsMessage::timerReloadSrcHtmlEtTxtTimer()
{
    if (!m_minuterieRechargement->isActive())
        return;
    m_minuterieRechargement->stop();
    if (m_hote.messageOuvert()) {
        if (m_hote.booleen(QStringLiteral("Msg HTML")))
            VerifierFichierHtml();
        if (m_hote.booleen(QStringLiteral("Msg TXT")))
            VerifierFichierTexte();
    }
    m_minuterieRechargement->start();
}

// A body file changed on disk is loaded, unless the body holds edits not saved yet: the next save
// writes them over it (its copy ".bak" keeps the file's version). The editor reports its edits
// asynchronously, so a newer file waits for its answer before replacing the document.
void CorpsMessage::VerifierFichierHtml()
{
    const QString stocke = m_hote.colonne(ColonneHtml);
    const qint64 age = AgeFichier(stocke);
    if (age == -1 || DateHtml == -1)
        return;
    if (CheminHtml != stocke) {
        RechargerFichierHtml(stocke, age);
        return;
    }
    if (age <= DateHtml || SaisiesCorpsHtml()) {
        DateHtml = age;
        return;
    }
    if (std::exchange(m_verificationHtmlEnCours, true))
        return;
    const QString message = m_hote.colonne(QStringLiteral("Indice Message"));
    m_c.editeur->Actualiser(this, [this, message] {
        m_verificationHtmlEnCours = false;
        // The message closed or changed meanwhile: its opening loaded its own body.
        if (!m_hote.messageOuvert() || m_hote.colonne(QStringLiteral("Indice Message")) != message ||
            !m_hote.booleen(QStringLiteral("Msg HTML")))
            return;
        const QString chemin = m_hote.colonne(ColonneHtml);
        const qint64 nouvelAge = AgeFichier(chemin);
        if (nouvelAge == -1 || DateHtml == -1 || CheminHtml != chemin || nouvelAge <= DateHtml)
            return;
        if (SaisiesCorpsHtml())
            DateHtml = nouvelAge;
        else
            RechargerFichierHtml(chemin, nouvelAge);
    });
}

void CorpsMessage::VerifierFichierTexte()
{
    const QString stocke = m_hote.colonne(ColonneTexte);
    const qint64 age = AgeFichier(stocke);
    if (age == -1 || DateTexte == -1)
        return;
    if ((age <= DateTexte || m_c.texte->document()->isModified()) && CheminTexte == stocke)
        return;
    ChargerTexteDansMemo(stocke);
    CheminTexte = stocke;
    m_c.fichierTexte->setText(stocke);
    DateTexte = age;
}

void CorpsMessage::RechargerFichierHtml(const QString& chemin, qint64 age)
{
    CheminHtml = chemin;
    m_c.fichierHtml->setText(chemin);
    ChargerHtmlDansEditeur();
    m_c.source->document()->setModified(false);
    DateHtml = age;
}

// ---------------------------------------------------------------------------------------------
// Recovery copies

void CorpsMessage::Arreter()
{
    m_minuterieRechargement->stop();
    m_minuterieReprise->stop();
}

void CorpsMessage::DiffererCopiesReprise()
{
    if (SaisiesEnAttente())
        m_minuterieReprise->start(DelaiRepriseMs);
}

void CorpsMessage::EcrireCopiesReprise(bool dire)
{
    m_minuterieReprise->stop();
    if (!m_hote.messageOuvert())
        return;
    if (m_hote.booleen(QStringLiteral("Msg HTML")) && SaisiesCorpsHtml()) {
        const QString chemin = m_hote.colonne(ColonneHtml);
        const std::optional<QString> source = m_c.source->document()->isModified()
                                                  ? std::optional<QString>(m_c.source->toPlainText())
                                                  : m_c.editeur->LireSource();
        if (source)
            EcrireCopieReprise(
                chemin, EcritureCorps::PreparerHtml(*source, m_c.editeur->DonnerImages(), chemin), dire);
    }
    if (m_hote.booleen(QStringLiteral("Msg TXT")) && m_c.texte->document()->isModified())
        EcrireCopieReprise(m_hote.colonne(ColonneTexte), m_c.texte->toPlainText(), dire);
}

void CorpsMessage::EcrireCopieReprise(const QString& cheminCorps, const QString& texte, bool dire)
{
    QString raison;
    const CopieReprise copie(cheminCorps, DossierReprise);
    const bool ecrite = copie.Ecrire(texte, &raison);
    m_avisReprise.Ecriture(copie, ecrite, raison, dire);
    if (ecrite)
        m_copiesDeLaSession.insert(copie.Chemin());
}

void CorpsMessage::SupprimerCopieReprise(const QString& cheminCorps)
{
    const CopieReprise copie(cheminCorps, DossierReprise);
    copie.Supprimer();
    m_copiesDeLaSession.remove(copie.Chemin());
}

void CorpsMessage::ProposerCopiesReprise(bool html, bool texte)
{
    // A message that cannot be changed now (or whose state cannot be read) keeps its copies for an
    // opening that can.
    try {
        if (!m_hote.refus().isEmpty())
            return;
    } catch (const ErreurBaseDeDonnees&) {
        return;
    }
    if (html)
        ProposerCopieReprise(m_hote.colonne(ColonneHtml), true);
    if (texte)
        ProposerCopieReprise(m_hote.colonne(ColonneTexte), false);
}

void CorpsMessage::ProposerCopieReprise(const QString& chemin, bool html)
{
    QList<CopieReprise> copies{CopieReprise(chemin, DossierReprise)};
    copies << CopieReprise::MisesDeCote(chemin, DossierReprise);
    for (const CopieReprise& copie : std::as_const(copies))
        if (copie.Existe() && !ProposerCopie(copie, chemin, html))
            return;
}

QString CorpsMessage::TexteOffre(const CopieReprise& copie, const QString& contenu, const QString& chemin,
                                 bool html) const
{
    const QString fichier = QDir::toNativeSeparators(chemin);
    QString texte;
    if (copie.EstMiseDeCote())
        texte = QStringLiteral("Text typed in the %1 of this message could not be saved to %2 on %3, as the "
                               "message could not be changed then.")
                    .arg(NomCorps(html), fichier, Heure(copie.Date()));
    else if (m_copiesDeLaSession.contains(copie.Chemin()))
        texte = QStringLiteral("Text typed in the %1 of this message was not saved to %2: its save failed "
                               "on %3.")
                    .arg(NomCorps(html), fichier, Heure(copie.Date()));
    else
        texte = QStringLiteral("Text typed in the %1 of this message was not saved to %2 before the program "
                               "ended.")
                    .arg(NomCorps(html), fichier);
    const QFileInfo corps(chemin);
    if (corps.isFile() && corps.lastModified() > copie.Date()) {
        const RotationSauvegarde& compteur = html ? m_ecriture.compteurHtml : m_ecriture.compteurTexte;
        texte += QStringLiteral("\nThe file has changed since the text was kept (on %1): putting the text "
                                "back keeps that version as %2.")
                     .arg(Heure(corps.lastModified()),
                          QDir::toNativeSeparators(chemin + QStringLiteral(".bak") +
                                                   QString::number(compteur.Valeur())));
    }
    return texte + ApercuCopie(contenu, html) +
           QStringLiteral("\nPut it back in the message? No deletes it.");
}

bool CorpsMessage::ProposerCopie(const CopieReprise& copie, const QString& chemin, bool html)
{
    const std::optional<QString> texte = copie.Lire();
    if (!texte)
        return true;
    QString actuel;
    if (html ? LireFichierTexte(chemin, actuel) : LireFichierUtf8(chemin, actuel))
        if (SansRetoursChariot(actuel) == SansRetoursChariot(*texte)) {
            copie.Supprimer();
            return true;
        }
    // Putting the text back loses nothing (the file's version is kept as a copy ".bak"): it is
    // what Enter does. No deletes the typed text.
    const BoiteMessage::Bouton reponse =
        boiteMessage().confirmation(TexteOffre(copie, *texte, chemin, html),
                                    BoiteMessage::Oui | BoiteMessage::Non, {}, BoiteMessage::Oui);
    // The session's end closes the offer unanswered: the copy waits for the next opening.
    if (FinSession::Commencee())
        return true;
    if (reponse != BoiteMessage::Oui) {
        copie.Supprimer();
        return true;
    }
    QString erreur;
    const bool ecrit = html ? m_ecriture.EcrireHtml(chemin, *texte, &erreur)
                            : m_ecriture.EcrireTexte(chemin, *texte, &erreur);
    if (!ecrit) {
        // The copy stays for the next opening.
        m_hote.signalerEchec(erreur + QStringLiteral("\nThe typed text is kept and offered again at the next "
                                                     "opening of the message."));
        return false;
    }
    copie.Supprimer();
    m_copiesDeLaSession.remove(copie.Chemin());
    RetablirCorps(chemin, html);
    return true;
}

void CorpsMessage::RetablirCorps(const QString& chemin, bool html)
{
    if (html) {
        CheminHtml = chemin;
        ChargerHtmlDansEditeur();
        DateHtml = AgeFichier(chemin);
    } else {
        ChargerTexteDansMemo(chemin);
        CheminTexte = chemin;
        DateTexte = AgeFichier(chemin);
    }
}
