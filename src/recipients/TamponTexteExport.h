#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

// The bytes of the text export: each value between double quotes (inner quotes doubled) and
// followed by ";", in Windows-1252 ("?" for a character the code page cannot hold, one per
// character); lines end with CR LF. Values come as UTF-8, UTF-16, Latin-1 or ASCII bytes and go
// straight to the file's bytes, without a QString for the first and the last.
class TamponTexteExport
{
public:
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
    // Keeps the room: the next line reuses it.
    void Vider() { m_taille = 0; }
    void Reserver(qsizetype taille);

private:
    // Room for `maximum` bytes at the end, written through the pointer, then cut at their end.
    char* Etendre(qsizetype maximum);
    void Arreter(const char* fin);
    // False, with nothing added, at the first sequence that is not well-formed.
    bool AjouterUtf8Valide(QByteArrayView utf8);

    // Room, of which the first m_taille bytes are written: growing a QByteArray value by value
    // costs more than the values' encoding.
    QByteArray m_octets;
    qsizetype m_taille = 0;
};
