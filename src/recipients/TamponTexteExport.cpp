/*
 * Builds the export's bytes in one growing buffer, in Windows-1252 until PasserEnUtf8 re-encodes
 * what is held. Each adding method asks Etendre for the worst-case room, writes through the raw
 * pointer, then calls Arreter to fix the real length. AjouterUtf8 tries a direct pass over the
 * bytes and falls back on a QString when that pass refuses them. A character lost in Windows-1252
 * sets m_perte, which stays set until the buffer is emptied, truncated or changed to UTF-8.
 */
#include "recipients/TamponTexteExport.h"

#include "core/Windows1252.h"

#include <QString>

#include <array>
#include <cstring>

namespace {

// The code page's byte of each character below U+0100, and its 27 characters above.
struct TableWindows1252
{
    // Indexed by character, the value being the byte to write.
    std::array<char, 256> bas{};
    std::array<std::pair<char16_t, char>, 32> haut{};
    int nbHaut = 0;

    TableWindows1252()
    {
        // From 0xA0 up, character and byte have the same number. The range 0x80 to 0x9F starts as
        // "?" because those characters are control codes, while the code page mostly puts other
        // characters on those bytes.
        for (int c = 0; c < 256; ++c)
            bas[c] = c < 0x80 || c >= 0xA0 ? static_cast<char>(c) : '?';
        for (int octet = 0x80; octet < 0xA0; ++octet) {
            const char16_t c = CaractereWindows1252(static_cast<uchar>(octet));
            // A byte that stands for a character below U+0100 goes into the direct table; the
            // others are searched. At most 32 bytes pass here, which is the size of `haut`.
            if (c < 0x100)
                bas[c] = static_cast<char>(octet);
            else
                haut[nbHaut++] = {c, static_cast<char>(octet)};
        }
    }

    char Octet(char32_t c) const
    {
        if (c < 0x100)
            return bas[c];
        for (int i = 0; i < nbHaut; ++i)
            if (haut[i].first == c)
                return haut[i].second;
        // Also the answer for a real "?", so a caller that looks for a loss must tell the two
        // apart.
        return '?';
    }
};

const TableWindows1252& Table()
{
    // Built once, at the first call; C++ makes this initialisation thread-safe.
    static const TableWindows1252 table;
    return table;
}

// Returns the position after the last byte written. The caller provides the room, up to four
// bytes, and a character that is not a surrogate, as neither is checked here. The euro sign U+20AC
// gives E2 82 AC.
char* EcrireUtf8(char* sortie, char32_t c)
{
    if (c < 0x80) {
        *sortie++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *sortie++ = static_cast<char>(0xC0 | (c >> 6));
        *sortie++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *sortie++ = static_cast<char>(0xE0 | (c >> 12));
        *sortie++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *sortie++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *sortie++ = static_cast<char>(0xF0 | (c >> 18));
        *sortie++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *sortie++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *sortie++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return sortie;
}

} // namespace

char* TamponTexteExport::Etendre(qsizetype maximum)
{
    // Doubling keeps the number of reallocations low: with 90 bytes written out of 100, asking for
    // 20 more gives 200. A resize may move the bytes, so a pointer from an earlier call must not
    // be used after this one.
    if (m_taille + maximum > m_octets.size())
        m_octets.resize(qMax(2 * m_octets.size(), m_taille + maximum));
    return m_octets.data() + m_taille;
}

void TamponTexteExport::Arreter(const char* fin)
{
    // `fin` must point into the current buffer. Given the start of a value, it drops that value.
    m_taille = fin - m_octets.constData();
}

void TamponTexteExport::Reserver(qsizetype taille)
{
    // Resizes instead of reserving, because Etendre measures the room by size(), not by capacity.
    if (taille > m_octets.size())
        m_octets.resize(taille);
}

void TamponTexteExport::FinirLigne()
{
    char* sortie = Etendre(2);
    *sortie++ = '\r';
    *sortie++ = '\n';
    Arreter(sortie);
}

void TamponTexteExport::ConvertirWindows1252EnUtf8(QByteArrayView octets, QByteArray& sortie)
{
    const qsizetype avant = sortie.size();
    // At most three bytes for one (the euro sign and the other characters above U+07FF).
    sortie.resize(avant + 3 * octets.size());
    char* fin = sortie.data() + avant;
    for (const char octet : octets) {
        // Through uchar, since a signed char would make the bytes from 0x80 up negative and pass
        // them as ASCII.
        const auto o = static_cast<uchar>(octet);
        if (o < 0x80)
            *fin++ = octet;
        else
            fin = EcrireUtf8(fin, CaractereWindows1252(o));
    }
    sortie.resize(fin - sortie.constData());
}

void TamponTexteExport::PasserEnUtf8(std::vector<qsizetype>* fins)
{
    // Cleared even when the text is already UTF-8. A "?" written for a lost character stays "?"
    // after the conversion, so the line that lost it has to be dropped and written again.
    m_perte = false;
    if (m_encodage == Encodage::Utf8)
        return;
    m_encodage = Encodage::Utf8;
    if (m_taille == 0)
        return;
    QByteArray utf8;
    utf8.reserve(m_taille + m_taille / 4 + 16);
    qsizetype debut = 0;
    // Converted from one offset to the next so that each offset finds its new place.
    if (fins) {
        // With two lines holding "é" and "€", each 6 bytes with quotes, ";" and CR LF, the offsets
        // 6 and 12 become 7 and 15. Descending offsets would give a negative length.
        for (qsizetype& fin : *fins) {
            ConvertirWindows1252EnUtf8(QByteArrayView(m_octets.constData() + debut, fin - debut), utf8);
            debut = fin;
            fin = utf8.size();
        }
    }
    // The bytes after the last offset, or the whole buffer when no offsets were given.
    ConvertirWindows1252EnUtf8(QByteArrayView(m_octets.constData() + debut, m_taille - debut), utf8);
    m_taille = utf8.size();
    if (m_octets.size() < m_taille)
        m_octets.resize(m_taille);
    std::memcpy(m_octets.data(), utf8.constData(), static_cast<size_t>(m_taille));
}

void TamponTexteExport::AjouterUtf8(QByteArrayView utf8)
{
    // The refused pass has added nothing, so the value is written once, from its start.
    if (!AjouterUtf8Valide(utf8))
        AjouterTexte(QString::fromUtf8(utf8));
}

bool TamponTexteExport::AjouterUtf8Valide(QByteArrayView utf8)
{
    const TableWindows1252& table = Table();
    // At most two bytes for one (a doubled quote), and the quotes and ";" around.
    char* const debut = Etendre(2 * utf8.size() + 3);
    char* sortie = debut;
    *sortie++ = '"';
    const auto* octets = reinterpret_cast<const uchar*>(utf8.data());
    const qsizetype taille = utf8.size();
    for (qsizetype i = 0; i < taille;) {
        const uchar octet = octets[i];
        if (octet < 0x80) {
            if (octet == '"')
                *sortie++ = '"';
            *sortie++ = static_cast<char>(octet);
            ++i;
            continue;
        }
        // Two to four bytes, the shortest form, no surrogate, at most U+10FFFF.
        const int longueur = octet >= 0xF0 ? 4 : octet >= 0xE0 ? 3 : octet >= 0xC0 ? 2 : 0;
        static constexpr char32_t Minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        // The length is tested before the following bytes are read, so a sequence cut at the end
        // of the value is refused without reading past it.
        bool valide = longueur > 0 && i + longueur <= taille;
        char32_t c = longueur == 4 ? octet & 0x07 : longueur == 3 ? octet & 0x0F : octet & 0x1F;
        for (int k = 1; valide && k < longueur; ++k) {
            valide = (octets[i + k] & 0xC0) == 0x80;
            c = (c << 6) | (octets[i + k] & 0x3F);
        }
        // The minimum refuses forms longer than needed: C0 AF decodes to 0x2F, which is below
        // 0x80.
        if (!valide || c < Minimum[longueur] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            // Back to the start of the value, opening quote included.
            Arreter(debut);
            return false;
        }
        if (m_encodage == Encodage::Utf8) {
            std::memcpy(sortie, octets + i, static_cast<size_t>(longueur));
            sortie += longueur;
        } else {
            const char octet1252 = table.Octet(c);
            // A real "?" took the ASCII branch above, so here "?" can only mean a loss.
            m_perte = m_perte || octet1252 == '?';
            *sortie++ = octet1252;
        }
        i += longueur;
    }
    *sortie++ = '"';
    *sortie++ = ';';
    Arreter(sortie);
    return true;
}

void TamponTexteExport::AjouterTexte(QStringView texte)
{
    if (m_encodage == Encodage::Utf8) {
        AjouterTexteUtf8(texte);
        return;
    }
    const TableWindows1252& table = Table();
    char* sortie = Etendre(2 * texte.size() + 3);
    *sortie++ = '"';
    for (qsizetype i = 0; i < texte.size(); ++i) {
        const char16_t c = texte[i].unicode();
        if (c == u'"')
            *sortie++ = '"';
        // The code page has nothing above U+FFFF, so a pair becomes a single "?". A lone surrogate
        // goes on to the table, which has no entry for it, and is a loss too.
        if (QChar::isHighSurrogate(c) && i + 1 < texte.size() && texte[i + 1].isLowSurrogate()) {
            *sortie++ = '?';
            m_perte = true;
            ++i;
            continue;
        }
        const char octet = table.Octet(c);
        m_perte = m_perte || (octet == '?' && c != u'?');
        *sortie++ = octet;
    }
    *sortie++ = '"';
    *sortie++ = ';';
    Arreter(sortie);
}

void TamponTexteExport::AjouterTexteUtf8(QStringView texte)
{
    // Three bytes at most for one UTF-16 unit, four for a pair.
    char* sortie = Etendre(3 * texte.size() + 3);
    *sortie++ = '"';
    for (qsizetype i = 0; i < texte.size(); ++i) {
        char32_t c = texte[i].unicode();
        if (c == u'"')
            *sortie++ = '"';
        if (QChar::isHighSurrogate(c) && i + 1 < texte.size() && texte[i + 1].isLowSurrogate()) {
            // A pair is joined into one character before encoding; a lone surrogate becomes
            // U+FFFD, as encoding it directly would give ill-formed UTF-8.
            c = QChar::surrogateToUcs4(texte[i].unicode(), texte[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c))
            c = QChar::ReplacementCharacter;
        sortie = EcrireUtf8(sortie, c);
    }
    *sortie++ = '"';
    *sortie++ = ';';
    Arreter(sortie);
}

void TamponTexteExport::AjouterLatin1Utf8(QByteArrayView octets)
{
    char* sortie = Etendre(2 * octets.size() + 3);
    *sortie++ = '"';
    for (const char octet : octets) {
        if (octet == '"')
            *sortie++ = '"';
        // Latin-1 bytes are their own character numbers, all below U+0800, hence two bytes at
        // most: E9 becomes C3 A9.
        sortie = EcrireUtf8(sortie, static_cast<uchar>(octet));
    }
    *sortie++ = '"';
    *sortie++ = ';';
    Arreter(sortie);
}

void TamponTexteExport::AjouterLatin1(QByteArrayView octets)
{
    if (m_encodage == Encodage::Utf8) {
        AjouterLatin1Utf8(octets);
        return;
    }
    const TableWindows1252& table = Table();
    char* sortie = Etendre(2 * octets.size() + 3);
    *sortie++ = '"';
    for (const char octet : octets) {
        if (octet == '"')
            *sortie++ = '"';
        // The direct table is enough for characters below U+0100. Byte 0x80 is the control
        // character U+0080 here, not the euro sign, so it is written "?" and counts as a loss.
        const char octet1252 = table.bas[static_cast<uchar>(octet)];
        m_perte = m_perte || (octet1252 == '?' && octet != '?');
        *sortie++ = octet1252;
    }
    *sortie++ = '"';
    *sortie++ = ';';
    Arreter(sortie);
}

void TamponTexteExport::AjouterAscii(QByteArrayView valeur)
{
    char* sortie = Etendre(valeur.size() + 3);
    *sortie++ = '"';
    // An empty view may hold a null pointer, which memcpy must not receive even for zero bytes.
    // ASCII is the same in both encodings, so the encoding is not looked at.
    if (!valeur.isEmpty())
        std::memcpy(sortie, valeur.data(), static_cast<size_t>(valeur.size()));
    sortie += valeur.size();
    *sortie++ = '"';
    *sortie++ = ';';
    Arreter(sortie);
}
