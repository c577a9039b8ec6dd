#pragma once

#include <QStringView>

// Finds the merge tags of a text: a "[" and the first "]" after it. Positions asked for must not
// decrease, so that a whole scan stays linear however many "[" the text holds.
class ChercheurBalises
{
public:
    // A tag whose name is longer than this is no tag: no field name comes near it, and bounding it
    // keeps the listing of a hostile body linear.
    static constexpr qsizetype LongueurMaxNom = 1000;

    explicit ChercheurBalises(QStringView texte) : m_texte(texte) {}

    // For a "[" at 0-based position debut: the position of the "]" that closes its tag, or -1 when it
    // starts none.
    qsizetype Fermeture(qsizetype debut);
    // True when no "]" stands at or after the position: no later "[" can start a tag.
    bool AucuneFermetureApres(qsizetype position);
    // True when another "[" stands strictly between debut and fin.
    bool CrochetInterieur(qsizetype debut, qsizetype fin);

private:
    qsizetype prochaineFermeture(qsizetype position);

    QStringView m_texte;
    qsizetype m_fermeture = -2; // last "]" found; -1: none left; -2: not searched yet
    qsizetype m_ouverture = -2; // last "[" found after a position; same conventions
};
