/*
 * Reads a campaign's message from the database once, then turns it into a finished mail for each
 * recipient. Charger settles the sender, the bodies and the unsubscribe settings, has the embedded
 * objects and attachments loaded, and looks for reserved tags last, when the HTML has its final
 * references. Construire needs a Charger that returned true: it merges copies of the loaded
 * subject and bodies and hands the result to a ConstructeurMime. It changes no member, so one
 * recipient's values never reach the next one's mail.
 */
#include "client/ModeleMail.h"

#include "client/ParametresPosteClient.h"
#include "core/Encodage.h"
#include "core/FileFct.h"
#include "core/Utils.h"
#include "core/UtilsAppli.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "messages/ChargementMessage.h"
#include "messages/EnregistrementFusion.h"
#include "messages/FusionChamps.h"
#include "messages/Message.h"
#include "messages/ObjetsMessage.h"

#include <QFile>
#include <QFileInfo>

ModeleMail::ModeleMail() = default;
ModeleMail::~ModeleMail() = default;

// Stops at the first thing that rules out sending, leaving the members after that point unfilled,
// so the object is of use only after a true. Call it once per object: the lists of objects,
// attachments and warnings are appended to, never cleared.
bool ModeleMail::Charger(SGBD& sgbd, int indiceMessage, int indiceSuivi, const ParametresPosteClient& poste,
                         QString* erreur)
{
    m_indiceSuivi = indiceSuivi;
    const RequeteLiberee ligne = sgbd.OuvrirRequeteFormat(
        QStringLiteral("select * from Messages where [Indice Message]=%d"), indiceMessage);
    if (ligne->Eof()) {
        if (erreur)
            *erreur = QStringLiteral("The message %1 of the campaign no longer exists.").arg(indiceMessage);
        return false;
    }
    const QSqlRecord enregistrement = ligne->Enregistrement();
    m_message = std::make_unique<Message>(sgbd, enregistrement);
    m_charset =
        m_message->DonnerEncodage() ? m_message->DonnerEncodage()->DonnerCode() : QStringLiteral("utf-8");
    m_titre = LireTexteMessage(enregistrement, QStringLiteral("Titre"));
    // Trimmed before the test, so a name made of blanks also gives way to the workstation's.
    m_nomExpediteur = LireTexteMessage(enregistrement, QStringLiteral("Sender")).trimmed();
    if (m_nomExpediteur.isEmpty())
        m_nomExpediteur = poste.nomExpediteur;
    m_emailExpediteur = ligne->Texte(QStringLiteral("SenderEmail")).trimmed();
    // No screen writes SenderEmail: the program shows the workstation's mailbox as the sender.
    if (m_emailExpediteur.isEmpty())
        m_emailExpediteur = poste.emailCompte;
    // Not checked here, unlike the sender address: Construire leaves out a reply address that is
    // not valid, and the mail still goes.
    m_emailRepondreA = ligne->Texte(QStringLiteral("Reply Email")).trimmed();
    if (m_emailRepondreA.isEmpty())
        m_emailRepondreA = poste.emailRepondreA;
    // Tested after the fallback, so it covers the workstation's mailbox as well as the message's
    // own address, and an empty result of both.
    if (!VerifierSyntaxeEmail(m_emailExpediteur)) {
        if (erreur)
            *erreur = QStringLiteral("The sender address \"%1\" of message %2 is not valid.")
                          .arg(m_emailExpediteur)
                          .arg(indiceMessage);
        return false;
    }

    // A message flagged as HTML whose body is blank counts as having none. m_html is filled either
    // way; m_avecHtml alone decides whether Construire uses it.
    m_avecHtml = m_message->EstHtml() && !m_message->LireCorpsHtml().trimmed().isEmpty();
    m_html = m_message->LireCorpsHtml();
    m_avecTexte = sgbd.LireBooleen(ligne->Valeur(QStringLiteral("Msg TXT")));
    if (m_avecTexte) {
        const QString chemin = ligne->Texte(QStringLiteral("Chemin Msg TXT"));
        // An empty path, an unreadable file or a blank text each just drop the text version. With
        // a usable HTML body the campaign goes on as HTML only; without one, the test below
        // refuses it.
        m_avecTexte = !chemin.isEmpty() && LireFichierTexte(chemin, m_texte) && !m_texte.trimmed().isEmpty();
    }
    if (!m_avecHtml && !m_avecTexte) {
        if (erreur)
            *erreur = QStringLiteral("Message %1 has no body to send.").arg(indiceMessage);
        return false;
    }
    m_lienDesabonnementHtml =
        LireTexteMessage(enregistrement, QStringLiteral("Txt Balise Desabonnement HTML"));
    m_phraseDesabonnementTexte =
        LireTexteMessage(enregistrement, QStringLiteral("Txt Desabonnement Msg Texte"));
    // Only the sentence of the text version has a workstation fallback; the HTML link text is
    // taken from the message as it is.
    if (m_phraseDesabonnementTexte.trimmed().isEmpty())
        m_phraseDesabonnementTexte = poste.texteDesabonnementTexte;

    QString serveurSuivi;
    bool serveurParDefaut = false;
    {
        const RequeteLiberee generaux = sgbd.OuvrirRequeteFormat(
            QStringLiteral("select URLTrackingServer, DefaultURLTrackingServer from ParamsGenerauxAppli"));
        if (!generaux->Eof()) {
            serveurSuivi = generaux->Texte(0).trimmed();
            serveurParDefaut = sgbd.LireBooleen(generaux->Valeur(1));
        }
    }
    // Nothing answers at the default tracking server: the links go straight to the unsubscribe page.
    if (!serveurParDefaut)
        m_desabonnement.UrlRetourSuivi = serveurSuivi + QStringLiteral("/ret2.php");
    m_desabonnement.UrlDesabonnement = DonnerUrlDesabonnement(
        indiceMessage, ligne->Texte(QStringLiteral("URLWebRemove")), poste.urlWebRemove, serveurSuivi);
    m_desabonnement.IdNumber = poste.idNumber;

    // Must come before the tags are looked for: it rewrites m_html, and the search should see the
    // same text that Construire will copy.
    if (m_avecHtml && !m_message->EstObjetsEnLigne())
        ChargerObjets(sgbd);
    ChargerPiecesJointes(sgbd);
    m_balisesHtml = ChercherBalisesReservees(m_html);
    m_balisesTexte = ChercherBalisesReservees(m_texte);
    return true;
}

// The fields are parsed only when the view-online tag is present, since only that link uses them.
// A body with just an unsubscribe tag gives enLigne false, desabonnement true and empty champs.
ModeleMail::BalisesReservees ModeleMail::ChercherBalisesReservees(const QString& corps)
{
    BalisesReservees balises;
    balises.enLigne = corps.contains(BaliseEnLigne);
    if (balises.enLigne)
        balises.champs = Message::AnalyserBalises(corps);
    // The view-online link may bring an unsubscribe tag of its own.
    balises.desabonnement =
        balises.enLigne || corps.contains(BaliseDesabonnement) || corps.contains(BaliseDesabonnementDossier);
    return balises;
}

// Turns each included local object into a MIME part and points the HTML at it. An object that is
// skipped or cannot be read keeps its reference in m_html unchanged.
void ModeleMail::ChargerObjets(SGBD& sgbd)
{
    const RequeteLiberee objets = sgbd.OuvrirRequeteFormat(
        QStringLiteral("select * from ObjetsMessages where [Indice Message]=%d order by "
                       "[No Objet]"),
        m_message->IndiceMessage());
    for (; !objets->Eof(); objets->Suivant()) {
        if (!sgbd.LireBooleen(objets->Valeur(QStringLiteral("Inclure"))))
            continue;
        const QString nom = objets->Texte(QStringLiteral("Objet"));
        // An object named by a web address is not a local file: its link stays in the HTML as
        // written.
        if (nom.isEmpty() || nom.contains(QLatin1String("http:"), Qt::CaseInsensitive) ||
            nom.contains(QLatin1String("https:"), Qt::CaseInsensitive))
            continue;
        QFile fichier(CheminLocalObjet(m_message->CheminHtml(), nom));
        if (!fichier.open(QIODevice::ReadOnly)) {
            m_avertissements.append(
                QStringLiteral("The embedded object \"%1\" cannot be read (%2); it is left out.")
                    .arg(fichier.fileName(), fichier.errorString()));
            continue;
        }
        ConstructeurMime::Piece piece;
        piece.nomFichier = QFileInfo(fichier.fileName()).fileName();
        piece.contenu = fichier.readAll();
        piece.contenuFourni = true;
        piece.typeMime = objets->Texte(QStringLiteral("Type Objet")).trimmed();
        // The part and the HTML must carry the same identifier. Object 3 of message 42 becomes
        // objet3.42@cvlclient, and its references become cid:objet3.42@cvlclient.
        piece.contentId = QStringLiteral("objet%1.%2@cvlclient")
                              .arg(objets->Valeur(QStringLiteral("No Objet")).toInt())
                              .arg(m_message->IndiceMessage());
        m_html = RemplacerReferencesObjet(m_html, nom, QStringLiteral("cid:") + piece.contentId);
        m_objets.append(piece);
    }
}

void ModeleMail::ChargerPiecesJointes(SGBD& sgbd)
{
    const RequeteLiberee pieces = sgbd.OuvrirRequeteFormat(
        QStringLiteral("select Attachment from Attachments where [Indice Message]=%d order by Attachment"),
        m_message->IndiceMessage());
    for (; !pieces->Eof(); pieces->Suivant()) {
        const QString chemin = pieces->Texte(0).trimmed();
        if (chemin.isEmpty())
            continue;
        // A bracket anywhere in the path marks it as holding merge tags. Such a path names no file
        // until a recipient is known, so it is kept raw and merged in Construire.
        if (chemin.contains(QLatin1Char('['))) {
            m_cheminsFusionnes.append(chemin);
            continue;
        }
        // A common attachment is read once for the whole campaign; an unreadable one fails each
        // mail with its name.
        ConstructeurMime::Piece piece;
        piece.chemin = chemin;
        QFile fichier(chemin);
        if (fichier.open(QIODevice::ReadOnly)) {
            piece.nomFichier = QFileInfo(chemin).fileName();
            piece.contenu = fichier.readAll();
            piece.contenuFourni = true;
        }
        m_piecesCommunes.append(piece);
    }
}

// On a refused attachment path it returns before mail is passed on, so the caller's buffer is left
// as it was.
bool ModeleMail::Construire(const EnregistrementFusion& destinataire, const QString& email, QByteArray& mail,
                            QString* erreur) const
{
    ConstructeurMime constructeur;
    constructeur.definirCharset(m_charset);
    constructeur.definirExpediteur(m_nomExpediteur, m_emailExpediteur);
    if (!m_emailRepondreA.isEmpty() && VerifierSyntaxeEmail(m_emailRepondreA))
        constructeur.definirRepondreA(m_nomExpediteur, m_emailRepondreA);
    constructeur.definirDestinataire({}, email);

    QString objet = m_titre;
    FusionnerChampsWide(destinataire, objet);
    // Done after the merge, so that line breaks from a recipient's value go too: a subject must
    // stay on one header line. "Hello\r\nAnn" becomes "Hello  Ann", with two blanks.
    objet.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    constructeur.definirObjet(objet);

    // Reserved tags first: a recipient's value holding one stays as written.
    if (m_avecHtml) {
        QString html = m_html;
        if (m_balisesHtml.enLigne)
            m_message->RemplacerBaliseEnLigne(&destinataire, html, m_indiceSuivi, Message::FormeLien::Html,
                                              m_balisesHtml.champs);
        // Has to follow the view-online step: an unsubscribe tag brought in by that link would
        // otherwise stay unreplaced in the mail.
        if (m_balisesHtml.desabonnement)
            RemplacerBalisesDesabonnement(destinataire, html, m_indiceSuivi, m_lienDesabonnementHtml,
                                          m_desabonnement);
        FusionnerChampsWide(destinataire, html);
        constructeur.definirCorpsHtml(html);
        for (const ConstructeurMime::Piece& objetIntegre : m_objets)
            constructeur.ajouterObjetIntegre(objetIntegre);
    }
    if (m_avecTexte) {
        QString texte = m_texte;
        if (m_balisesTexte.enLigne)
            m_message->RemplacerBaliseEnLigne(&destinataire, texte, m_indiceSuivi, Message::FormeLien::Texte,
                                              m_balisesTexte.champs);
        // The sentence goes in before the fields are merged, so a merge field inside it takes the
        // recipient's values as well.
        if (m_balisesTexte.desabonnement)
            RemplacerBaliseDesabonnementTexte(texte, m_phraseDesabonnementTexte);
        FusionnerChampsWide(destinataire, texte);
        constructeur.definirCorpsTexte(texte);
    }
    for (const ConstructeurMime::Piece& piece : m_piecesCommunes)
        constructeur.ajouterPieceJointe(piece);
    for (const QString& chemin : m_cheminsFusionnes) {
        bool refuse = false;
        // A refusal gives up the whole mail for this recipient rather than sending it without the
        // attachment.
        const QString fusionne = FusionnerCheminPieceJointe(destinataire, chemin, refuse);
        if (refuse) {
            if (erreur)
                *erreur =
                    QStringLiteral("The attachment \"%1\" would take a path from the recipient's values; "
                                   "the mail is not sent.")
                        .arg(chemin);
            return false;
        }
        ConstructeurMime::Piece piece;
        // Only the path is given, without content: the file can differ from one recipient to the
        // next, so nothing is read ahead as for the common attachments.
        piece.chemin = fusionne;
        constructeur.ajouterPieceJointe(piece);
    }
    return constructeur.construire(mail, erreur);
}
