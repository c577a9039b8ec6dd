/*
 * Converts between bytes and UTF-16 with a 256-entry table built at compile time. Decoding indexes
 * the table by byte, while encoding tests the ranges where code and byte are equal, then searches
 * the 32 special entries.
 */
#include "core/Windows1252.h"

#include <array>

namespace {

// 0x80 to 0x9F are the only bytes that differ from ISO 8859-1.
constexpr std::array<char16_t, 32> plageC1 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr std::array<char16_t, 256> construireTable()
{
    std::array<char16_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<char16_t>(i);
    for (int i = 0; i < 32; ++i)
        table[0x80 + i] = plageC1[i];
    return table;
}

constexpr std::array<char16_t, 256> table = construireTable();

// -1 when the character has no byte in the code page.
int octetDe(char16_t c)
{
    // U+0080 to U+009F go on to the search, which finds just the five controls kept in plageC1:
    // U+0081 gives 0x81, but U+0080 gives -1, its byte being taken by U+20AC.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i) {
        if (plageC1[i] == c)
            return 0x80 + i;
    }
    return -1;
}

} // namespace

char16_t CaractereWindows1252(uchar octet)
{
    return table[octet];
}

QString DecoderWindows1252(QByteArrayView octets)
{
    QString texte(octets.size(), Qt::Uninitialized);
    QChar* sortie = texte.data();
    // Fills every element left uninitialized above. Without the cast to uchar, a byte such as 0x80
    // would be a negative index where char is signed.
    for (qsizetype i = 0; i < octets.size(); ++i)
        sortie[i] = QChar(table[static_cast<uchar>(octets[i])]);
    return texte;
}

QByteArray EncoderWindows1252(QStringView texte, bool* complet)
{
    QByteArray octets;
    octets.reserve(texte.size());
    bool toutEcrit = true;
    for (qsizetype i = 0; i < texte.size(); ++i) {
        const char16_t c = texte[i].unicode();
        const int octet = octetDe(c);
        if (octet >= 0) {
            octets.append(static_cast<char>(octet));
            continue;
        }
        toutEcrit = false;
        octets.append('?');
        // Steps over the low half, so that a pair gives a single "?"; a lone surrogate also gives
        // one.
        if (QChar::isHighSurrogate(c) && i + 1 < texte.size() && texte[i + 1].isLowSurrogate())
            ++i;
    }
    if (complet)
        *complet = toutEcrit;
    return octets;
}
