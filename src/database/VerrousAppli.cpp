/*
 * Takes, releases and reports locks kept as user names in columns of Messages and
 * ParamsGenerauxAppli. A take tests its own flag, then the sending list or the send lock, and last
 * runs a conditional UPDATE whose count of changed rows decides the outcome. Success sets the flag
 * that the matching release tests, and a refusal leaves its reason in m_refus. Message locks use
 * the current message at the time of each call, so a release must come while the message that was
 * locked is still current.
 */
#include "database/VerrousAppli.h"

#include "core/SourceLigne.h"
#include "core/VarGlob.h"
#include "database/CatalogueTables.h"
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/FormatChaine.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"

#include <QLoggingCategory>

VerrousAppli* verrousAppli = nullptr;

namespace {

Q_LOGGING_CATEGORY(journalVerrous, "email.verrous")

QString prefixerCondition(const QString& condition)
{
    // The builders put this text behind an existing where clause, so callers pass the bare
    // condition. An empty condition must give nothing at all, since a trailing "and" would break
    // the statement.
    return condition.isEmpty() ? QString() : QStringLiteral("and ") + condition;
}

} // namespace

const QString VerrousAppli::TexteDansListeEnvoi =
    QStringLiteral("Function not available because the message is in the sending list");

VerrousAppli::VerrousAppli(SGBD& sgbd, const QSqlDatabase& connexion, const VarGlob& etat,
                           CompteursIdentifiants* compteurs)
    : m_sgbd(sgbd), m_connexion(connexion), m_etat(etat), m_compteurs(compteurs)
{
    // The destructor calls the same object to undo this, so the counters object must outlive this
    // one.
    if (m_compteurs)
        m_compteurs->DefinirVerrouPosteActif(true);
}

VerrousAppli::~VerrousAppli()
{
    if (m_compteurs)
        m_compteurs->DefinirVerrouPosteActif(false);
    const QString utilisateur = LiteralUtilisateur();
    // Each column has its own try, so a failure on one still lets the others be cleared. The flags
    // are not consulted: the user name in the column decides. The two application-wide locks are
    // not in this list and have to be released by their own methods.
    for (const char* colonne : {ColonneVerrouEditMsg, ColonneVerrouSendMsg, ColonneVerrouEditDest}) {
        try {
            m_sgbd.ExecuterRequete(FormaterChaine(QStringLiteral("update Messages set %s = '' where %s = %s"),
                                                  {colonne, colonne, utilisateur}));
        } catch (const ErreurBaseDeDonnees& erreur) {
            // A destructor cannot report; the next start of this user clears them again.
            qCWarning(journalVerrous, "Message locks of this user not cleared: %s",
                      qUtf8Printable(erreur.Message()));
        }
    }
}

bool VerrousAppli::MultiUtilisateur() const
{
    return m_sgbd.MultiUtilisateur();
}

QString VerrousAppli::LiteralUtilisateur() const
{
    // Built anew at each call: if the user name changed while a lock was held, the release would
    // look for the new name and match no row.
    return m_sgbd.FormaterTexteSQL(m_etat.NomUtilisateur);
}

int VerrousAppli::MessageCourant() const
{
    return m_etat.IndiceMessage;
}

// --- Statement builders ---

bool VerrousAppli::PoserVerrouMessage(const QString& colonne, const QString& condition, int indiceMessage)
{
    if (!MultiUtilisateur())
        return true;
    // For user ann and message 12, an edit take sets VerrouEditMsg = 'ann' where [Indice Message]
    // = 12 and the column is '' or NULL, plus the extra condition. The column must be free even of
    // the caller's own name, which is why the takes test their flag before coming here.
    const QString sql = FormaterChaine(
        QStringLiteral(
            "update Messages set %s = %s where [Indice Message] = %d and (%s = '' or %s IS NULL) %s"),
        {colonne, LiteralUtilisateur(), indiceMessage, colonne, colonne, prefixerCondition(condition)});
    // No changed row can mean that the lock is held, that the extra condition failed or that the
    // message does not exist. The count does not tell which, so the callers read the row again to
    // word the refusal.
    return m_sgbd.ExecuterRequeteConnexion(m_connexion, sql) > 0;
}

bool VerrousAppli::LeverVerrouMessage(const QString& colonne, int indiceMessage)
{
    if (!MultiUtilisateur())
        return true;
    // The last comparison limits the release to a lock bearing this user's name. If the column was
    // cleared or taken by somebody else in the meantime, no row changes and the answer is false.
    const QString sql =
        FormaterChaine(QStringLiteral("update Messages set %s = '' where [Indice Message] = %d and %s = %s"),
                       {colonne, indiceMessage, colonne, LiteralUtilisateur()});
    return m_sgbd.ExecuterRequeteConnexion(m_connexion, sql) > 0;
}

bool VerrousAppli::PoserVerrouGeneral(const QString& colonne, const QString& condition)
{
    if (!MultiUtilisateur())
        return true;
    // No row is named in the where clause because the settings table holds a single row; with
    // several, one take would mark them all.
    const QString sql = FormaterChaine(
        QStringLiteral("update ParamsGenerauxAppli set %s = %s where (%s = '' or %s IS NULL) %s"),
        {colonne, LiteralUtilisateur(), colonne, colonne, prefixerCondition(condition)});
    return m_sgbd.ExecuterRequeteConnexion(m_connexion, sql) > 0;
}

bool VerrousAppli::LeverVerrouGeneral(const QString& colonne)
{
    if (!MultiUtilisateur())
        return true;
    const QString sql = FormaterChaine(QStringLiteral("update ParamsGenerauxAppli set %s = '' where %s = %s"),
                                       {colonne, colonne, LiteralUtilisateur()});
    return m_sgbd.ExecuterRequeteConnexion(m_connexion, sql) > 0;
}

// --- Takes and releases ---

bool VerrousAppli::VerrouillerEditionMessage()
{
    // A second take must stop here: the column already holds this user's name, so the UPDATE would
    // change nothing and be reported as a refusal.
    if (m_editionMessage)
        return Accorder();
    if (EstMessageDansListeEnvoi(MessageCourant()))
        return Refuser(TexteDansListeEnvoi);
    // A send in progress blocks editing whoever started it.
    const QString condition = FormaterChaine(QStringLiteral("( %s ='' or %s IS NULL)"),
                                             {ColonneVerrouSendMsg, ColonneVerrouSendMsg});
    // The send condition travels inside the UPDATE, so a send lock taken after the sending-list
    // check above still makes this take fail.
    if (!PoserVerrouMessage(ColonneVerrouEditMsg, condition, MessageCourant()))
        return Refuser(TexteDetenteurVerrouMessage());
    // This is also reached on kinds that are not multi-user, where PoserVerrouMessage() answers
    // true without a statement, so the flag is set there too.
    m_editionMessage = true;
    return Accorder();
}

bool VerrousAppli::DeverrouillerEditionMessage()
{
    // Releasing what is not held counts as success, so callers may release without asking first.
    if (!m_editionMessage)
        return true;
    // The flag falls only after the row has changed. After a false answer or a database error it
    // stays set, and the release can be tried again.
    if (!LeverVerrouMessage(ColonneVerrouEditMsg, MessageCourant()))
        return false;
    m_editionMessage = false;
    return true;
}

bool VerrousAppli::VerrouillerEditionDestinataires()
{
    if (!MultiUtilisateur() || m_editionDestinataires)
        return Accorder();
    // A paused campaign (Status 9) does not block the recipients.
    if (EstMessageEnCoursEnvoi(MessageCourant()))
        return Refuser(TexteDansListeEnvoi);
    // The own send lock (a test sent from this station) does not block.
    const QString condition = FormaterChaine(
        QStringLiteral("( %s ='' or %s IS NULL or %s = %s)"),
        {ColonneVerrouSendMsg, ColonneVerrouSendMsg, ColonneVerrouSendMsg, LiteralUtilisateur()});
    // The edit-message lock is not part of the condition, so one user may edit the recipients
    // while another edits the message itself.
    if (!PoserVerrouMessage(ColonneVerrouEditDest, condition, MessageCourant()))
        return Refuser(TexteDetenteurVerrouMessage());
    m_editionDestinataires = true;
    return Accorder();
}

bool VerrousAppli::DeverrouillerEditionDestinataires()
{
    if (!MultiUtilisateur() || !m_editionDestinataires)
        return true;
    if (!LeverVerrouMessage(ColonneVerrouEditDest, MessageCourant()))
        return false;
    m_editionDestinataires = false;
    return true;
}

bool VerrousAppli::VerrouillerEnvoiMessage()
{
    if (m_envoiMessage)
        return Accorder();
    if (EstMessageDansListeEnvoi(MessageCourant()))
        return Refuser(TexteDansListeEnvoi);
    // This exit stands after the sending-list check so that the refusal applies on every kind.
    // Nothing is written here, so m_envoiMessage stays false and DetientEnvoiMessage() with it.
    if (!MultiUtilisateur())
        return Accorder();
    // Both edit locks block sending, the own ones included: the campaign start releases its own
    // edit lock first.
    const QString condition = FormaterChaine(
        QStringLiteral(" (%s ='' or %s IS NULL) and (%s ='' or %s IS NULL)"),
        {ColonneVerrouEditMsg, ColonneVerrouEditMsg, ColonneVerrouEditDest, ColonneVerrouEditDest});
    if (!PoserVerrouMessage(ColonneVerrouSendMsg, condition, MessageCourant()))
        return Refuser(TexteDetenteurVerrouMessage());
    m_envoiMessage = true;
    return Accorder();
}

bool VerrousAppli::DeverrouillerEnvoiMessage()
{
    // Only a lock this object took is released here; the same user name left in the column by
    // something else is not touched.
    if (!MultiUtilisateur() || !m_envoiMessage)
        return true;
    if (!LeverVerrouMessage(ColonneVerrouSendMsg, MessageCourant()))
        return false;
    m_envoiMessage = false;
    return true;
}

// Common path of the two application-wide takes. The flag comes in by reference and is set only
// once the UPDATE has changed the row, so a refusal or a database error leaves it false.
bool VerrousAppli::PrendreVerrouGeneral(const QString& colonne, bool& detenu)
{
    if (detenu)
        return Accorder();
    // The question has already stored its reason in m_refus, so false is returned without going
    // through Refuser(). Any holder of the send lock on the current message blocks the take, this
    // user included.
    if (EstMessageVerrouilleEnvoi())
        return false;
    if (!PoserVerrouGeneral(colonne, {}))
        return Refuser(TexteDetenteurVerrouGeneral(colonne));
    detenu = true;
    return Accorder();
}

bool VerrousAppli::RendreVerrouGeneral(const QString& colonne, bool& detenu)
{
    if (!detenu)
        return true;
    if (!LeverVerrouGeneral(colonne))
        return false;
    detenu = false;
    return true;
}

bool VerrousAppli::VerrouillerListeRouge()
{
    // The column and the flag must belong to the same lock, here and in the release: a mixed pair
    // would write one lock and remember another as held.
    return PrendreVerrouGeneral(ColonneVerrouListeRouge, m_listeRouge);
}

bool VerrousAppli::DeverrouillerListeRouge()
{
    return RendreVerrouGeneral(ColonneVerrouListeRouge, m_listeRouge);
}

bool VerrousAppli::VerrouillerDomainesExclus()
{
    return PrendreVerrouGeneral(ColonneVerrouDomExcl, m_domainesExclus);
}

bool VerrousAppli::DeverrouillerDomainesExclus()
{
    return RendreVerrouGeneral(ColonneVerrouDomExcl, m_domainesExclus);
}

bool VerrousAppli::VerrouillerCompteurs(const QSqlDatabase& connexion)
{
    // No flag of this class records this take, so the caller has to remember the answer. Without a
    // shared counters object, the take and the release each go through a temporary one of their
    // own.
    if (m_compteurs)
        return m_compteurs->VerrouillerCompteurs(connexion);
    return CompteursIdentifiants(m_sgbd).VerrouillerCompteurs(connexion);
}

void VerrousAppli::DeverrouillerCompteurs(const QSqlDatabase& connexion)
{
    if (m_compteurs)
        m_compteurs->DeverrouillerCompteurs(connexion);
    else
        CompteursIdentifiants(m_sgbd).DeverrouillerCompteurs(connexion);
}

// --- Questions ---

bool VerrousAppli::EstMessageDansListeEnvoi(int indiceMessage)
{
    return m_sgbd.CompterEnregistrements(
               QStringLiteral("Ent_Suivis"),
               FormaterChaine(QStringLiteral("[Indice Message] = %d and Status <=9 "), {indiceMessage})) > 0;
}

bool VerrousAppli::EstMessageEnCoursEnvoi(int indiceMessage)
{
    // The strict comparison is the whole difference from EstMessageDansListeEnvoi(): a message
    // whose only campaign has Status 9 answers false here and true there.
    return m_sgbd.CompterEnregistrements(
               QStringLiteral("Ent_Suivis"),
               FormaterChaine(QStringLiteral("[Indice Message] = %d and Status <9 "), {indiceMessage})) > 0;
}

bool VerrousAppli::EstDossierDansListeEnvoi(int indiceDossier)
{
    return m_sgbd.CompterEnregistrements(
               QStringLiteral("Ent_Suivis"),
               FormaterChaine(QStringLiteral("[Indice Dossier] = %d and Status <=9 "), {indiceDossier})) > 0;
}

bool VerrousAppli::EstDestinataireEnAttenteEnvoi(int indiceMessage, int indiceAuto)
{
    // With a campaign at [Indice Email Envoye] = 120, a row of index 100 or 120 answers true and
    // one of index 121 answers false.
    return m_sgbd.CompterEnregistrements(
               QStringLiteral("Ent_Suivis"),
               FormaterChaine(
                   QStringLiteral("[Indice Message] = %d and Status <=9 and [Indice Email Envoye] >= %d"),
                   {indiceMessage, indiceAuto})) > 0;
}

bool VerrousAppli::EstDestinataireEnAttenteEnvoi(const SourceLigne& ligne)
{
    int indiceMessage = 0;
    int indiceAuto = 0;
    bool trouveMessage = false;
    bool trouveAuto = false;
    // The loop runs over all fields without stopping at a match, so if a name occurs twice the
    // last one counts. Names are compared without regard to case, but surrounding spaces are not
    // removed.
    for (int i = 0; i < ligne.nombreChamps(); ++i) {
        const QString nom = ligne.nomChamp(i);
        if (nom.compare(QLatin1String("Indice Message"), Qt::CaseInsensitive) == 0) {
            indiceMessage = ligne.texteChamp(i).trimmed().toInt();
            trouveMessage = true;
        } else if (nom.compare(QLatin1String("Indice Auto"), Qt::CaseInsensitive) == 0) {
            indiceAuto = ligne.texteChamp(i).trimmed().toInt();
            trouveAuto = true;
        }
    }
    // A missing field must not pass as index 0: an indiceAuto of 0 would match any listed campaign
    // of the message whose sent index is not negative.
    if (!trouveMessage || !trouveAuto)
        throw ErreurBaseDeDonnees(
            QStringLiteral("The recipient row has no \"Indice Message\" or \"Indice Auto\" field."));
    return EstDestinataireEnAttenteEnvoi(indiceMessage, indiceAuto);
}

bool VerrousAppli::ExisteCampagneDansListe()
{
    // Campaigns of all users count here, paused ones included, whereas ExisteCampagneUtilisateur()
    // keeps to this user and to Status below 9.
    return m_sgbd.CompterLignesRequete(QStringLiteral(
               "select [Indice Suivi] from Ent_Suivis where Status <= 9 and [Indice Suivi] > 0")) > 0;
}

// The extra condition is spliced in just before "and Poste", so it must be empty or start with
// "and " and end with a space. With "and SendViaASP=0 " and user ann the end reads: > 0 and
// SendViaASP=0 and Poste ='ann'.
bool VerrousAppli::ExisteCampagneUtilisateur(const QString& conditionSupplementaire)
{
    // The user name goes in as a literal: a name such as O'Brien must neither break nor widen
    // the query.
    return m_sgbd.CompterLignesRequete(
               FormaterChaine(QStringLiteral("select [Indice Suivi] from Ent_Suivis where Status < 9 and "
                                             "[Indice Suivi] > 0 %sand Poste =%s"),
                              {conditionSupplementaire, LiteralUtilisateur()})) > 0;
}

bool VerrousAppli::ExisteCampagneEnCours()
{
    return ExisteCampagneUtilisateur({});
}

bool VerrousAppli::ExisteCampagneLocaleEnCours()
{
    return ExisteCampagneUtilisateur(QStringLiteral("and SendViaASP=0 "));
}

bool VerrousAppli::EstListeRougeVerrouillee()
{
    RequeteLiberee requete(m_sgbd.OuvrirRequete(QStringLiteral("select * from ParamsGenerauxAppli")));
    // A lock held by this user counts like any other, and a table without a row answers false. The
    // reason in m_refus is left as it was.
    return !requete->Eof() && !requete->Texte(QString::fromLatin1(ColonneVerrouListeRouge)).isEmpty();
}

bool VerrousAppli::EstDomainesExclusVerrouille()
{
    RequeteLiberee requete(m_sgbd.OuvrirRequete(QStringLiteral("select * from ParamsGenerauxAppli")));
    return !requete->Eof() && !requete->Texte(QString::fromLatin1(ColonneVerrouDomExcl)).isEmpty();
}

bool VerrousAppli::LireColonneMessage(const QString& colonne, QString& valeur)
{
    RequeteLiberee requete(m_sgbd.OuvrirRequeteFormat(
        QStringLiteral("select * from Messages where [Indice Message] = %d"), MessageCourant()));
    // The caller's variable is left untouched when there is no row, so the result has to be tested
    // before the value is used.
    if (requete->Eof())
        return false;
    valeur = requete->Texte(colonne);
    return true;
}

bool VerrousAppli::EstMessageVerrouilleEnvoi()
{
    QString detenteur;
    const bool verrouille = LireColonneMessage(ColonneVerrouSendMsg, detenteur) && !detenteur.isEmpty();
    // Written in both cases, so that a reason from an earlier call does not survive a favourable
    // answer.
    m_refus = verrouille ? TexteDansListeEnvoi : QString();
    return verrouille;
}

bool VerrousAppli::EstMessageEnEdition()
{
    QString detenteur;
    const bool enEdition = LireColonneMessage(ColonneVerrouEditMsg, detenteur) && !detenteur.isEmpty();
    // The text comes from a second read of the row, so it may already reflect a change of holder
    // made since the first read.
    m_refus = enEdition ? TexteDetenteurVerrouMessage() : QString();
    return enEdition;
}

bool VerrousAppli::Refuser(const QString& raison)
{
    m_refus = raison;
    return false;
}

bool VerrousAppli::Accorder()
{
    m_refus.clear();
    return true;
}

// --- Refusal texts and maintenance ---

QString VerrousAppli::TexteDetenteurVerrouMessage()
{
    // This wording remains only when the message row is missing, since each branch below replaces
    // it.
    QString texte = QStringLiteral("Edit HTML disabled, modification running");
    {
        RequeteLiberee requete(m_sgbd.OuvrirRequeteFormat(
            QStringLiteral("select * from Messages where [Indice Message] = %d"), MessageCourant()));
        if (!requete->Eof()) {
            const QString editionMessage = requete->Texte(QString::fromLatin1(ColonneVerrouEditMsg));
            const QString editionDestinataires = requete->Texte(QString::fromLatin1(ColonneVerrouEditDest));
            // If ann edits the message while bob edits its recipients, ann is named. With both
            // columns empty, either the send lock caused the refusal or an edit lock was freed
            // after the failed UPDATE; both cases get the sending-list text.
            if (!editionMessage.isEmpty())
                texte = QStringLiteral("Unauthorized operation, message modification in progress by") +
                        QLatin1Char(' ') + editionMessage;
            else if (!editionDestinataires.isEmpty())
                texte = QStringLiteral("Unauthorized operation, recipient list modification in progress by") +
                        QLatin1Char(' ') + editionDestinataires;
            else
                texte = TexteDansListeEnvoi;
        }
    }
    return texte;
}

QString VerrousAppli::TexteDetenteurVerrouGeneral(const QString& colonne)
{
    // The holder's name is added only if the column is still filled, giving for example "lock by
    // another station -> bob". A lock released since the refusal leaves the general sentence.
    QString texte = QStringLiteral("Unauthorized operation, lock by another station");
    {
        RequeteLiberee requete(
            m_sgbd.OuvrirRequeteFormat(QStringLiteral("select * from %s"), NomTableParamsGenerauxAppli));
        if (!requete->Eof()) {
            const QString detenteur = requete->Texte(colonne);
            if (!detenteur.isEmpty())
                texte += QStringLiteral(" -> ") + detenteur;
        }
    }
    return texte;
}

void VerrousAppli::LibererTousVerrous()
{
    // Without a where clause this reaches the locks of all users, while the flags in other running
    // instances stay set. An error in either statement goes to the caller before the flags below
    // are reset.
    m_sgbd.ExecuterRequete(
        QStringLiteral("update Messages set VerrouEditMsg = '', VerrouSendMsg='', VerrouEditDest=''"));
    // VerrouTachePopEmail is cleared along with the two others, although no method of this class
    // takes it.
    m_sgbd.ExecuterRequete(FormaterChaine(
        QStringLiteral("update ParamsGenerauxAppli set %s = '', %s ='', VerrouTachePopEmail=''"),
        {ColonneVerrouListeRouge, ColonneVerrouDomExcl}));
    // Flags left set would skip the next take's statement and let another station take the lock
    // this object believes it holds.
    m_editionMessage = false;
    m_editionDestinataires = false;
    m_envoiMessage = false;
    m_listeRouge = false;
    m_domainesExclus = false;
}
