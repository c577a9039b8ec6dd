#pragma once

#include "database/ChampTable.h"
#include "database/DescTableSQL.h"

#include <QList>

class InitialisationApplication;

// Shared with the in-use counters, which lock through this table's row.
inline constexpr char NomTableParamsGenerauxAppli[] = "ParamsGenerauxAppli";

struct TableCatalogue
{
    DescTableSQL description;
    QList<ChampTable> champs;
};

// The fixed tables of the shared database, in the order the upgrade walks them. This is the
// storage format the sending client shares: names, sizes, types and keys must not drift.
class CatalogueTables
{
public:
    CatalogueTables();

    const QList<TableCatalogue>& tables() const { return m_tables; }
    // Null when the catalogue has no table of that name (compared without case).
    const TableCatalogue* table(const QString& nomTable) const;
    // The declared length of a text column; 0 when the catalogue has no such text column.
    int longueurTexte(const QString& nomTable, const QString& colonne) const;

private:
    QList<TableCatalogue> m_tables;
};

// Built once at start-up, read-only afterwards; destroyed at the end of the program.
inline constexpr int PrioriteCatalogueTables = 32;
// Registers the build and destruction as the start-up step "CatalogueTables", after the other
// shared objects (priority 32).
bool EnregistrerCatalogueTables(InitialisationApplication& initialisation);
void InitialiserCatalogueTables();
void DetruireCatalogueTables();
// The catalogue, built on first use when start-up has not built it yet (tests, the client).
const CatalogueTables& catalogueTables();
