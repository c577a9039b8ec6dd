#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <vector>

// The bytes of the text export: each value between double quotes (inner quotes doubled) and
// followed by ";", in Windows-1252 or UTF-8; lines end with CR LF. Values come as UTF-8, UTF-16,
// Latin-1 or ASCII bytes and go straight to the file's bytes, without a QString for the first and
// the last. In Windows-1252 a character the code page cannot hold is written "?" and Perte() tells
// it: the writer then goes over to UTF-8 and writes the line again.
class TamponTexteExport
{
public:
    enum class Encodage
    {
        Windows1252,
        Utf8
    };

    // UTF-8 text; a value that is not well-formed UTF-8 reads as QString::fromUtf8 reads it.
    void AjouterUtf8(QByteArrayView utf8);
    void AjouterTexte(QStringView texte);
    // Bytes read as Latin-1 (binary columns).
    void AjouterLatin1(QByteArrayView octets);
    // A value that needs no encoding nor quote doubling (numbers, "Yes"/"No", dates).
    void AjouterAscii(QByteArrayView valeur);
    void FinirLigne();

    QByteArrayView Octets() const { return QByteArrayView(m_octets.constData(), m_taille); }
    qsizetype Taille() const { return m_taille; }
    // Keeps the room and the encoding: the next line reuses them.
    void Vider()
    {
        m_taille = 0;
        m_perte = false;
    }
    // Drops the bytes past `taille` (a line's end); the loss flag goes with them.
    void Tronquer(qsizetype taille)
    {
        m_taille = taille;
        m_perte = false;
    }
    void Reserver(qsizetype taille);

    Encodage EncodageTexte() const { return m_encodage; }
    // True when a character was written "?" since the last Vider/Tronquer (Windows-1252 only).
    bool Perte() const { return m_perte; }
    // UTF-8 from here on; the bytes held, all of the code page, are re-encoded, and the offsets
    // into them in `fins` (ascending) follow them.
    void PasserEnUtf8(std::vector<qsizetype>* fins = nullptr);

    // Windows-1252 bytes appended to `sortie` as UTF-8.
    static void ConvertirWindows1252EnUtf8(QByteArrayView octets, QByteArray& sortie);
    static constexpr QByteArrayView MarqueUtf8{"\xEF\xBB\xBF", 3};

private:
    // Room for `maximum` bytes at the end, written through the pointer, then cut at their end.
    char* Etendre(qsizetype maximum);
    void Arreter(const char* fin);
    // False, with nothing added, at the first sequence that is not well-formed.
    bool AjouterUtf8Valide(QByteArrayView utf8);
    void AjouterTexteUtf8(QStringView texte);
    void AjouterLatin1Utf8(QByteArrayView octets);

    // Room, of which the first m_taille bytes are written: growing a QByteArray value by value
    // costs more than the values' encoding.
    QByteArray m_octets;
    qsizetype m_taille = 0;
    Encodage m_encodage = Encodage::Windows1252;
    bool m_perte = false;
};
