/*
 * Turns text and bytes into the pieces of an Internet mail: encoded bodies, header lines,
 * addresses and file name parameters. The header functions flatten line breaks in the text, keep
 * short printable ASCII readable, and otherwise pick a charset that holds the whole text and
 * encode it. Complete header lines end in PlierLigneEntete; EncoderAdresse returns an unfolded
 * value meant for EnteteAdresse. Bodies should have their breaks made CRLF by
 * NormaliserFinsDeLigne before quoted-printable encoding, which escapes other breaks as data. The
 * state kept between calls is a per-thread cache of converted domains.
 */
#include "campaigns/EncodageMime.h"

#include "core/ConversionCharset.h"
#include "core/Encodage.h"

#include <QHash>
#include <QList>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace {

constexpr qsizetype LongueurLigneVisee = 76;
// A word has no blank to fold at, so this bound keeps the header name and an unencoded word
// together below the 998 characters a line may hold.
constexpr qsizetype LongueurMotMaxPlain = 900;
// A display name word, quoted and escaped (twice its length at most), stays within that too.
constexpr qsizetype LongueurMotMaxNom = LongueurMotMaxPlain / 2 - 2;
// The limits of RFC 5321 on the parts of an address.
constexpr qsizetype LongueurMaxPartieLocale = 64;
constexpr qsizetype LongueurMaxDomaine = 255;
constexpr qsizetype LongueurMaxAdresse = 254;
constexpr char Hexa[] = "0123456789ABCDEF";

// Writes one octet as prefix and two uppercase digits: 0xE9 gives "=E9" in Q encoding and "%E9" in
// a file name parameter.
void ajouterHexa(QByteArray& sortie, char prefixe, unsigned char octet)
{
    sortie.append(prefixe);
    sortie.append(Hexa[octet >> 4]);
    sortie.append(Hexa[octet & 0x0F]);
}

QString codeCharset(const QString& charset)
{
    return Encodage(charset).DonnerCode().toLower();
}

// Q encoding restricted to the characters allowed in every place an encoded word may stand
// (phrases included).
bool litteralQ(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' ||
           c == '*' || c == '+' || c == '-' || c == '/';
}

// A blank becomes "_", and a real underscore is not in litteralQ, so it goes out as "=5F" and the
// two stay distinct.
QByteArray encoderQ(QByteArrayView octets)
{
    QByteArray sortie;
    sortie.reserve(octets.size() * 3);
    for (const char brut : octets) {
        const auto c = static_cast<unsigned char>(brut);
        if (litteralQ(c))
            sortie.append(brut);
        else if (c == ' ')
            sortie.append('_');
        else
            ajouterHexa(sortie, '=', c);
    }
    return sortie;
}

// Length encoderQ would produce, without building it; both must apply the same rule or the choice
// between Q and B goes wrong.
qsizetype longueurQ(QByteArrayView octets)
{
    qsizetype n = 0;
    for (const char brut : octets) {
        const auto c = static_cast<unsigned char>(brut);
        n += (litteralQ(c) || c == ' ') ? 1 : 3;
    }
    return n;
}

// Encoded words of at most `premierMax` then `suivantsMax` characters, each holding whole characters.
QList<QByteArray> motsEncodes(QStringView texte, const QString& charset, qsizetype premierMax,
                              qsizetype suivantsMax)
{
    const QString cs = ChoisirCharset(texte, charset);
    // The whole text is encoded once just to measure it. Q is kept up to one and a half times the
    // base64 length: 30 octets make 40 characters in base64, so Q is taken up to 60.
    const QByteArray tout = EncoderCharset(texte, cs);
    // Q keeps mostly-Latin text readable; B is much shorter for other scripts.
    const bool enQ = longueurQ(tout) <= (tout.size() + 2) / 3 * 4 * 3 / 2;
    const QByteArray debut = "=?" + cs.toLatin1() + (enQ ? "?Q?" : "?B?");
    // The two extra characters are the closing "?=".
    const qsizetype surcout = debut.size() + 2;
    auto encoder = [&](QStringView morceau) {
        const QByteArray octets = EncoderCharset(morceau, cs);
        return enQ ? encoderQ(octets) : octets.toBase64();
    };

    QList<QByteArray> mots;
    qsizetype position = 0;
    while (position < texte.size()) {
        // The floor of 12 leaves some room for text even when the header name and charset prefix
        // use up the line.
        const qsizetype place =
            std::max<qsizetype>((mots.isEmpty() ? premierMax : suivantsMax) - surcout, 12);
        // Tries all the remaining text first, then shrinks until the encoded piece fits.
        qsizetype n = texte.size() - position;
        QByteArray encode;
        for (;;) {
            // A cut after a high surrogate would split a character between two words, which
            // readers decode separately, so it moves back by one.
            if (position + n < texte.size() && texte[position + n - 1].isHighSurrogate() && n > 1)
                --n;
            encode = encoder(texte.mid(position, n));
            // One whole character is the smallest piece and is accepted even if too long;
            // otherwise the loop would never end.
            const qsizetype minimum = texte[position].isHighSurrogate() ? 2 : 1;
            if (encode.size() <= place || n <= minimum)
                break;
            // Shrinks in proportion to the overshoot: 100 units encoded as 300 characters for a
            // place of 60 drop to 20. The n - 1 bound makes each turn shorten the piece even when
            // the estimate would not.
            n = std::max(minimum, std::min(n - 1, n * place / encode.size()));
        }
        mots.append(debut + encode + "?=");
        position += n;
    }
    return mots;
}

// True for an empty text. A tab counts as not printable, so a value holding one gets encoded.
bool estAsciiImprimable(QStringView texte)
{
    return std::all_of(texte.begin(), texte.end(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
}

qsizetype motLePlusLong(QStringView texte)
{
    qsizetype plusLong = 0;
    for (const QStringView mot : texte.split(u' '))
        plusLong = std::max(plusLong, mot.size());
    return plusLong;
}

QString sansFinsDeLigne(QStringView texte)
{
    QString copie = texte.toString();
    // The pair goes first so that a CRLF leaves one blank, not two. A break left in place would
    // end the header line early.
    copie.replace(QLatin1String("\r\n"), QLatin1String(" "));
    copie.replace(u'\r', u' ');
    copie.replace(u'\n', u' ');
    return copie;
}

bool estAtext(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
        return true;
    // The range test precedes the narrowing to char: without it U+0121 would become "!" and pass.
    return u < 0x80 && QByteArrayView("!#$%&'*+-/=?^_`{|}~").contains(static_cast<char>(u));
}

// "%", "*" and "'" are left out because the extended parameter form uses them as its own marks.
bool estAttributeChar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$&+-.^_`|~").contains(static_cast<char>(c));
}

// Written as it is anywhere but at a line's start ('.') or end (blanks).
bool estLitteralQP(unsigned char c)
{
    return c > 32 && c < 127 && c != '=';
}

// A campaign names the same few domains again and again, and the IDNA conversion costs more than
// the rest of a mail's headers: each thread keeps what it converted.
QByteArray domaineEnAce(const QString& domaine)
{
    // One cache per thread needs no lock. Empty results of failed conversions are kept as well, so
    // a bad domain is not converted again on each use.
    thread_local QHash<QString, QByteArray> convertis;
    const auto trouve = convertis.constFind(domaine);
    if (trouve != convertis.constEnd())
        return trouve.value();
    // Emptying the whole cache at 4096 entries bounds its memory without tracking which entries
    // are old.
    if (convertis.size() >= 4096)
        convertis.clear();
    const QByteArray ace = QUrl::toAce(domaine, QUrl::AceProcessingOption::IgnoreIDNWhitelist);
    convertis.insert(domaine, ace);
    return ace;
}

} // namespace

QString NormaliserFinsDeLigne(const QString& texte)
{
    // Without any CR each LF stands alone and a plain replacement is enough; with one, it would
    // double the CR of an existing CRLF.
    if (!texte.contains(u'\r')) {
        // Shared, not copied, when there is no line feed either.
        QString sortie = texte;
        sortie.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        return sortie;
    }
    // Runs between line ends are copied whole; both ends are found with Qt's vectorised search.
    QString sortie;
    sortie.reserve(texte.size() + texte.size() / 32);
    const qsizetype n = texte.size();
    qsizetype debut = 0;
    qsizetype cr = texte.indexOf(u'\r');
    qsizetype lf = texte.indexOf(u'\n');
    while (cr >= 0 || lf >= 0) {
        // The nearer of the next CR and the next LF; -1 means that kind has run out.
        const qsizetype i = (lf < 0 || (cr >= 0 && cr < lf)) ? cr : lf;
        sortie.append(QStringView(texte).sliced(debut, i - debut));
        sortie.append(QLatin1String("\r\n"));
        // Skips two characters for a CRLF and one otherwise: "a\r\r\nb" has a lone CR, then a
        // pair, and becomes "a\r\n\r\nb".
        debut = i + (i == cr && i + 1 < n && texte.at(i + 1) == u'\n' ? 2 : 1);
        // Searches again only once the known position has been passed, so text already scanned for
        // one kind of break is not scanned again.
        if (cr >= 0 && cr < debut)
            cr = texte.indexOf(u'\r', debut);
        if (lf >= 0 && lf < debut)
            lf = texte.indexOf(u'\n', debut);
    }
    sortie.append(texte.sliced(debut));
    return sortie;
}

QByteArray EncoderQuotedPrintable(QByteArrayView octets)
{
    // Written through a pointer into a buffer sized for the worst case: bodies of campaigns are
    // encoded once per recipient.
    const qsizetype n = octets.size();
    // Three characters per octet plus soft breaks of three: 100 octets reserve 300 + 5 * 3 = 315.
    // The writes below are unchecked, so a change that lengthens the output must enlarge this too.
    QByteArray sortie(n * 3 + (n * 3 / (LongueurLigneVisee - 1) + 1) * 3, Qt::Uninitialized);
    char* ecrit = sortie.data();
    const char* d = octets.data();
    qsizetype colonne = 0;
    qsizetype i = 0;
    while (i < n) {
        // Most characters are printable and copied in runs up to the line's last column but one.
        if (colonne > 0 || d[i] != '.') {
            // The run stops at column 75, which keeps the last column free for the "=" of a soft
            // break.
            const qsizetype fin = std::min(n, i + (LongueurLigneVisee - 1 - colonne));
            qsizetype j = i;
            while (j < fin && estLitteralQP(static_cast<unsigned char>(d[j])))
                ++j;
            std::memcpy(ecrit, d + i, static_cast<size_t>(j - i));
            ecrit += j - i;
            colonne += j - i;
            i = j;
            if (i == n)
                break;
        }
        const auto c = static_cast<unsigned char>(d[i]);
        // Only the pair is a hard break; a lone CR or LF falls through and is escaped as =0D or
        // =0A.
        if (c == '\r' && i + 1 < n && d[i + 1] == '\n') {
            *ecrit++ = '\r';
            *ecrit++ = '\n';
            i += 2;
            colonne = 0;
            continue;
        }
        const bool finDeLigne = i + 1 == n || (d[i + 1] == '\r' && i + 2 < n && d[i + 2] == '\n');
        // Mail relays may strip blanks at a line's end, so the last one before a break or the end
        // of the data is written =20 or =09.
        const bool blancFinal = (c == ' ' || c == '\t') && finDeLigne;
        // In SMTP a line holding just a dot ends the message, hence =2E at column 0.
        const bool point = c == '.' && colonne == 0;
        const bool litteral =
            !blancFinal && !point && c != '=' && ((c >= 33 && c <= 126) || c == ' ' || c == '\t');
        const qsizetype largeur = litteral ? 1 : 3;
        // A soft break takes one column; the last character of the line needs none.
        const qsizetype limite = finDeLigne ? LongueurLigneVisee : LongueurLigneVisee - 1;
        // The break comes before the character, so an escape is never cut: at column 74 an octet
        // needing three columns would reach 77, and it opens the next line instead.
        if (colonne + largeur > limite) {
            *ecrit++ = '=';
            *ecrit++ = '\r';
            *ecrit++ = '\n';
            colonne = 0;
            // "point" was worked out for the old column, so the dot has to be escaped here by
            // hand.
            if (c == '.') { // the dot now opens a line
                *ecrit++ = '=';
                *ecrit++ = '2';
                *ecrit++ = 'E';
                colonne = 3;
                ++i;
                continue;
            }
        }
        if (litteral) {
            *ecrit++ = static_cast<char>(c);
        } else {
            *ecrit++ = '=';
            *ecrit++ = Hexa[c >> 4];
            *ecrit++ = Hexa[c & 0x0F];
        }
        colonne += largeur;
        ++i;
    }
    // Cuts the buffer to what was written; the rest was never initialised.
    sortie.truncate(ecrit - sortie.constData());
    return sortie;
}

QByteArray EncoderBase64Lignes(QByteArrayView octets)
{
    const QByteArray base64 = octets.toByteArray().toBase64();
    QByteArray sortie;
    sortie.reserve(base64.size() + base64.size() / LongueurLigneVisee * 2 + 2);
    // 76 is a multiple of 4, so each full line holds whole base64 groups, 57 octets. Empty input
    // gives an empty result without a CRLF.
    for (qsizetype i = 0; i < base64.size(); i += LongueurLigneVisee) {
        sortie.append(QByteArrayView(base64).sliced(i, std::min(LongueurLigneVisee, base64.size() - i)));
        sortie.append("\r\n");
    }
    return sortie;
}

QString ChoisirCharset(QStringView texte, const QString& charset)
{
    const QString code = codeCharset(charset);
    bool complet = true;
    // The encoded bytes are thrown away; the call serves to learn through complet whether a
    // character would be lost.
    EncoderCharset(texte, code, &complet);
    return complet ? code : QStringLiteral("utf-8");
}

QByteArray EnteteNonStructure(QByteArrayView nom, QStringView valeur, const QString& charset)
{
    const QString texte = sansFinsDeLigne(valeur);
    QByteArray ligne = nom.toByteArray() + ": ";
    if (estAsciiImprimable(texte) && !texte.contains(QLatin1String("=?")) &&
        motLePlusLong(texte) <= LongueurMotMaxPlain) {
        // Text containing "=?" does not come here, since a reader could take it for an encoded
        // word and decode it.
        ligne.append(texte.toLatin1());
        return PlierLigneEntete(ligne);
    }
    // The first word shares its line with the header name: "Subject: " takes 9 columns and leaves
    // 67. Later words follow the blank of a folded line, hence 75.
    const QList<QByteArray> mots =
        motsEncodes(texte, charset, LongueurLigneVisee - ligne.size(), LongueurLigneVisee - 1);
    // Readers drop the blank between two neighbouring encoded words, so it serves as a folding
    // point without adding to the value.
    ligne.append(mots.join(' '));
    return PlierLigneEntete(ligne);
}

QByteArray EncoderAdresse(QStringView nom, QStringView email, const QString& charset, QString* erreur,
                          bool partieLocaleUtf8)
{
    const QString adresse = email.trimmed().toString();
    // Each refusal returns an empty array, and erreur may be null. On success erreur is left
    // untouched, so the result is what tells the two apart.
    auto refuser = [&](const QString& raison) {
        if (erreur)
            *erreur = QStringLiteral("The address \"%1\" cannot be used in a mail: %2.").arg(adresse, raison);
        return QByteArray();
    };
    const qsizetype arobase = adresse.lastIndexOf(u'@');
    // Covers a missing "@" (-1), nothing before it (0) and nothing after it.
    if (arobase <= 0 || arobase + 1 >= adresse.size())
        return refuser(QStringLiteral("it needs a name, \"@\" and a domain"));
    const QString local = adresse.left(arobase);
    const QString domaine = adresse.mid(arobase + 1);
    for (const QChar c : adresse) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || QStringView(u"<>()[],;:\\\"").contains(c))
            return refuser(QStringLiteral("it holds a blank, a control or a reserved character"));
    }
    const bool localAscii = estAsciiImprimable(local);
    if (!localAscii && !partieLocaleUtf8)
        return refuser(QStringLiteral("the part before \"@\" must be plain ASCII"));
    // Outside ASCII the limit counts octets of UTF-8.
    const QByteArray localOctets = localAscii ? local.toLatin1() : local.toUtf8();
    if (localOctets.size() > LongueurMaxPartieLocale)
        return refuser(QStringLiteral("the part before \"@\" is longer than %1 characters")
                           .arg(LongueurMaxPartieLocale));
    // Converted before the length checks because the limits apply to the written form: "bücher.de"
    // has 9 characters but becomes "xn--bcher-kva.de" with 16.
    const QByteArray domaineAce = domaineEnAce(domaine);
    if (domaineAce.isEmpty() || domaineAce.startsWith('.') || domaineAce.endsWith('.') ||
        domaineAce.contains(".."))
        return refuser(QStringLiteral("the domain is not valid"));
    if (domaineAce.size() > LongueurMaxDomaine)
        return refuser(QStringLiteral("the domain is longer than %1 characters").arg(LongueurMaxDomaine));
    const QByteArray specAdresse = localOctets + '@' + domaineAce;
    // Checked apart from the two parts: 64 + 1 + 255 would pass both limits and still exceed 254.
    if (specAdresse.size() > LongueurMaxAdresse)
        return refuser(QStringLiteral("it is longer than %1 characters").arg(LongueurMaxAdresse));

    const QString affiche = sansFinsDeLigne(nom).trimmed();
    // Without a display name the address goes out bare, with no angle brackets.
    if (affiche.isEmpty())
        return specAdresse;
    QByteArray phrase;
    // Readers decode even encoded words inside quoted strings: a name holding "=?" is encoded itself.
    // A name with a word too long for a header line is encoded too: encoded words fold.
    if (estAsciiImprimable(affiche) && !affiche.contains(QLatin1String("=?")) &&
        motLePlusLong(affiche) <= LongueurMotMaxNom) {
        // A dot is not an atom character, so a name such as "Info. Service" takes the quoted form.
        const bool atomes =
            std::all_of(affiche.begin(), affiche.end(), [](QChar c) { return c == u' ' || estAtext(c); });
        if (atomes) {
            phrase = affiche.toLatin1();
        } else {
            QString echappe = affiche;
            // Backslashes are doubled before the quotes are escaped; in the other order the
            // backslash added before each quote would be doubled too and the quote would end the
            // string.
            echappe.replace(u'\\', QLatin1String("\\\\"));
            echappe.replace(u'"', QLatin1String("\\\""));
            phrase = '"' + echappe.toLatin1() + '"';
        }
    } else {
        // Address headers are short ("Reply-To: " is the longest prefix we write).
        phrase = motsEncodes(affiche, charset, LongueurLigneVisee - 10, LongueurLigneVisee - 1).join(' ');
    }
    return phrase + " <" + specAdresse + '>';
}

QByteArray EnteteAdresse(QByteArrayView nom, const QByteArray& adresseEncodee)
{
    return PlierLigneEntete(nom.toByteArray() + ": " + adresseEncodee);
}

QByteArray ParametreNomFichier(QByteArrayView nom, QStringView valeur, const QString& charset)
{
    // The plain form below excludes quotes and backslashes, so its quoted value needs no escaping.
    const QString texte = sansFinsDeLigne(valeur);
    if (estAsciiImprimable(texte) && texte.size() <= 60 && !texte.contains(u'"') && !texte.contains(u'\\') &&
        !texte.contains(QLatin1String("=?")))
        return nom.toByteArray() + "=\"" + texte.toLatin1() + '"';

    const QString cs = ChoisirCharset(texte, charset);
    QByteArray encode;
    for (const char brut : EncoderCharset(texte, cs)) {
        const auto c = static_cast<unsigned char>(brut);
        if (estAttributeChar(c))
            encode.append(brut);
        else
            ajouterHexa(encode, '%', c);
    }
    // Each segment on a line of its own: " name*12*=" (and the charset on the first) then the value
    // and ";" within 76 characters.
    const QByteArray prefixeCharset = cs.toLatin1() + "''";
    // The length counts the leading blank and "*=": for "filename" in utf-8 that is 1 + 8 + 2 + 7
    // = 18, leaving 58 characters for the encoded value on one line.
    if (1 + nom.size() + 2 + prefixeCharset.size() + encode.size() <= LongueurLigneVisee)
        return nom.toByteArray() + "*=" + prefixeCharset + encode;
    QByteArray sortie;
    qsizetype position = 0;
    for (int numero = 0; position < encode.size(); ++numero) {
        // Adds up the blank, name, "*", number, "*=", charset on the first segment, and ";". For
        // "filename" in utf-8, segment 0 spends 21 and holds 55, segment 1 spends 14 and holds 62.
        const qsizetype entete = 1 + nom.size() + 1 + QByteArray::number(numero).size() + 2 +
                                 (numero == 0 ? prefixeCharset.size() : 0) + 1;
        const qsizetype tailleSegment = std::max<qsizetype>(LongueurLigneVisee - entete, 12);
        qsizetype n = std::min(tailleSegment, encode.size() - position);
        // Never cut a %XX escape in two, nor a UTF-8 character: readers decode each segment alone.
        if (position + n < encode.size()) {
            // Moves the cut back in front of a "%" that lies one or two places before it. A
            // segment that is cut starts at 12 characters or more, so it cannot become empty here.
            if (encode[position + n - 1] == '%')
                n -= 1;
            else if (n >= 2 && encode[position + n - 2] == '%')
                n -= 2;
            // True when a UTF-8 continuation octet (%80 to %BF) starts at i, recognised by its
            // first digit, 8 to B.
            auto suite = [&](qsizetype i) {
                return i + 2 < encode.size() && encode[i] == '%' &&
                       (encode[i + 1] == '8' || encode[i + 1] == '9' || encode[i + 1] == 'A' ||
                        encode[i + 1] == 'B');
            };
            // Moves back one escape at a time until the next segment opens on a first octet: a cut
            // before the %AC of %E2%82%AC goes back 6 characters. The n > 3 test keeps the segment
            // from becoming empty.
            while (n > 3 && cs == QLatin1String("utf-8") && suite(position + n))
                n -= 3;
        }
        if (numero > 0)
            sortie.append(";\r\n ");
        sortie.append(nom.toByteArray() + '*' + QByteArray::number(numero) + "*=");
        if (numero == 0)
            sortie.append(prefixeCharset);
        sortie.append(QByteArrayView(encode).sliced(position, n));
        position += n;
    }
    return sortie;
}

QByteArray PlierLigneEntete(QByteArrayView ligne)
{
    // Segments start at a blank that follows a non-blank: folding puts CRLF before such a blank.
    QList<QByteArrayView> segments;
    // Never right after the header's name: a line holding only "Name:" puzzles some readers.
    qsizetype debut = 0;
    // Starting past ": " keeps the name and the first word in one segment. Without a colon the
    // scan starts at 1, since it looks at the character before.
    const qsizetype deuxPoints = ligne.indexOf(QByteArrayView(": "));
    for (qsizetype i = deuxPoints < 0 ? 1 : deuxPoints + 2; i < ligne.size(); ++i) {
        if ((ligne[i] == ' ' || ligne[i] == '\t') && ligne[i - 1] != ' ' && ligne[i - 1] != '\t') {
            // The blank stays at the head of the next segment, so a folded line opens with it, as
            // a continuation must, and removing the CRLFs gives back the original line.
            segments.append(ligne.sliced(debut, i - debut));
            debut = i;
        }
    }
    segments.append(ligne.sliced(debut));

    QByteArray sortie;
    sortie.reserve(ligne.size() + segments.size() * 2);
    qsizetype longueurCourante = 0;
    for (const QByteArrayView segment : segments) {
        // Just the last segment can be all blanks; folding before it would leave a line with
        // nothing visible on it.
        const bool queBlancs =
            std::all_of(segment.begin(), segment.end(), [](char c) { return c == ' ' || c == '\t'; });
        // With 60 characters on the line, a segment of 16 stays and one of 17 folds. A segment
        // longer than 76 is not cut and overruns on its own line.
        if (longueurCourante > 0 && longueurCourante + segment.size() > LongueurLigneVisee && !queBlancs) {
            sortie.append("\r\n");
            longueurCourante = 0;
        }
        sortie.append(segment);
        longueurCourante += segment.size();
    }
    return sortie;
}
