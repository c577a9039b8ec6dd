#pragma once

#include "database/ChampTable.h"
#include "database/DescTableSQL.h"
#include "database/StructureBase.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>

class SGBD;

// Kind code that stands for the kind of the SGBD object in use.
inline constexpr int CodeSGBDCourant = 15;

// Creates a missing table (then runs its seed script "en_<table>.sql" from the script folder) or
// brings an existing one in line with its columns and indexes.
//  - sgbd: the object whose kind, literals and own connection are used (a worker passes its
//    clone); statements that change the table run on `connexion`.
//  - modifie: set when DDL on the table or its indexes, or a seed script, ran.
//  - conserverSurplus: keep columns the description lacks and do not compare text sizes.
//  - dossierScripts: where seed scripts are looked for; empty for the program folder.
//  - colonnesLues: when given, the table's columns as read before any change (empty when the
//    table was made), which the caller may use instead of reading them again while `modifie` is
//    false.
// Returns false when a statement creating an index failed (the table then lacks that index).
// Any other failing statement throws ErreurBaseDeDonnees, and so does a column name that could leave
// its square brackets; an existing surplus column with such a name is kept, not dropped.
bool SynchroniserStructureTable(SGBD& sgbd, DescTableSQL description, const QList<ChampTable>& champs,
                                bool& modifie, const QSqlDatabase& connexion, int codeSGBD = CodeSGBDCourant,
                                bool conserverSurplus = false, const QString& dossierScripts = {},
                                QList<ColonneExistante>* colonnesLues = nullptr);

struct OptionsMiseAJourSchema
{
    // Folder of the seed scripts; empty for the program folder.
    QString dossierScripts;
    // Tracking server address written into a new general-settings row.
    QString adresseSuiviParDefaut = QStringLiteral("https://tracking.corvanel.example");
    // Closes every connection of the data module between the table work and the row seeding.
    std::function<void()> deconnecterTout;
};

// The start-up upgrade: every catalogue table in its fixed order on `connexion`, the repairs of
// ListeRouge and DetSuivisLiens, the counters row and the general-settings row. On SQLite the
// tables are not walked again while the schema has not changed since a walk that left them all in
// line, against the same catalogue.
void MettreAJourSchemaBase(SGBD& sgbd, const QSqlDatabase& connexion,
                           const OptionsMiseAJourSchema& options = {});

// MySQL kind: the database's default and every table that holds three-byte UTF-8 columns or has
// it as its default are brought to utf8mb4 (OptionsTableMySQL's character set), compact rows made
// dynamic so that the index columns fit; returns the number of tables converted. A table the server
// cannot convert is left as it was, with a warning. While it lasts, the server wait's notice says
// which table of how many is converted (TexteConversionUtf8mb4); `avancee` is told each table's
// number once the notice has its text. Other kinds: nothing, 0. Part of MettreAJourSchemaBase.
int ConvertirTablesUtf8mb4(SGBD& sgbd, const QSqlDatabase& connexion,
                           const std::function<void(int numero, int total)>& avancee = {});
QString TexteConversionUtf8mb4(int numero, int total, const QString& table, qint64 lignes);

// The character set and collation of the MySQL kind's databases and tables, as a clause.
QString JeuCaracteresMySQL();
// What ends a MySQL CREATE TABLE: four-byte UTF-8 and its collation, dynamic rows.
QString OptionsTableMySQL();

// The largest "Indice Auto" over every recipient and test-recipient table; 0 when there is none.
int ObtenirMaxIndiceAutoDestinataires(SGBD& sgbd, const QSqlDatabase& connexion);

// The statements the synchronisation runs, for a kind code (0 Access, 6 MySQL, 11 SQL Server,
// 14 SQLite). Table names in index statements are written without brackets.
enum class GenreIndexSchema
{
    Primaire,
    Unique,
    NonUnique1,
    NonUnique2
};
QString InstructionCreationTable(const DescTableSQL& description, QList<ChampTable> champs, int code);
// `creation` picks the name a first plain index takes when its table is created ("IndexNonUnique")
// rather than rebuilt ("IndexNonUnique1"). On SQLite, where index names are global, names carry the
// table's ("[Table_IndexNonUnique]").
QString InstructionCreationIndex(int code, GenreIndexSchema genre, const QString& table, const QString& liste,
                                 bool creation);
// The add and alter statements in declared column order, then (unless kept) the drops of surplus
// columns, that bring existing columns in line; an unsafe surplus name is left out with a warning.
QStringList InstructionsAlignementColonnes(const QString& table, QList<ChampTable> champs,
                                           const QList<ColonneExistante>& existantes, int code,
                                           bool conserverSurplus);

// The seed script of a table in a folder, its name matched without case; empty when none.
QString CheminScriptInitialisation(const QString& dossier, const QString& table);
