/*
 * Assembles a mail from the inside out. Each body or file becomes a part made of content headers
 * and an encoded body, and multipart wraps a list of parts into a new part of the same shape, so
 * construire nests the levels by replacing its root part step by step. The setters only store
 * values; addresses, header names, content ids and files are checked when construire runs. The
 * mail's own headers are written last, followed by the content headers and body of the outermost
 * part.
 */
#include "campaigns/ConstructeurMime.h"

#include "campaigns/EncodageMime.h"
#include "core/ConversionCharset.h"
#include "core/Encodage.h"
#include "core/HeureLocale.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cstdlib>

namespace {

// Either a single body or a whole multipart. Headers and body are kept apart because the outermost
// part's headers join the mail's own; the blank line between the two belongs to neither and is
// added by whoever writes the part out.
struct Partie
{
    QByteArray entetes; // content headers, each line ended by CRLF
    QByteArray corps;
};

// The level name and 64 random bits keep nested boundaries distinct. The number is padded to 16
// hexadecimal digits: 255 at level "mixed" gives "=_mixed_00000000000000ff".
QByteArray frontiere(const char* niveau)
{
    // "=_" can appear neither in quoted-printable nor in base64 text, so no part can hold the boundary.
    return "=_" + QByteArray(niveau) + '_' +
           QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, '0');
}

// A non-empty parametres has to start with a blank and end with ";", because it is placed between
// the subtype and the folded boundary line.
Partie multipart(const char* sousType, const QList<Partie>& enfants, const QByteArray& parametres = {})
{
    const QByteArray limite = frontiere(sousType);
    Partie partie;
    partie.entetes = "Content-Type: multipart/" + QByteArray(sousType) + ";" + parametres +
                     "\r\n boundary=\"" + limite + "\"\r\n";
    for (const Partie& enfant : enfants) {
        partie.corps.append("--" + limite + "\r\n");
        partie.corps.append(enfant.entetes);
        partie.corps.append("\r\n");
        partie.corps.append(enfant.corps);
        // This line end belongs to the delimiter that follows, not to the child's content, so it
        // is added even when the body already ends with one.
        partie.corps.append("\r\n");
    }
    partie.corps.append("--" + limite + "--\r\n");
    return partie;
}

QByteArray encoderCorps(const QByteArray& octets, ConstructeurMime::EncodageCorps choix,
                        QByteArray& nomEncodage)
{
    if (choix != ConstructeurMime::EncodageCorps::Base64) {
        QByteArray qp = EncoderQuotedPrintable(octets);
        // Estimates the base64 size, with 2 bytes of line end per 76 characters: 3000 bytes make
        // 4000 characters, about 4105 with line ends. On a tie quoted-printable wins.
        const qsizetype tailleBase64 = (octets.size() + 2) / 3 * 4 * 78 / 76;
        if (choix == ConstructeurMime::EncodageCorps::QuotedPrintable || qp.size() <= tailleBase64) {
            nomEncodage = "quoted-printable";
            // The mail ends with a line break; a soft one adds nothing to the text.
            if (!qp.endsWith("\r\n"))
                qp.append("=\r\n");
            return qp;
        }
    }
    nomEncodage = "base64";
    return EncoderBase64Lignes(octets);
}

// The bytes must already be in the given charset, which is only written into the header here. The
// body is encoded first because that step chooses the encoding the header has to name.
Partie partieTexte(const QByteArray& sousType, const QString& charset, const QByteArray& octets,
                   ConstructeurMime::EncodageCorps choix)
{
    QByteArray nomEncodage;
    Partie partie;
    partie.corps = encoderCorps(octets, choix, nomEncodage);
    partie.entetes = "Content-Type: text/" + sousType + "; charset=" + charset.toLatin1() +
                     "\r\nContent-Transfer-Encoding: " + nomEncodage + "\r\n";
    return partie;
}

// The HTML in the charset; the characters it cannot hold become character references, which the
// reader's browser shows as the characters themselves.
QByteArray encoderHtml(const QString& html, const QString& charset)
{
    bool complet = true;
    QByteArray octets = EncoderCharset(html, charset, &complet);
    if (complet)
        return octets;
    // Remembers the answer for each code point, so a character that comes back often is tried
    // against the charset only once.
    QHash<char32_t, bool> representable;
    QString sortie;
    sortie.reserve(html.size() + 64);
    for (qsizetype i = 0; i < html.size(); ++i) {
        // A surrogate pair is handled as one character: U+1F600 has to become the single reference
        // "&#128512;", not one for each half.
        const qsizetype longueur =
            (html[i].isHighSurrogate() && i + 1 < html.size() && html[i + 1].isLowSurrogate()) ? 2 : 1;
        const QStringView caractere = QStringView(html).mid(i, longueur);
        const char32_t point =
            longueur == 2 ? QChar::surrogateToUcs4(html[i], html[i + 1]) : html[i].unicode();
        auto trouve = representable.find(point);
        if (trouve == representable.end()) {
            bool ok = true;
            EncoderCharset(caractere, charset, &ok);
            trouve = representable.insert(point, ok);
        }
        if (trouve.value())
            sortie.append(caractere);
        else
            sortie.append(QLatin1String("&#") + QString::number(static_cast<quint32>(point)) +
                          QLatin1Char(';'));
        // Steps over the second half of a pair; for a single unit this adds nothing.
        i += longueur - 1;
    }
    return EncoderCharset(sortie, charset);
}

// Message and content ids cannot be folded: bounded so that their header line stays within 998.
constexpr qsizetype LongueurMaxIdentifiant = 900;
constexpr qsizetype LongueurMaxNomEntete = 76;

// The name is worked out first, whether the content is given or read from a file. Content that is
// empty and not marked as given sends the code to the file.
bool lirePiece(const ConstructeurMime::Piece& piece, QByteArray& contenu, QString& nom, QString* erreur)
{
    nom = piece.nomFichier.isEmpty() ? QFileInfo(piece.chemin).fileName() : piece.nomFichier;
    if (piece.contenuFourni || !piece.contenu.isEmpty()) {
        contenu = piece.contenu;
        return true;
    }
    QFile fichier(piece.chemin);
    if (piece.chemin.isEmpty() || !fichier.open(QIODevice::ReadOnly)) {
        if (erreur)
            *erreur = QStringLiteral("The file \"%1\" cannot be read: %2.")
                          .arg(piece.chemin, piece.chemin.isEmpty() ? QStringLiteral("no file was given")
                                                                    : fichier.errorString());
        return false;
    }
    contenu = fichier.readAll();
    // readAll has no failure result of its own and may return only the part it managed to read, so
    // the error state is what reveals a truncated file.
    if (fichier.error() != QFileDevice::NoError) {
        if (erreur)
            *erreur = QStringLiteral("The file \"%1\" cannot be read: %2.")
                          .arg(piece.chemin, fichier.errorString());
        return false;
    }
    return true;
}

// integree selects an inline part with a Content-ID for the HTML to refer to; otherwise the part
// is an attachment without one. Both go out in base64, whatever their type.
bool partiePiece(const ConstructeurMime::Piece& piece, bool integree, const QString& charset, Partie& partie,
                 QString* erreur)
{
    QByteArray contenu;
    QString nom;
    if (!lirePiece(piece, contenu, nom, erreur))
        return false;
    // Anchored at both ends: "$" alone would let a final line feed through.
    static const QRegularExpression formeType(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Za-z0-9!#$&^_.+-]{1,127}/[A-Za-z0-9!#$&^_.+-]{1,127}")));
    QString type = piece.typeMime;
    if (type.isEmpty()) {
        // Matching by extension looks at the name alone, so it also works for content given in
        // memory. A guess that does not fit the pattern falls back to a generic type, whereas a
        // type set by the caller is refused with an error.
        type = QMimeDatabase().mimeTypeForFile(nom, QMimeDatabase::MatchExtension).name();
        if (!formeType.match(type).hasMatch())
            type = QStringLiteral("application/octet-stream");
    } else if (!formeType.match(type).hasMatch()) {
        if (erreur)
            *erreur = QStringLiteral("\"%1\" is not a MIME type (file \"%2\").").arg(type, nom);
        return false;
    }
    // The name is written both here and in Content-Disposition, since some mail readers look at
    // only one of the two.
    partie.entetes = "Content-Type: " + type.toLatin1() + ";\r\n " +
                     ParametreNomFichier("name", nom, charset) + "\r\nContent-Transfer-Encoding: base64\r\n";
    partie.entetes += "Content-Disposition: " + QByteArray(integree ? "inline" : "attachment") + ";\r\n " +
                      ParametreNomFichier("filename", nom, charset) + "\r\n";
    if (integree) {
        const QString& id = piece.contentId;
        // The id is written as it stands between angle brackets, so blanks, control characters,
        // brackets and anything outside ASCII are refused: "logo.1" passes, "logo 1" does not.
        // This also means that toLatin1 below loses nothing.
        const bool idValide = !id.isEmpty() && id.size() <= LongueurMaxIdentifiant &&
                              std::all_of(id.begin(), id.end(), [](QChar c) {
                                  return c.unicode() > 0x20 && c.unicode() < 0x7F && c != u'<' && c != u'>';
                              });
        if (!idValide) {
            if (erreur)
                *erreur = QStringLiteral("The embedded object \"%1\" has no usable content id (\"%2\").")
                              .arg(nom, id);
            return false;
        }
        partie.entetes += "Content-ID: <" + id.toLatin1() + ">\r\n";
    }
    partie.corps = EncoderBase64Lignes(contenu);
    return true;
}

// Refuses the names that the mail or its parts write themselves, so that a caller cannot produce a
// second Subject or Content-Type. The comparison ignores case.
bool estNomEnteteLibre(const QByteArray& nom)
{
    static const QList<QByteArray> reserves = {"date",       "from",         "reply-to", "to",  "subject",
                                               "message-id", "mime-version", "cc",       "bcc", "sender"};
    if (nom.isEmpty() || nom.size() > LongueurMaxNomEntete || nom.toLower().startsWith("content-") ||
        reserves.contains(nom.toLower()))
        return false;
    // Bytes outside ASCII fail whether char is signed or not: they are either negative or above
    // 0x7F.
    return std::all_of(nom.begin(), nom.end(), [](char c) { return c > 0x20 && c < 0x7F && c != ':'; });
}

} // namespace

void ConstructeurMime::definirExpediteur(const QString& nom, const QString& email)
{
    m_expediteur = {nom, email, true};
}

void ConstructeurMime::definirRepondreA(const QString& nom, const QString& email)
{
    m_repondreA = {nom, email, true};
}

void ConstructeurMime::definirDestinataire(const QString& nom, const QString& email)
{
    m_destinataire = {nom, email, true};
}

// The name is not checked here: a bad one makes construire fail later. The same name may be added
// several times, and each entry is written in the order it was added.
void ConstructeurMime::ajouterEntete(const QByteArray& nom, const QString& valeur)
{
    m_entetes.append({nom, valeur});
}

QByteArray ConstructeurMime::FormaterDate(const QDateTime& date)
{
    // The offset in minutes is split using its absolute value, with the sign written separately.
    // -210 gives "-0330", and -30 gives "-0030", where the hours alone would have lost the sign.
    const int decalage = date.offsetFromUtc() / 60;
    const int absolu = std::abs(decalage);
    return QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")).toLatin1() +
           (decalage < 0 ? '-' : '+') + QByteArray::number(absolu / 60).rightJustified(2, '0') +
           QByteArray::number(absolu % 60).rightJustified(2, '0');
}

bool ConstructeurMime::construire(QByteArray& message, QString* erreur) const
{
    const QString charset = Encodage(m_charset).DonnerCode().toLower();
    // An empty result from EncoderAdresse is treated as failure, with the reason passed through
    // erreur.
    auto adresse = [&](const Adresse& a, const char* role, QByteArray& encodee) {
        if (!a.definie || a.email.trimmed().isEmpty()) {
            if (erreur)
                *erreur = QStringLiteral("The mail has no %1 address.").arg(QLatin1String(role));
            return false;
        }
        // A local part outside ASCII goes as it stands: the sender sends such a mail only with
        // SMTPUTF8, and refuses it with its reason where the server does not offer it.
        encodee = EncoderAdresse(a.nom, a.email, charset, erreur, true);
        return !encodee.isEmpty();
    };
    QByteArray de, a, repondreA;
    if (!adresse(m_expediteur, "sender", de) || !adresse(m_destinataire, "recipient", a))
        return false;
    // Reply-To is optional: when it is unset or blank the header is left out, but an address that
    // is given and cannot be encoded makes the whole mail fail.
    if (m_repondreA.definie && !m_repondreA.email.trimmed().isEmpty() &&
        !adresse(m_repondreA, "reply", repondreA))
        return false;
    // Header names are checked before any body is encoded or file read, so a bad one fails early.
    for (const auto& [nom, valeur] : m_entetes) {
        if (!estNomEnteteLibre(nom)) {
            if (erreur)
                *erreur = QStringLiteral("\"%1\" cannot be used as an additional header name.")
                              .arg(QString::fromLatin1(nom));
            return false;
        }
    }

    // Bodies.
    QList<Partie> corps;
    // With neither text nor HTML an empty text part is still made, so the list holds at least one
    // part when first() is called below.
    if (!m_texte.isEmpty() || m_html.isEmpty()) {
        const QString texte = NormaliserFinsDeLigne(m_texte);
        bool complet = true;
        QByteArray octets = EncoderCharset(texte, charset, &complet);
        // Only the text part changes to UTF-8 when the charset falls short; the HTML part keeps
        // the chosen charset.
        const QString cs = complet ? charset : QStringLiteral("utf-8");
        if (!complet)
            octets = texte.toUtf8();
        corps.append(partieTexte("plain", cs, octets, m_encodageCorps));
    }
    // The HTML comes after the plain text because multipart/alternative lists its versions in
    // rising order of preference, and readers show the last one they can handle.
    if (!m_html.isEmpty())
        corps.append(partieTexte("html", charset, encoderHtml(NormaliserFinsDeLigne(m_html), charset),
                                 m_encodageCorps));
    Partie racine = corps.size() > 1 ? multipart("alternative", corps) : corps.first();

    if (!m_objets.isEmpty()) {
        // multipart/related has to name the type of its root part. "Content-Type: " is 14
        // characters long, so the text from there to the first ";" is the type: "text/html", or
        // "multipart/alternative" when there are two bodies.
        const QByteArray typeRacine = racine.entetes.mid(14, racine.entetes.indexOf(';') - 14);
        // The root goes first, because readers take the first part of multipart/related as the one
        // to display when no start parameter names another.
        QList<Partie> liees{racine};
        for (const Piece& objet : m_objets) {
            Partie partie;
            if (!partiePiece(objet, true, charset, partie, erreur))
                return false;
            liees.append(partie);
        }
        racine = multipart("related", liees, " type=\"" + typeRacine + "\";");
    }
    // Done after the embedded objects, so that attachments sit beside the complete body instead of
    // among the objects the HTML refers to.
    if (!m_piecesJointes.isEmpty()) {
        QList<Partie> melangees{racine};
        for (const Piece& piece : m_piecesJointes) {
            Partie partie;
            if (!partiePiece(piece, false, charset, partie, erreur))
                return false;
            melangees.append(partie);
        }
        racine = multipart("mixed", melangees);
    }

    // Headers.
    const QDateTime date = m_date.isValid() ? m_date : HeureLocaleCourante();
    QString id = m_idMessage;
    // An empty id passes this test, since all_of is true for an empty range, and is then replaced
    // by a generated one.
    const bool idValide =
        id.size() <= LongueurMaxIdentifiant && std::all_of(id.begin(), id.end(), [](QChar c) {
            return c.unicode() > 0x20 && c.unicode() < 0x7F && c != u'<' && c != u'>';
        });
    if (!idValide) {
        if (erreur)
            *erreur = QStringLiteral("\"%1\" cannot be used as a message id.").arg(id);
        return false;
    }
    if (id.isEmpty()) {
        // Takes what follows the last "<"; without a bracket lastIndexOf gives -1 and the whole
        // text is kept. The domain is then what follows the last "@", with the closing bracket
        // removed.
        const QByteArray deSpec = de.mid(de.lastIndexOf('<') + 1);
        const QByteArray domaine = deSpec.mid(deSpec.lastIndexOf('@') + 1).replace(">", "");
        id = QUuid::createUuid().toString(QUuid::Id128) + QLatin1Char('.') +
             QString::number(date.toMSecsSinceEpoch()) + QLatin1Char('@') + QString::fromLatin1(domaine);
    }
    // The caller's buffer is first touched here, after the last check that can fail, so a failed
    // build leaves its content as it was.
    message.clear();
    message.reserve(racine.corps.size() + 2048);
    message.append("Date: " + FormaterDate(date) + "\r\n");
    message.append(EnteteAdresse("From", de) + "\r\n");
    if (!repondreA.isEmpty())
        message.append(EnteteAdresse("Reply-To", repondreA) + "\r\n");
    message.append(EnteteAdresse("To", a) + "\r\n");
    message.append(EnteteNonStructure("Subject", m_objet, charset) + "\r\n");
    message.append(PlierLigneEntete("Message-ID: <" + id.toLatin1() + '>') + "\r\n");
    for (const auto& [nom, valeur] : m_entetes)
        message.append(EnteteNonStructure(nom, valeur, charset) + "\r\n");
    message.append("MIME-Version: 1.0\r\n");
    // These are the content headers of the outermost part; the empty line after them ends the
    // header block, so any further header has to be added before it.
    message.append(racine.entetes);
    message.append("\r\n");
    message.append(racine.corps);
    return true;
}
