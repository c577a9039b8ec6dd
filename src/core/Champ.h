#pragma once

#include <QString>

// One name and value pair of a row detached from its dataset.
class Champ
{
public:
    Champ(const QString& nom, const QString& valeur);

    const QString& Nom() const { return m_nom; }
    const QString& Valeur() const { return m_valeur; }
    // "0" is stored as an empty value: a zero in a test-recipient field means "not filled".
    void ModifierValeur(const QString& valeur);

private:
    QString m_nom;
    QString m_valeur;
};
