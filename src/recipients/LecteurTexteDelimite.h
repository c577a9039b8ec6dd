#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QList>
#include <QString>

#include <vector>

// A streaming reader of delimited text (RFC 4180): fields separated by one byte, double-quoted
// fields holding separators, quotes ("" inside) and line breaks, records ended by LF, CRLF or a
// lone CR (outside quotes).
// Works on bytes, so any ASCII-compatible charset passes through; the caller decodes the fields.
// Lines holding nothing are skipped. A NUL byte (a binary file) or a quote still open at the end
// of the file throws ErreurSourceImport naming the file and the line.
class LecteurTexteDelimite
{
public:
    static constexpr qint64 TailleBlocDefaut = 1 << 20;
    // The first read from the start: opening a file for its header costs no more (memory that a
    // process touches first is slow to come on some machines), and a reading to the end reaches
    // tailleBloc after a few reads.
    static constexpr qint64 PremiereLecture = 1 << 16;

    // tailleBloc: the most bytes read at a time (small ones let tests put block ends anywhere).
    LecteurTexteDelimite(const QString& chemin, char separateur, qint64 tailleBloc = TailleBlocDefaut);
    // Throws ErreurSourceImport when the file cannot be opened.
    void Ouvrir();
    // Back to the first byte after the byte-order mark.
    void Rembobiner();
    // The next record; false at the end of the file.
    bool Lire(QList<QByteArray>& champs);
    // The same without copying: the fields stay readable through Champ until the next call.
    bool LireEnregistrement();
    qsizetype NombreChamps() const { return static_cast<qsizetype>(m_fins.size()); }
    QByteArrayView Champ(qsizetype i) const
    {
        const qsizetype debut = i == 0 ? 0 : m_fins[i - 1];
        return QByteArrayView(m_octets.constData() + debut, m_fins[i] - debut);
    }
    // The line the last record read started on (1 for the first).
    qint64 LigneCourante() const { return m_ligneEnregistrement; }
    bool AvaitBomUtf8() const { return m_bomUtf8; }
    // The first bytes after the byte-order mark (for charset detection), without moving.
    QByteArray Debut(qint64 taille);
    const QString& Chemin() const { return m_chemin; }

private:
    bool Remplir();
    [[noreturn]] void Echouer(const QString& raison) const;

    QString m_chemin;
    char m_separateur;
    qint64 m_tailleBloc;
    qint64 m_tailleLecture;
    QFile m_fichier;
    QByteArray m_tampon;
    // The last record: its fields' bytes end to end, and where each ends.
    QByteArray m_octets;
    std::vector<qsizetype> m_fins;
    qsizetype m_pos = 0;
    qint64 m_debutDonnees = 0;
    qint64 m_ligne = 1;
    qint64 m_ligneEnregistrement = 0;
    bool m_bomUtf8 = false;
};
