/*
 * Loads a message row with its HTML body, puts the view-online link in place of its tag, and keeps
 * the link tables in step with the body. The constructor reads the row, later calls work on those
 * members, and only MettreAJourLiens changes the body held. A body's tags must be analysed before
 * the replacement, because the link's parameters depend on them. InitialiserClicsCampagne copies
 * the rows MettreAJourLiens registers, so it must run after it to see the current links. Both
 * write inside a transaction that takes effect only once Valider is called.
 */
#include "messages/Message.h"

#include "core/Encodages.h"
#include "core/FileFct.h"
#include "core/HTML.h"
#include "core/VarGlob.h"
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "messages/BalisesDesabonnement.h"
#include "messages/ChargementMessage.h"
#include "messages/EnregistrementFusion.h"
#include "messages/FusionChamps.h"
#include "messages/ListerBalises.h"
#include "messages/TransactionSGBD.h"

#include <QFileInfo>
#include <QSet>
#include <QSqlRecord>
#include <QVariant>

namespace {

QString texteColonne(const QSqlRecord& ligne, const QString& colonne)
{
    return LireValeurMessage(ligne, colonne).toString();
}

// Several attempts at the link registration: the identifiers are drawn before its transaction, so
// another workstation deleting rows of the same message meanwhile may leave too few of them.
constexpr int TentativesMiseAJourLiens = 3;

} // namespace

// The database object is kept by reference and must outlive the message; the row is needed only
// during construction.
Message::Message(SGBD& sgbd, const QSqlRecord& ligne, const Encodages* catalogue) : m_sgbd(sgbd)
{
    m_cheminHtml = texteColonne(ligne, QStringLiteral("Chemin Msg HTML"));
    m_msgHtml = sgbd.LireBooleen(LireValeurMessage(ligne, QStringLiteral("Msg HTML")));
    m_dateFichierHtml = LireValeurMessage(ligne, QStringLiteral("LastFileAgeMsgHTML")).toInt();
    m_indiceMessage = LireValeurMessage(ligne, QStringLiteral("Indice Message")).toInt();
    // The value is dropped: the read only makes a row without this column fail like the others.
    LireValeurMessage(ligne, QStringLiteral("DataEncodage"));
    m_texteVisuEnLigne = LireTexteMessage(ligne, QStringLiteral("TxtVisuMailWeb"));
    m_urlWeb = texteColonne(ligne, QStringLiteral("URLWeb"));
    m_urlFtp = texteColonne(ligne, QStringLiteral("URLFtp"));
    m_utilisateurFtp = texteColonne(ligne, QStringLiteral("UserFtp"));
    m_motDePasseFtp = texteColonne(ligne, QStringLiteral("PasswordFtp"));
    m_portFtp = LireValeurMessage(ligne, QStringLiteral("PortFtp")).toInt();
    m_suiviLiens = sgbd.LireBooleen(LireValeurMessage(ligne, QStringLiteral("TrackingLiens")));
    m_suiviLecture = sgbd.LireBooleen(LireValeurMessage(ligne, QStringLiteral("ReadTracking")));
    m_objetsEnLigne = sgbd.LireBooleen(LireValeurMessage(ligne, QStringLiteral("ObjectsOnline")));
    const QString codeEncodage = texteColonne(ligne, QStringLiteral("Encodage"));
    m_encodage = (catalogue ? *catalogue : varGlob().CatalogueEncodages).ChercherParCode(codeEncodage);
    if (m_msgHtml && !m_cheminHtml.isEmpty())
        LireFichierTexte(m_cheminHtml, m_corpsHtml);
}

QString Message::ConstruireUrlEnLigne() const
{
    // A stored path may still be written with "\".
    QString chemin = m_cheminHtml;
    chemin.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // No separator is put between URLWeb and the number, so URLWeb must end with its own "/". With
    // message 12 and the path "C:\Mails\a.html", "12/a.html" is appended.
    return m_urlWeb + QString::number(m_indiceMessage) + QLatin1Char('/') + QFileInfo(chemin).fileName();
}

bool Message::ContientChampsFusion(const QString& corps)
{
    return ContientBalisesApresEntete(corps);
}

// A body with a "[" but no complete tag gives avecChamps true and an empty set; its link then
// carries the two numbers alone.
Message::BalisesCorps Message::AnalyserBalises(const QString& corps)
{
    BalisesCorps balises;
    balises.avecChamps = ContientChampsFusion(corps);
    if (!balises.avecChamps)
        return balises;
    QStringList liste;
    ListerBalisesTexte(corps, liste);
    // Folded here because ConstruireParametresDestinataire looks the names up with CleRepliee, the
    // folded key of a field.
    for (const QString& balise : std::as_const(liste))
        balises.utilisees.insert(balise.toCaseFolded());
    return balises;
}

// Values follow the order of the record's fields, not that of the tags in the body. With "Indice
// Auto" 42, campaign 7 and a used field holding Paris, the result is "42,7,Paris".
QString Message::ConstruireParametresDestinataire(const EnregistrementFusion& destinataire, int indiceSuivi,
                                                  const QSet<QString>& utilisees)
{
    // A blank or non-numeric value becomes 0, so the first position is filled in every case.
    const int indiceAuto = destinataire.ValeurDe(QStringLiteral("Indice Auto")).trimmed().toInt();
    QString parametres = QString::number(indiceAuto) + QLatin1Char(',') + QString::number(indiceSuivi);
    if (utilisees.isEmpty())
        return parametres;
    for (qsizetype i = 0; i < destinataire.CompterChamps(); ++i) {
        if (utilisees.contains(destinataire.CleRepliee(i)))
            parametres += QLatin1Char(',') + EncoderValeurUrl(destinataire.Valeur(i));
    }
    return parametres;
}

void Message::RemplacerBaliseEnLigne(const EnregistrementFusion* destinataire, QString& corps,
                                     int indiceSuivi, FormeLien forme) const
{
    if (!corps.contains(BaliseEnLigne))
        return;
    // The analysis is made on the body as it stands before the replacement, and only when
    // parameters can be written. The view-online tag holds a "[" itself, so its presence after the
    // head is enough to set avecChamps.
    BalisesCorps balises;
    if (destinataire && indiceSuivi != -1)
        balises = AnalyserBalises(corps);
    RemplacerBaliseEnLigne(destinataire, corps, indiceSuivi, forme, balises);
}

void Message::RemplacerBaliseEnLigne(const EnregistrementFusion* destinataire, QString& corps,
                                     int indiceSuivi, FormeLien forme, const BalisesCorps& balises) const
{
    const QString adresse = ConstruireUrlEnLigne();
    QString parametres;
    // All three conditions are needed: without a recipient, a campaign or a possible tag the link
    // stays the plain address, which is the form MettreAJourLiens registers.
    if (destinataire && indiceSuivi != -1 && balises.avecChamps)
        parametres = QStringLiteral("?i=") +
                     ConstruireParametresDestinataire(*destinataire, indiceSuivi, balises.utilisees);
    const QString lien = forme == FormeLien::Html
                             ? QStringLiteral("<a href=\"") + adresse + parametres + QStringLiteral("\">") +
                                   m_texteVisuEnLigne + QStringLiteral("</a>")
                             : m_texteVisuEnLigne + QStringLiteral(" - ") + adresse + parametres;
    // The match is case-sensitive, and a body without the tag is left as it is.
    corps.replace(BaliseEnLigne.toString(), lien);
}

namespace {

// The next occurrence of one character from positions that never decrease: a search is made again
// only once the last occurrence found lies behind, so that a whole scan stays linear.
class ProchainCaractere
{
public:
    ProchainCaractere(const QString& texte, QChar caractere) : m_texte(texte), m_caractere(caractere) {}

    // 1-based position of the first occurrence at or after debut (1-based), or -1.
    int Depuis(int debut)
    {
        // Nothing was found from m_debut on, so nothing can be found further on either. This
        // avoids rescanning the rest of the body for each attribute.
        if (m_trouve == -1 && debut >= m_debut)
            return -1;
        // The stored hit is reused while it is still at or after debut. A start lower than the
        // previous one forces a new search, since an earlier occurrence may have been skipped.
        if (m_trouve < debut || debut < m_debut) {
            const qsizetype i = m_texte.indexOf(m_caractere, std::max(debut - 1, 0));
            m_trouve = i < 0 ? -1 : static_cast<int>(i) + 1;
        }
        m_debut = debut;
        return m_trouve;
    }

private:
    // Held by reference: the text must outlive this object and stay unchanged while it is in use.
    const QString& m_texte;
    QChar m_caractere;
    int m_debut = 0;
    // 0 means that no search was made yet, and being below any 1-based start it triggers the first
    // one; -1 means none is left from m_debut on.
    int m_trouve = 0;
};

} // namespace

QStringList Message::ExtraireLiens() const
{
    QStringList liens;
    QSet<QString> connus;
    // The scanner lower-cases one character at a time, so its positions are those of the body.
    const HTML scanner(m_corpsHtml);
    const int longueur = scanner.DonnerLongueur();
    // Openings are searched from each attribute, closings from each opening: both only move on.
    ProchainCaractere ouvertureDouble(m_corpsHtml, QLatin1Char('"'));
    ProchainCaractere ouvertureSimple(m_corpsHtml, QLatin1Char('\''));
    ProchainCaractere fermetureDouble(m_corpsHtml, QLatin1Char('"'));
    ProchainCaractere fermetureSimple(m_corpsHtml, QLatin1Char('\''));
    int position = 1;
    for (;;) {
        const int attribut = scanner.ChercherAttributLien(u"href", position);
        if (attribut < 0)
            break;
        const int guillemet = ouvertureDouble.Depuis(attribut);
        const int apostrophe = ouvertureSimple.Depuis(attribut);
        // The quote met first after the attribute delimits the value, so the other kind may appear
        // inside it.
        const bool simple = apostrophe > 0 && (guillemet < 0 || apostrophe < guillemet);
        const int ouverture = simple ? apostrophe : guillemet;
        if (ouverture > 0 && ouverture + 1 < longueur) {
            const int fermeture = (simple ? fermetureSimple : fermetureDouble).Depuis(ouverture + 1);
            if (fermeture > 0) {
                // 1-based positions: the link lies between the two quotes.
                const QString lien = m_corpsHtml.mid(ouverture, fermeture - ouverture - 1);
                // The scheme may stand anywhere in the value, so a redirect that carries a web
                // address in its query counts too. Relative and mail links without one are left
                // out.
                const QString minuscule = lien.toLower();
                if ((minuscule.contains(QLatin1String("http:")) ||
                     minuscule.contains(QLatin1String("https://"))) &&
                    !connus.contains(lien.toCaseFolded())) {
                    connus.insert(lien.toCaseFolded());
                    liens.append(lien);
                }
            }
        }
        // The search moves on whether or not a link was taken, so a value that is refused does not
        // end the scan.
        position = attribut + 5;
    }
    return liens;
}

// The body in memory is changed for good: afterwards LireCorpsHtml returns it with the plain link,
// and a second call finds no tag left to replace.
void Message::MettreAJourLiens(CompteursIdentifiants& compteurs)
{
    // The view-online address is registered like any other link.
    RemplacerBaliseEnLigne(nullptr, m_corpsHtml, -1, FormeLien::Html);
    const QStringList liens = ExtraireLiens();

    const bool sqlServer = m_sgbd.CodeSGBD() == SGBD::CodeSQLServer;
    // SQL Server does not accept "=" on its text and ntext types; the cast gives a type it can
    // compare.
    const QString comparaison =
        sqlServer ? QStringLiteral("CAST(Lien AS nvarchar(max))=%s") : QStringLiteral("Lien =%s");
    const QString vrai = m_sgbd.FormaterBooleenSQL(true);
    const QString faux = m_sgbd.FormaterBooleenSQL(false);

    for (int tentative = 1;; ++tentative) {
        // Identifiers cannot be drawn inside the transaction (on MySQL a second BEGIN commits the
        // first): count the links no row holds exactly, which is never fewer than those to insert.
        QSet<QString> presents;
        {
            // The inner block ends this query before the counter and the transaction use the same
            // connection.
            RequeteLiberee requete(m_sgbd.OuvrirRequeteFormat(
                QStringLiteral("select Lien from EntLiensMessages where IdMessage = %d"), m_indiceMessage));
            for (; !requete->Eof(); requete->Suivant())
                presents.insert(requete->Texte(0));
        }
        // A link stored only in another letter case counts as missing here, although a
        // case-insensitive database will unmark its row instead of needing an insert. The number
        // drawn for it then stays unused.
        int aTirer = 0;
        for (const QString& lien : liens)
            aTirer += presents.contains(lien) ? 0 : 1;
        // These starting values form an empty range, so when nothing was drawn the first insert
        // needed is caught by the test on prochain.
        int prochain = 0;
        int dernier = -1;
        if (aTirer > 0) {
            dernier = compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Suivi Lien"), m_sgbd.Connexion(),
                                                    aTirer);
            // The counter returns the last number of the block: for 3 links and a return of 120,
            // the numbers 118 to 120 are used.
            prochain = dernier - aTirer + 1;
        }

        TransactionSGBD transaction(m_sgbd);
        // Every row is marked first and the links still in the body are unmarked one by one; what
        // remains marked at the end has left the body. A body without links therefore loses all
        // its rows.
        m_sgbd.ExecuterRequeteFormat(
            QStringLiteral("update EntLiensMessages set ToDelete=%s where IdMessage = %d"), vrai,
            m_indiceMessage);
        bool manque = false;
        for (const QString& lien : liens) {
            // The link is passed as a value and not written into the format string, since
            // percent-encoded links hold "%" themselves.
            const QString literal = m_sgbd.FormaterTexteSQL(lien);
            const int modifiees = m_sgbd.ExecuterRequeteFormat(
                QStringLiteral("update EntLiensMessages set ToDelete=%s where IdMessage = %d and ") +
                    comparaison,
                faux, m_indiceMessage, literal);
            // An existing row is only unmarked, never rewritten, which is how a link keeps its
            // IdLien.
            if (modifiees > 0)
                continue;
            // Some servers count only the rows an update changed: a row already unmarked by an
            // earlier link that the database holds equal still counts as present.
            if (m_sgbd.CompterEnregistrements(
                    QStringLiteral("EntLiensMessages"),
                    QStringLiteral("IdMessage = %1 and ").arg(m_indiceMessage) +
                        QString(comparaison).replace(QLatin1String("%s"), literal)) > 0)
                continue;
            // The block is used up, because rows counted as present were deleted in the meantime.
            // Inserting without a drawn number could clash with another row, so the whole attempt
            // is given up.
            if (prochain > dernier) {
                manque = true;
                break;
            }
            m_sgbd.ExecuterRequeteFormat(
                QStringLiteral(
                    "insert into EntLiensMessages (IdLien, IdMessage, Lien,ToDelete) VALUES (%d, %d, %s,%s)"),
                prochain++, m_indiceMessage, literal, faux);
        }
        if (manque) {
            if (tentative < TentativesMiseAJourLiens)
                continue; // rolled back by the transaction's end
            throw ErreurBaseDeDonnees(
                QStringLiteral("The links of message %1 kept changing during their registration.")
                    .arg(m_indiceMessage));
        }
        m_sgbd.ExecuterRequeteFormat(
            QStringLiteral("delete from EntLiensMessages where IdMessage = %d and ToDelete=%s"),
            m_indiceMessage, vrai);
        transaction.Valider();
        return;
    }
}

// Works on the message number given, not on the one loaded in this object. Earlier rows of the
// campaign are deleted first, so calling it again sets its clicks back to 0.
void Message::InitialiserClicsCampagne(int indiceMessage, int indiceSuivi)
{
    TransactionSGBD transaction(m_sgbd);
    m_sgbd.ExecuterRequeteFormat(QStringLiteral("delete from EntSuivisLiens where [Indice Suivi] = %d"),
                                 indiceSuivi);
    {
        // The block ends the reading query before the transaction is validated.
        RequeteLiberee requete(m_sgbd.OuvrirRequeteFormat(
            QStringLiteral("select * from EntLiensMessages where IdMessage=%d"), indiceMessage));
        for (; !requete->Eof(); requete->Suivant()) {
            const QString lien = requete->Texte(QStringLiteral("Lien"));
            // The link's IdLien is stored as [Indice Suivi Lien], which ties the click row to the
            // registered link. LienTronque keeps the first 200 characters, while Lien holds the
            // full text.
            m_sgbd.ExecuterRequeteFormat(
                QStringLiteral(
                    "insert into EntSuivisLiens ([Indice Suivi Lien], [Indice Suivi], [Lien], [LienTronque], "
                    "[NbClic]) VALUES (%d, %d, %s, %s, 0)"),
                requete->Valeur(QStringLiteral("IdLien")).toInt(), indiceSuivi, m_sgbd.FormaterTexteSQL(lien),
                m_sgbd.FormaterTexteSQL(lien.left(200)));
        }
    }
    transaction.Valider();
}
