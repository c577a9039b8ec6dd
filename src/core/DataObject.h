#pragma once

#include "core/Champ.h"

#include <QString>

#include <memory>
#include <vector>

class SourceLigne;

// A row as an ordered list of owned name and value pairs. Names are compared exactly; with a
// name given twice, the first pair wins. Pointers handed out stay valid until the next load
// or the row's destruction.
class DataObject
{
public:
    DataObject();
    virtual ~DataObject();
    DataObject(const DataObject&) = delete;
    DataObject& operator=(const DataObject&) = delete;

    int CompterChamps() const;
    // Replaces the pairs by one per field of the source's current row, in field order; every
    // value is empty when the source is at its end. The source's position is left alone.
    void ChargerDepuisDataSet(const SourceLigne& source);
    // Appends a pair and returns it.
    Champ* AjouterChamp(const QString& nom, const QString& valeur);
    Champ* ChercherChamp(const QString& nom) const;
    // Null when the index is negative or not below the count.
    Champ* ObtenirChamp(int indice) const;
    // Empty when no pair has that name.
    QString ObtenirValeur(const QString& nom) const;

private:
    std::vector<std::unique_ptr<Champ>> m_champs;
};
