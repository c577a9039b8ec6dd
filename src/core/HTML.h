#pragma once

#include "core/WideSuperString.h"

#include <QString>
#include <QStringView>

// A small scanner over an HTML text: finds link attributes and meta attribute values without
// parsing the document. Searches run on a lower-cased copy (so patterns must be lower case) whose
// positions are those of the text itself; values are read from the text unchanged.
// Positions are 1-based; -1 means "not found".
class HTML
{
public:
    explicit HTML(const QString& texte);

    int DonnerLongueur() const { return Texte.DonnerLongueur(); }
    // Next occurrence of the pattern from the start position to the end of the text.
    int Chercher(QStringView motif, QStringView sauts, int debut) const;
    // Position of the first letter of the attribute ("href") inside the next "a" or "area"
    // element; an "a" element runs to its "</a>", so its content is searched too.
    int ChercherAttributLien(QStringView attribut, int debut) const;
    // Value of the attribute in the first meta element that has it, up to a double quote or the
    // end of the tag, without CR/LF and trimmed; empty when none has it.
    QString LireAttributMeta(QStringView attribut, int debut) const;

private:
    // The last search of one pattern, so that searches from starts that only move on stay linear.
    struct Recherche
    {
        int debut = 0;
        int trouve = -1;
    };
    int chercherDepuis(QStringView motif, int debut, Recherche& derniere) const;

    mutable Recherche m_finA;
    mutable Recherche m_finArea;
    WideSuperString Texte;
    WideSuperString Minuscules;
};
