#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

// A text searched for the characters of a pattern in order, with characters of a skip set allowed
// between them (so that "charset =" matches "charset=" when blanks may be skipped).
// Positions are 1-based; -1 means "not found".
class WideSuperString
{
public:
    explicit WideSuperString(const QString& texte);

    int DonnerLongueur() const { return static_cast<int>(Texte.size()); }
    // Character 0 outside 1 to the length.
    QChar DonnerCaractere(int position) const;

    // Position of the first pattern character of the first match between debut and fin inclusive
    // (fin -1: the end of the text). Characters are compared exactly.
    int TrouverMotif(QStringView motif, QStringView sauts, int debut, int fin = -1) const;
    // Position just after the last pattern character of that match.
    int TrouverFinMotif(QStringView motif, QStringView sauts, int debut, int fin = -1) const;

    const QString& DonnerTexte() const { return Texte; }

private:
    // Fills the first and last matched positions; false when there is no match.
    bool chercher(QStringView motif, QStringView sauts, int debut, int fin, int& premier, int& dernier) const;

    QString Texte;
};
