#pragma once

#include <QString>

class QSqlField;

// Data type in which a column reads back through a dataset; the schema upgrade compares a
// table's existing columns against it.
enum class TypeDonneeChamp
{
    Inconnu,
    Chaine,
    Entier,
    PetitEntier,
    Reel,
    BCD,
    Horodatage,
    Heure,
    Booleen,
    Memo,
};

// One column of a table, independent of the database kind; writes its own DDL for a kind code
// (0 Access, 1 dBase, 3 Excel, 5 FoxPro, 6 MySQL, 11 SQL Server, 14 SQLite).
class ChampTable
{
public:
    enum CodeType
    {
        Texte = 0,
        Entier = 1,
        PetitEntier = 2,
        Reel = 3,
        Decimal = 4,
        Decimal2 = 5,
        Date = 6,
        Heure = 7,
        DateHeure = 8,
        Booleen = 9,
        AutoIncrement = 10,
        Memo = 11,
    };

    ChampTable() = default;
    ChampTable(const QString& nom, int codeType, int taille = 0, int decimales = 0, int obligatoire = 0);
    // Built from a dataset field (export and import of lists); a data type outside the known ones
    // gives a memo column so that no value is lost.
    explicit ChampTable(const QSqlField& champ);

    TypeDonneeChamp ObtenirTypeChamp(int sgbd) const;
    // May change the column itself: a FoxPro text over 254 characters becomes a memo, a dBase
    // date-time a text of 22 characters.
    QString ObtenirNomType(int sgbd);
    QString ObtenirClauseDefaut(int sgbd) const;
    // Without the default clause when asked (SQL Server rejects it in ALTER COLUMN).
    QString ConstruireDefinitionColonne(int sgbd, bool avecClauseDefaut = true);

    QString nom;
    int taille = 0;
    int decimales = 0;
    int obligatoire = 0;
    int codeType = Entier;
};
