#include "core/ConversionCharset.h"

#include "core/Encodages.h"
#include "core/Windows1252.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

constexpr int pageWindows1252 = 1252;

// glibc iconv names of the catalogue's other code pages.
const char* nomIconv(int pageCode)
{
    switch (pageCode) {
    case 20127:
        return "ASCII";
    case 1251:
        return "CP1251";
    case 1253:
        return "CP1253";
    case 1254:
        return "CP1254";
    case 1255:
        return "CP1255";
    case 1256:
        return "CP1256";
    case 28591:
        return "ISO-8859-1";
    case 28592:
        return "ISO-8859-2";
    case 28593:
        return "ISO-8859-3";
    case 28594:
        return "ISO-8859-4";
    case 28595:
        return "ISO-8859-5";
    case 28596:
        return "ISO-8859-6";
    case 28597:
        return "ISO-8859-7";
    case 28598:
        return "ISO-8859-8";
    // The OEM page of text files read for an import.
    case 850:
        return "CP850";
    default:
        return nullptr;
    }
}

constexpr const char* utf16Natif = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";

class Iconv
{
public:
    Iconv(const char* vers, const char* depuis) : cd(iconv_open(vers, depuis)) {}
    ~Iconv()
    {
        if (valide())
            iconv_close(cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool valide() const { return cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t cd;
};

QByteArray encoderIconv(QStringView texte, const char* nom, bool& complet)
{
    Iconv conv(nom, utf16Natif);
    if (!conv.valide()) {
        complet = false;
        return {};
    }
    QByteArray sortie;
    sortie.reserve(texte.size());
    char* entree = const_cast<char*>(reinterpret_cast<const char*>(texte.utf16()));
    size_t resteEntree = static_cast<size_t>(texte.size()) * 2;
    char tampon[4096];
    while (resteEntree > 0) {
        char* ecrit = tampon;
        size_t libre = sizeof tampon;
        const size_t r = iconv(conv.cd, &entree, &resteEntree, &ecrit, &libre);
        sortie.append(tampon, ecrit - tampon);
        if (r != static_cast<size_t>(-1) || errno == E2BIG)
            continue;
        // Not representable (or a lone surrogate): one "?" for the whole character.
        complet = false;
        sortie.append('?');
        size_t saut = 2;
        if (resteEntree >= 4) {
            const char16_t haut = qFromUnaligned<char16_t>(entree);
            const char16_t bas = qFromUnaligned<char16_t>(entree + 2);
            if (QChar::isHighSurrogate(haut) && QChar::isLowSurrogate(bas))
                saut = 4;
        }
        saut = std::min(saut, resteEntree);
        entree += saut;
        resteEntree -= saut;
    }
    char* ecrit = tampon;
    size_t libre = sizeof tampon;
    iconv(conv.cd, nullptr, nullptr, &ecrit, &libre);
    sortie.append(tampon, ecrit - tampon);
    return sortie;
}

QString decoderIconv(QByteArrayView octets, const char* nom, bool& complet)
{
    Iconv conv(utf16Natif, nom);
    if (!conv.valide()) {
        complet = false;
        return {};
    }
    QString sortie;
    sortie.reserve(octets.size());
    char* entree = const_cast<char*>(octets.data());
    size_t resteEntree = static_cast<size_t>(octets.size());
    char16_t tampon[2048];
    while (resteEntree > 0) {
        char* ecrit = reinterpret_cast<char*>(tampon);
        size_t libre = sizeof tampon;
        const size_t r = iconv(conv.cd, &entree, &resteEntree, &ecrit, &libre);
        sortie.append(reinterpret_cast<const QChar*>(tampon), (ecrit - reinterpret_cast<char*>(tampon)) / 2);
        if (r != static_cast<size_t>(-1) || errno == E2BIG)
            continue;
        complet = false;
        sortie.append(QChar::ReplacementCharacter);
        ++entree;
        --resteEntree;
    }
    // Some converters (CP1255) hold the last character back to compose it with a following accent.
    char* ecrit = reinterpret_cast<char*>(tampon);
    size_t libre = sizeof tampon;
    iconv(conv.cd, nullptr, nullptr, &ecrit, &libre);
    sortie.append(reinterpret_cast<const QChar*>(tampon), (ecrit - reinterpret_cast<char*>(tampon)) / 2);
    return sortie;
}

} // namespace

int ConvertirLatin1VersUtf8(const char* source, char* tampon, int taille)
{
    if (!source)
        return 0;
    const bool compter = !tampon || taille <= 0;
    int n = 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(source);
    for (; *s; ++s) {
        const int besoin = *s < 0x80 ? 1 : 2;
        if (compter) {
            n += besoin;
            continue;
        }
        if (n + besoin > taille)
            return n;
        if (besoin == 1) {
            tampon[n++] = static_cast<char>(*s);
        } else {
            tampon[n++] = static_cast<char>(0xC0 | (*s >> 6));
            tampon[n++] = static_cast<char>(0x80 | (*s & 0x3F));
        }
    }
    if (!compter && n < taille)
        tampon[n] = '\0';
    return n;
}

bool EstPageCodeConnue(int pageCode)
{
    return pageCode == Encodages::PageCodeUtf8 || pageCode == pageWindows1252 || nomIconv(pageCode);
}

QByteArray EncoderPageCode(QStringView texte, int pageCode, bool* complet)
{
    bool exact = true;
    QByteArray octets;
    if (pageCode == Encodages::PageCodeUtf8) {
        QStringEncoder encodeur(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        octets = encodeur.encode(texte);
        exact = !encodeur.hasError();
    } else if (pageCode == pageWindows1252) {
        octets = EncoderWindows1252(texte, &exact);
    } else if (const char* nom = nomIconv(pageCode)) {
        octets = encoderIconv(texte, nom, exact);
    } else {
        exact = false;
    }
    if (complet)
        *complet = exact;
    return octets;
}

QString DecoderPageCode(QByteArrayView octets, int pageCode, bool* complet)
{
    bool exact = true;
    QString texte;
    if (pageCode == Encodages::PageCodeUtf8) {
        // An initial byte-order mark is kept as a character: the caller decides what it means.
        // Stateless, so that a sequence cut at the end counts as an error instead of being held back.
        QStringDecoder decodeur(QStringDecoder::Utf8,
                                QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
        texte = decodeur.decode(octets);
        exact = !decodeur.hasError();
    } else if (pageCode == pageWindows1252) {
        texte = DecoderWindows1252(octets);
    } else if (const char* nom = nomIconv(pageCode)) {
        texte = decoderIconv(octets, nom, exact);
    } else {
        exact = false;
    }
    if (complet)
        *complet = exact;
    return texte;
}

QByteArray EncoderCharset(QStringView texte, const QString& codeCharset, bool* complet)
{
    return EncoderPageCode(texte, Encodages().DonnerPageCode(codeCharset), complet);
}

QString DecoderCharset(QByteArrayView octets, const QString& codeCharset, bool* complet)
{
    return DecoderPageCode(octets, Encodages().DonnerPageCode(codeCharset), complet);
}
