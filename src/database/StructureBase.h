#pragma once

#include "database/ChampTable.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class SGBD;

// What the database says about its own tables, read per kind from its catalogue (SQLite pragmas,
// MariaDB information_schema, SQL Server catalog views) rather than from a driver's guess.

struct ColonneExistante
{
    QString nom;
    TypeDonneeChamp type = TypeDonneeChamp::Inconnu;
    // Declared length of a text column; 0 for the other types.
    int taille = 0;
};

// The columns of a table in their order; throws ErreurBaseDeDonnees when the catalogue cannot be
// read (and on kinds without one here).
QList<ColonneExistante> LireColonnesTable(SGBD& sgbd, const QSqlDatabase& connexion, const QString& table);
// The names of a table's indexes, each once (the primary key's included where it has a name).
QStringList LireIndexTable(SGBD& sgbd, const QSqlDatabase& connexion, const QString& table);
// The user tables of the database (system tables left out).
QStringList ListerTablesUtilisateur(SGBD& sgbd, const QSqlDatabase& connexion);

// Data type and text length of a declared SQL type ("VARCHAR(50)", "tinyint(1)", "bit"...).
TypeDonneeChamp TypeDonneeDepuisTypeSQL(const QString& typeDeclare, int* taille = nullptr);
// The same from SQL Server's catalog views: a type name and its max_length in bytes.
TypeDonneeChamp TypeDonneeDepuisCatalogueSQLServer(const QString& nomType, int longueurOctets,
                                                   int* taille = nullptr);
