/*
 * Splits a delimited file into records by scanning a sliding byte buffer. Ouvrir must come first,
 * as it finds where the data begins; LireEnregistrement then consumes bytes at m_pos and calls
 * Remplir whenever the buffer runs out, even in the middle of a field. Field bytes are gathered in
 * m_octets with their ends in m_fins, which Champ and Lire read back. Rembobiner resets this
 * position state for another pass.
 */
#include "recipients/LecteurTexteDelimite.h"

#include "recipients/SourceImport.h"

#include <QDir>

#include <algorithm>

// A block size of at least 1 guarantees that Remplir asks for a byte, so zero bytes read cannot
// come from an empty request.
LecteurTexteDelimite::LecteurTexteDelimite(const QString& chemin, char separateur, qint64 tailleBloc)
    : m_chemin(chemin), m_separateur(separateur), m_tailleBloc(std::max<qint64>(tailleBloc, 1)),
      m_tailleLecture(std::min(PremiereLecture, m_tailleBloc)), m_fichier(chemin)
{
}

// Reports the line the scan has reached, which for an unclosed quote is near the end of the file
// and not where the value began.
void LecteurTexteDelimite::Echouer(const QString& raison) const
{
    throw ErreurSourceImport(QStringLiteral("The file \"%1\" is damaged: %2 (line %3).")
                                 .arg(QDir::toNativeSeparators(m_chemin), raison)
                                 .arg(m_ligne));
}

void LecteurTexteDelimite::Ouvrir()
{
    if (!m_fichier.open(QIODevice::ReadOnly))
        throw ErreurSourceImport(
            QStringLiteral("The file \"%1\" cannot be read: %2.").arg(m_chemin, m_fichier.errorString()));
    const QByteArray bom = m_fichier.peek(3);
    m_bomUtf8 = bom == QByteArray("\xEF\xBB\xBF", 3);
    // Without this check, ordinary UTF-16 text would fail later as binary data, because its ASCII
    // characters contain NUL bytes.
    if (bom.startsWith("\xFF\xFE") || bom.startsWith("\xFE\xFF"))
        throw ErreurSourceImport(
            QStringLiteral(
                "The file \"%1\" is written in UTF-16, which the import does not read: save it as UTF-8.")
                .arg(m_chemin));
    m_debutDonnees = m_bomUtf8 ? 3 : 0;
    Rembobiner();
}

void LecteurTexteDelimite::Rembobiner()
{
    // Buffered bytes must be dropped along with the seek, or the next record would still come from
    // the old position.
    m_fichier.seek(m_debutDonnees);
    m_tampon.clear();
    m_tailleLecture = std::min(PremiereLecture, m_tailleBloc);
    m_pos = 0;
    m_ligne = 1;
    m_ligneEnregistrement = 0;
}

QByteArray LecteurTexteDelimite::Debut(qint64 taille)
{
    // The file position is usually ahead of m_pos because of buffering. Restoring it lets the next
    // Remplir carry on where the last one stopped.
    const qint64 position = m_fichier.pos();
    m_fichier.seek(m_debutDonnees);
    const QByteArray octets = m_fichier.read(taille);
    m_fichier.seek(position);
    return octets;
}

bool LecteurTexteDelimite::Remplir()
{
    m_tampon.remove(0, m_pos);
    m_pos = 0;
    // Straight into the kept buffer, no more than the rest of the file (and one byte to see its
    // end, or that it grew): a small file takes a small buffer.
    const qsizetype garde = m_tampon.size();
    const qint64 reste = std::max<qint64>(m_fichier.size() - m_fichier.pos(), 0);
    // A 100-byte file without a byte-order mark asks for 101 bytes and gets 100; the next call
    // asks for 1, gets none and returns false.
    const qint64 demande = std::min(m_tailleLecture, reste + 1);
    // With the default block size, reads grow from 64 KiB through 128, 256 and 512 KiB to 1 MiB at
    // the fifth.
    m_tailleLecture = std::min(m_tailleLecture * 2, m_tailleBloc);
    m_tampon.resize(garde + demande);
    const qint64 lus = std::max<qint64>(m_fichier.read(m_tampon.data() + garde, demande), 0);
    m_tampon.resize(garde + lus);
    return lus > 0;
}

bool LecteurTexteDelimite::Lire(QList<QByteArray>& champs)
{
    champs.clear();
    if (!LireEnregistrement())
        return false;
    for (qsizetype i = 0; i < NombreChamps(); ++i)
        champs.append(Champ(i).toByteArray());
    return true;
}

// For the line a,"b""c", the bytes gathered are ab"c and the ends are 1, 4, 4: three fields, the
// last one empty.
bool LecteurTexteDelimite::LireEnregistrement()
{
    for (;;) {
        // Kept allocated from one record to the next.
        m_octets.resize(0);
        m_fins.clear();
        qsizetype debutChamp = 0;
        bool entreGuillemets = false;
        // Stays set after the closing quote, so that "" is told apart from an empty field and a
        // later quote in the same field does not open a new quoted part.
        bool champCite = false;
        bool donnees = false;
        m_ligneEnregistrement = m_ligne;
        for (;;) {
            if (m_pos >= m_tampon.size() && !Remplir()) {
                if (entreGuillemets)
                    Echouer(QStringLiteral("a quoted value is not closed at the end of the file"));
                // Nothing read since the last record means the true end; otherwise the last line
                // merely lacks a line break and still counts as a record.
                if (!donnees)
                    return false;
                m_fins.push_back(m_octets.size());
                return true;
            }
            // Taken again on each pass, since Remplir can move the buffer and resets m_pos.
            const char* octets = m_tampon.constData();
            const qsizetype fin = m_tampon.size();
            const char c = octets[m_pos++];
            if (c == '\0')
                Echouer(QStringLiteral("it holds binary data"));
            donnees = true;
            if (entreGuillemets) {
                if (c == '"') {
                    // The quote may be the last byte of a block, and only the next byte tells a
                    // doubled quote from a closing one. At the end of the file it closes the
                    // value.
                    if (m_pos >= fin && !Remplir()) {
                        entreGuillemets = false;
                        continue;
                    }
                    if (m_tampon.at(m_pos) == '"') {
                        m_octets.append('"');
                        ++m_pos;
                    } else {
                        entreGuillemets = false;
                    }
                    continue;
                }
                if (c == '\n')
                    ++m_ligne;
                // Quoted run: up to the next quote, or line break (counted) or NUL (refused).
                qsizetype j = m_pos;
                while (j < fin && octets[j] != '"' && octets[j] != '\n' && octets[j] != '\0')
                    ++j;
                m_octets.append(c);
                m_octets.append(octets + m_pos, j - m_pos);
                m_pos = j;
                continue;
            }
            if (c == m_separateur) {
                m_fins.push_back(m_octets.size());
                debutChamp = m_octets.size();
                champCite = false;
            } else if (c == '"' && m_octets.size() == debutChamp && !champCite) {
                // A quote opens a quoted value only as the first byte of a field; in 5" pipe it is
                // kept as text.
                entreGuillemets = true;
                champCite = true;
            } else if (c == '\n' || c == '\r') {
                // LF, CR LF, or a lone CR (old Mac files) ends the record.
                if (c == '\r' && (m_pos < m_tampon.size() || Remplir()) && m_tampon.at(m_pos) == '\n')
                    ++m_pos;
                // A CR LF pair has been consumed whole by now, even when split between two blocks,
                // so it counts as one line.
                ++m_ligne;
                break;
            } else {
                // Unquoted run: copy up to the next byte that means something.
                qsizetype j = m_pos;
                while (j < fin) {
                    const char d = octets[j];
                    if (d == m_separateur || d == '\n' || d == '\r' || d == '\0')
                        break;
                    ++j;
                }
                m_octets.append(c);
                m_octets.append(octets + m_pos, j - m_pos);
                m_pos = j;
            }
        }
        m_fins.push_back(m_octets.size());
        // A line holding only "" is kept as a record with one empty field.
        if (m_fins.size() == 1 && m_octets.isEmpty() && !champCite)
            continue; // an empty line
        return true;
    }
}
