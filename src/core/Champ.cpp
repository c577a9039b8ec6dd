/*
 * Keeps a name with its value; the constructor stores "0" unchanged, unlike ModifierValeur().
 */
#include "core/Champ.h"

Champ::Champ(const QString& nom, const QString& valeur) : m_nom(nom), m_valeur(valeur) {}

void Champ::ModifierValeur(const QString& valeur)
{
    if (valeur == QLatin1String("0"))
        m_valeur.clear();
    else
        m_valeur = valeur;
}
