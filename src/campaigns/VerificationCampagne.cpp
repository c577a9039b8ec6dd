/*
 * Gathers what would spoil a campaign before it is queued, as sentences in the public lists
 * Defauts and Avertissements. Verifier empties the lists, then runs the checks one after the
 * other; several of them can also be called alone and then add to whatever the lists hold. The
 * message's row, objects, attachments and recipient structure are queried again by each method
 * that needs them, so nothing read from the database is cached in the object. Web tests go through
 * two functions of the context, and the constructor supplies real ones where the caller gave none.
 */
#include "campaigns/VerificationCampagne.h"

#include "core/FileFct.h"
#include "core/Utils.h"
#include "core/UtilsAppli.h"
#include "core/UtilsInternet.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/Stockage.h"
#include "database/TdmProg.h"
#include "messages/BalisesDesabonnement.h"
#include "messages/FusionChamps.h"
#include "messages/ListerBalises.h"
#include "messages/ObjetsMessage.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {
const QString Espace = QStringLiteral(" ");
const QString NonTrouve = QStringLiteral("not found");

// A body the message does not have, or one without a path, reads as empty text, so the tag
// searches of VerifierLiens find nothing in it. A missing file gets its fault from
// AjouterTailleFichier, not from here.
QString LireCorps(bool present, const QString& chemin)
{
    QString texte;
    if (present && !chemin.isEmpty())
        LireFichierTexte(chemin, texte);
    return texte;
}

// A web or mail address a reader could follow.
bool NommeUneAdresse(const QString& phrase)
{
    static const QRegularExpression adresse(
        QStringLiteral(R"((https?://|ftp://|mailto:|www\.)\S+|[^\s@<>()\[\]]+@[^\s@<>()\[\]]+\.\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    return adresse.match(phrase).hasMatch();
}
} // namespace

// The database object is kept by reference and must outlive this one; the context is taken over by
// value.
VerificationCampagne::VerificationCampagne(SGBD& sgbd, int indiceMessage, ContexteVerification contexte)
    : m_sgbd(sgbd), m_indiceMessage(indiceMessage), m_contexte(std::move(contexte))
{
    // Only an empty function is replaced, so a test's own stays in place. After the constructor
    // both can be called without checking them.
    if (!m_contexte.urlAccessible)
        m_contexte.urlAccessible = [](const QString& adresse) {
            return VerifierUrlAccessible(adresse, true);
        };
    if (!m_contexte.urlsInjoignables)
        m_contexte.urlsInjoignables = [](const QStringList& adresses) {
            return VerifierListeUrls(adresses, true);
        };
}

// Takes Ko, while CalculerTailleMessage returns bytes, so the caller converts first. The number is
// padded to six characters: 12.5 gives " 12.50 Ko", and 1234.5 takes the seven it needs.
QString VerificationCampagne::FormaterTailleKo(double ko)
{
    return QString::asprintf("%6.2f Ko", ko);
}

VerificationCampagne::LigneMessage VerificationCampagne::LireMessage()
{
    RequeteLiberee ligne(m_sgbd.OuvrirRequeteFormat(
        QStringLiteral("select * from Messages where [Indice Message] = %d"), m_indiceMessage));
    LigneMessage message;
    // Without a row the defaults go back: no body and empty strings. Verifier then reports the
    // empty title and the missing bodies instead of failing.
    if (ligne->Eof())
        return message;
    message.html = m_sgbd.LireBooleen(ligne->Valeur(QStringLiteral("Msg HTML")));
    message.texte = m_sgbd.LireBooleen(ligne->Valeur(QStringLiteral("Msg TXT")));
    message.cheminHtml = ligne->Texte(QStringLiteral("Chemin Msg HTML"));
    message.cheminTexte = ligne->Texte(QStringLiteral("Chemin Msg TXT"));
    message.titre = Stockage::LireTexte(*ligne, QStringLiteral("Titre"));
    message.desabonnementTexte = Stockage::LireTexte(*ligne, QStringLiteral("Txt Desabonnement Msg Texte"));
    message.reponse = ligne->Texte(QStringLiteral("Reply EMail"));
    message.urlDesabonnement = ligne->Texte(QStringLiteral("URLWebRemove"));
    // Trimmed here, so an address made only of blanks counts as missing in VerifierLiens. The
    // reply address above is kept as stored, because Verifier compares it unchanged with the
    // account's.
    message.urlWeb = ligne->Texte(QStringLiteral("URLWeb")).trimmed();
    message.objetsEnLigne = m_sgbd.LireBooleen(ligne->Valeur(QStringLiteral("ObjectsOnline")));
    return message;
}

// A file whose size cannot be read adds nothing to the total. With listerDefauts it also gives a
// line made of the label, the path and "not found"; without it the gap stays silent.
void VerificationCampagne::AjouterTailleFichier(double& total, const QString& chemin, const QString& defaut,
                                                bool listerDefauts)
{
    qint64 taille = 0;
    if (LireTailleFichier(chemin, taille))
        total += static_cast<double>(taille);
    else if (listerDefauts)
        Defauts << defaut + Espace + chemin + Espace + NonTrouve;
}

void VerificationCampagne::AjouterObjets(double& total, const LigneMessage& message, bool listerDefauts)
{
    QStringList objetsWeb;
    {
        // The inner block ends the query object's life before the web tests below, which may wait
        // on slow servers.
        RequeteLiberee objets(m_sgbd.OuvrirRequeteFormat(
            QStringLiteral("select * from ObjetsMessages where [Indice Message] = %d "), m_indiceMessage));
        for (; !objets->Eof(); objets->Suivant()) {
            const QString objet = objets->Texte(QStringLiteral("Objet"));
            if (m_sgbd.LireBooleen(objets->Valeur(QStringLiteral("Inclure")))) {
                // Read as the sending client reads it: what passes here goes out embedded.
                const QString chemin = CheminLocalObjet(message.cheminHtml, objet);
                const QFileInfo fichier(chemin);
                qint64 taille = 0;
                // An embedded object counts for 8/7 of its size in whole bytes: 7000 gives 8000,
                // and 100 gives 114. With objetsEnLigne it adds nothing to the total, yet the file
                // must still be there or it is reported.
                if (fichier.isFile() && LireTailleFichier(chemin, taille)) {
                    // Base64 grows a part by a third; the sum keeps the historical 8/7.
                    if (!message.objetsEnLigne)
                        total += static_cast<double>(taille * 8 / 7);
                } else if (listerDefauts && !chemin.contains(QLatin1Char('['))) {
                    // A path with "[" depends on a merge tag and names no single file, so it is
                    // not reported. A folder, or a file that exists but cannot be opened, says
                    // "cannot be read" rather than "not found".
                    Defauts << QStringLiteral("Warning, object") + Espace + chemin + Espace +
                                   (fichier.exists() ? QStringLiteral("cannot be read") : NonTrouve);
                }
            } else if (listerDefauts) {
                const QString minuscules = objet.toLower();
                // Objects left out of the mail are tested on the web only when they hold "http",
                // no merge tag and no ".swf".
                if (minuscules.contains(QLatin1String("http")) && !objet.contains(QLatin1Char('[')) &&
                    !minuscules.contains(QLatin1String(".swf")))
                    objetsWeb << objet;
            }
        }
    }
    // Addresses are collected only with listerDefauts, so a plain size calculation ends here and
    // never touches the network.
    if (objetsWeb.isEmpty())
        return;
    // The list is tested as a whole first, then each address that failed is tried once more alone.
    // Only one that fails both times is reported, which spares a server that missed a single
    // answer.
    for (const QString& adresse : m_contexte.urlsInjoignables(objetsWeb))
        if (!m_contexte.urlAccessible(adresse))
            Defauts << QStringLiteral("Warning, object") + Espace + adresse + Espace + NonTrouve;
}

double VerificationCampagne::CalculerTailleMessage(bool listerDefauts)
{
    const LigneMessage message = LireMessage();
    // Summed in double and rounded to float at the return. Beyond 16,777,216 bytes odd values are
    // lost: 16,777,217 comes back as 16,777,216.
    double somme = 0;
    if (message.html)
        AjouterTailleFichier(somme, message.cheminHtml, QStringLiteral("Warning, HTML message"),
                             listerDefauts);
    if (message.texte)
        AjouterTailleFichier(somme, message.cheminTexte, QStringLiteral("Warming, texte message"),
                             listerDefauts);
    QStringList pieces;
    ListerPiecesJointes(pieces);
    for (const QString& piece : pieces) {
        qint64 taille = 0;
        // Attachments count at their plain size. A path that is no file, such as one with a merge
        // tag, is passed over without a fault here; Verifier has the attachments checked
        // separately.
        if (QFileInfo(piece).isFile() && LireTailleFichier(piece, taille))
            somme += static_cast<double>(taille);
    }
    if (message.html)
        AjouterObjets(somme, message, listerDefauts);
    // Single precision, as the stored sizes always were.
    return static_cast<float>(somme);
}

void VerificationCampagne::VerifierServeurTracking()
{
    const QString& adresse = m_contexte.urlServeurSuivi;
    // The prefix test respects case, so "HTTP" in capitals is refused. The network is tried only
    // for a server that is not the default one.
    if (adresse.isEmpty() || !adresse.startsWith(QLatin1String("http"), Qt::CaseSensitive))
        Defauts << QStringLiteral("URL of tracking server is invalid. Contact technical support") +
                       QLatin1Char(':') + adresse;
    else if (!m_contexte.serveurSuiviParDefaut && !m_contexte.urlAccessible(adresse))
        // The address is valid but nothing answers there: where it is set tells whom to ask.
        Defauts << QStringLiteral("URL of  tracking server is invalid ( application parameters)") +
                       QStringLiteral(": %1 does not answer. It is the installation's tracking server, the "
                                      "URLTrackingServer setting of the general settings (table "
                                      "ParamsGenerauxAppli): ask your administrator to check that server "
                                      "or to correct the address.")
                           .arg(adresse);
}

// Reads the row and both bodies itself, so it can run without Verifier. It adds to the lists
// without clearing them; calling it twice alone gives each line twice.
void VerificationCampagne::VerifierLiens()
{
    const LigneMessage message = LireMessage();
    const QString html = LireCorps(message.html, message.cheminHtml);
    const QString texte = LireCorps(message.texte, message.cheminTexte);
    const bool desabonnementHtml =
        html.contains(BaliseDesabonnement) || html.contains(BaliseDesabonnementDossier);
    if (desabonnementHtml && m_contexte.serveurSuiviParDefaut) {
        // Without a tracking server the links lead to the unsubscribe page itself; with none set
        // either, they would lead to the default tracking server, which nothing answers.
        const QString page =
            DonnerUrlDesabonnement(m_indiceMessage, message.urlDesabonnement,
                                   m_contexte.urlDesabonnementPoste, m_contexte.urlServeurSuivi);
        // The page ends up at the tracking address plus "/rem" when neither the message nor the
        // workstation supplied one; that equality is how the case is recognised.
        if (page == m_contexte.urlServeurSuivi + QStringLiteral("/rem"))
            Defauts << QStringLiteral(
                           "The unsubscribe links ([Remove_Tag], [Remove_Folder_Tag]) would lead to %1, "
                           "an address you did not set (no tracking server is set and no "
                           "unsubscribe page either): enter the unsubscribe web page on the "
                           "message's Parameters tab or in the settings' Message tab")
                           .arg(page);
    }
    if ((html.contains(BaliseEnLigne) || texte.contains(BaliseEnLigne)) && message.urlWeb.isEmpty())
        Defauts << QStringLiteral("The view-online link ([Email_Online_Tag]) would lead nowhere: the message "
                                  "has no web address; enter the Web site URL on its Online message tab");
    if (texte.contains(BaliseDesabonnement)) {
        // The message's own sentence wins, and the workstation's is used when it is blank. The
        // same choice decides which text the warning quotes, with its line breaks folded into
        // spaces.
        QString phrase = message.desabonnementTexte;
        if (phrase.trimmed().isEmpty())
            phrase = m_contexte.phraseDesabonnementPoste;
        if (!NommeUneAdresse(phrase))
            Avertissements << QStringLiteral("In the text message [Remove_Tag] becomes the opt-out message "
                                             "\"%1\", which names no web or mail address to unsubscribe at")
                                  .arg(phrase.simplified());
    }
}

void VerificationCampagne::ListerPiecesJointes(QStringList& liste)
{
    RequeteLiberee pieces(m_sgbd.OuvrirRequeteFormat(
        QStringLiteral("select * from Attachments where [Indice Message] = %d"), m_indiceMessage));
    for (; !pieces->Eof(); pieces->Suivant())
        liste << pieces->Texte(QStringLiteral("Attachment"));
}

// Paths are emptied, not removed, so the list keeps its length and order, and whoever reads
// PiecesJointes after Verifier meets empty strings.
void VerificationCampagne::GarderPiecesJointesParDestinataire(QStringList& liste)
{
    for (QString& chemin : liste)
        if (!chemin.contains(QLatin1Char('[')))
            chemin.clear();
}

QStringList VerificationCampagne::LireColonnesObligatoires()
{
    // The condition on Ent_Structs_Tables drops detail rows without a parent, so the left join
    // acts as an inner one. The %s has no quotes around it: FormaterTexteSQL has to deliver the
    // name as a complete SQL text.
    QStringList colonnes;
    RequeteLiberee structure(m_sgbd.OuvrirRequeteFormat(
        QStringLiteral("select Det_Structs_Tables.* from Det_Structs_Tables left join Ent_Structs_Tables on "
                       "Det_Structs_Tables.[Indice Structure Table]= Ent_Structs_Tables.[Indice Structure "
                       "Table] where Ent_Structs_Tables.[Nom Table] = %s"),
        m_sgbd.FormaterTexteSQL(TdmProg::ObtenirNomTableDestinataires(m_indiceMessage))));
    for (; !structure->Eof(); structure->Suivant())
        if (m_sgbd.LireBooleen(structure->Valeur(QStringLiteral("Obligatoire"))))
            colonnes << structure->Texte(QStringLiteral("Nom Champ"));
    return colonnes;
}

// If a query throws midway, the lists keep only what was found up to that point and must not be
// taken for a full result.
void VerificationCampagne::Verifier()
{
    Defauts.clear();
    Avertissements.clear();
    BalisesUtilisees.clear();
    PiecesJointes.clear();
    VerifierServeurTracking();
    // Called for the faults it appends; the size itself is dropped.
    CalculerTailleMessage(true);
    ListerPiecesJointes(PiecesJointes);
    // Must come before GarderPiecesJointesParDestinataire, which blanks the fixed paths this check
    // needs.
    VerifierFichiersJoints(nullptr, PiecesJointes, Defauts);
    GarderPiecesJointesParDestinataire(PiecesJointes);
    ColonnesObligatoires = LireColonnesObligatoires();

    const LigneMessage message = LireMessage();
    ListerBalisesPiecesJointes(m_sgbd, m_indiceMessage, BalisesUtilisees);
    ListerBalisesTexte(message.titre, BalisesUtilisees);
    // The opt-out sentence only goes into a text body, so its tags count only when there is one.
    if (message.texte)
        ListerBalisesTexte(message.desabonnementTexte, BalisesUtilisees);
    // Without the emptiness test, an unset account and an unset reply address would compare equal
    // and raise this fault.
    if (m_contexte.emailCompte == message.reponse && !message.reponse.isEmpty())
        Defauts << QStringLiteral("Email sender address should be different from Email account for Corvanel");
    // The sending client leaves out a reply address it cannot use: every mail would go without one.
    if (const QString reponse = message.reponse.trimmed();
        !reponse.isEmpty() && !VerifierSyntaxeEmail(reponse))
        Defauts << QStringLiteral("The reply address \"%1\" is not a valid email address: correct it on the "
                                  "message, or the mails leave without a reply address")
                       .arg(reponse);
    if (message.titre.trimmed().isEmpty())
        Defauts << QStringLiteral("Message title is empty");
    if (!message.html && !message.texte)
        Defauts << QStringLiteral("No Html or Text message");
    if (message.html) {
        ListerBalisesFichier(message.cheminHtml, BalisesUtilisees);
        if (EstMessageHtmlVide(message.cheminHtml))
            Defauts << QStringLiteral("Contents of HTML message is empty");
    }
    if (message.texte) {
        ListerBalisesFichier(message.cheminTexte, BalisesUtilisees);
        if (EstMessageTexteVide(message.cheminTexte))
            Defauts << QStringLiteral("Contents of text message is empty");
    }
    VerifierLiens();
    if (m_contexte.smtp.isEmpty())
        Defauts << QStringLiteral("Unable to send, you should configure the Smtp parameter");
    // Last, because BalisesUtilisees has to hold the tags of the attachments, title, opt-out
    // sentence and both bodies before they are compared with the recipient fields.
    VerifierBalisesChamps(BalisesUtilisees, m_contexte.colonnesDestinataires, Defauts);
}
