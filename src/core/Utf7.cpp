/*
 * Converts between UTF-16 text and UTF-7 by packing units into a small bit buffer. Encoding adds
 * 16 bits per unit and takes them out 6 at a time; decoding adds 6 and takes out 16. A flag tells
 * whether a base64 run is open, and both directions clear the buffer when one closes. The fitting
 * count is found by encoding ever closer beginnings of the text, cut between characters by
 * FinCaracteres().
 */
#include "core/Utf7.h"

#include "core/SuperString.h"

#include <cstdint>

namespace {

constexpr char base64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valeurBase64(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// "+" is in neither set because it opens a run; "\" and "~" are in neither, so they are encoded in
// both modes.
bool estDirect(char16_t c, bool optionnels)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    if (QStringView(u"'(),-./:? \t\r\n").contains(QChar(c)))
        return true;
    return optionnels && QStringView(u"!\"#$%&*;<=>@[]^_`{|}").contains(QChar(c));
}

} // namespace

QByteArray EncoderUtf7(QStringView texte, bool optionnelsDirects)
{
    QByteArray sortie;
    sortie.reserve(texte.size());
    bool enBase64 = false;
    std::uint32_t bits = 0;
    int nbBits = 0;
    auto fermer = [&](char16_t suivant) {
        // Leftover bits are padded with zeros on the right: for U+00E9, "A" and "O" leave 1001,
        // padded to 100100, which gives "k", so the run is "+AOk-" at the end of the text.
        if (nbBits > 0)
            sortie.append(base64[(bits << (6 - nbBits)) & 0x3F]);
        bits = 0;
        nbBits = 0;
        enBase64 = false;
        // The "-" may be left out only before a character that cannot be read as base64.
        if (suivant == 0 || suivant == u'-' ||
            (suivant < 0x80 && valeurBase64(static_cast<char>(suivant)) >= 0))
            sortie.append('-');
    };
    for (const QChar qc : texte) {
        const char16_t c = qc.unicode();
        if (c == u'+' || estDirect(c, optionnelsDirects)) {
            if (enBase64)
                fermer(c);
            if (c == u'+')
                sortie.append("+-");
            else
                sortie.append(static_cast<char>(c));
            continue;
        }
        if (!enBase64) {
            sortie.append('+');
            enBase64 = true;
        }
        // At most 4 bits wait here, so the buffer never holds more than 20.
        bits = (bits << 16) | c;
        nbBits += 16;
        while (nbBits >= 6) {
            nbBits -= 6;
            sortie.append(base64[(bits >> nbBits) & 0x3F]);
        }
        bits &= (1u << nbBits) - 1;
    }
    if (enBase64)
        fermer(0);
    return sortie;
}

QString DecoderUtf7(QByteArrayView octets, bool* valide)
{
    QString sortie;
    sortie.reserve(octets.size());
    bool correct = true;
    bool enBase64 = false;
    bool runVide = true;
    std::uint32_t bits = 0;
    int nbBits = 0;
    auto finRun = [&]() {
        // At most 5 padding bits may remain, all zero: "+AOk-" leaves 00 and is valid, "+AOl-"
        // leaves 01 and is not.
        if (nbBits >= 6 || (bits & ((1u << nbBits) - 1)) != 0)
            correct = false;
        bits = 0;
        nbBits = 0;
        enBase64 = false;
    };
    auto direct = [&](char c) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            correct = false;
            sortie.append(QChar::ReplacementCharacter);
        } else {
            sortie.append(QLatin1Char(c));
        }
    };
    for (qsizetype i = 0; i < octets.size(); ++i) {
        const char c = octets[i];
        if (!enBase64) {
            if (c != '+') {
                direct(c);
            } else if (i + 1 < octets.size() && octets[i + 1] == '-') {
                sortie.append(u'+');
                ++i;
            } else {
                enBase64 = true;
                runVide = true;
            }
            continue;
        }
        const int v = valeurBase64(c);
        if (v >= 0) {
            runVide = false;
            bits = (bits << 6) | static_cast<std::uint32_t>(v);
            nbBits += 6;
            if (nbBits >= 16) {
                nbBits -= 16;
                sortie.append(QChar(static_cast<char16_t>(bits >> nbBits)));
                bits &= (1u << nbBits) - 1;
            }
            continue;
        }
        // An empty run is malformed, and its "+" leaves nothing in the text.
        if (runVide)
            correct = false;
        finRun();
        // A "-" that closes a run is consumed; another character closes it too but belongs to the
        // text.
        if (c != '-')
            direct(c);
    }
    if (enBase64) {
        if (runVide)
            correct = false;
        finRun();
    }
    if (valide)
        *valide = correct;
    return sortie;
}

qsizetype CaracteresTenantEnUtf7(QStringView texte, qsizetype taille)
{
    const qsizetype total = NombreCaracteres(texte);
    if (EncoderUtf7(texte).size() <= taille)
        return total;
    // A longer beginning never encodes shorter: the largest count that fits is searched.
    qsizetype bas = 0;
    qsizetype haut = total - 1;
    while (bas < haut) {
        // Rounded up so that bas = milieu makes progress: with bas 3 and haut 4, rounding down
        // would test 3 forever.
        const qsizetype milieu = (bas + haut + 1) / 2;
        if (EncoderUtf7(texte.left(FinCaracteres(texte, milieu))).size() <= taille)
            bas = milieu;
        else
            haut = milieu - 1;
    }
    return bas;
}
