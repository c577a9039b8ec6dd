#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

struct sqlite3;
struct sqlite3_value;

// A report query on SQLite, run on the report connection's own handle: SQLite judges the statement
// it prepared (read-only, with columns) before it runs, and each row is measured before it is
// copied.
class LecteurRapportSQLite
{
public:
    // Bounds the open connection for reports: no value (nor statement) longer than `octetsValeur`,
    // and only reads and plain functions are allowed in what it prepares from now on (a function
    // such as fts3_tokenizer reaches past the data). Give it the connection after its own settings.
    static void Borner(sqlite3* base, int octetsValeur);

    // Prepares `sql` and refuses it when it may write, gives no column or more than `colonnesMax`;
    // runs it and hands each row, with its fields by name, to `ligne`, refusing a row whose values
    // hold more than `octetsLigne` bytes; returns the number of rows. Throws ErreurBaseDeDonnees.
    static int Lire(sqlite3* base, const QString& sql, int colonnesMax, qint64 octetsLigne,
                    const std::function<void(const QVariantMap&)>& ligne);

    // The same read, for a reader that takes SQLite's values as they are: `colonnes` has the
    // columns' names once, then `ligne` each row's values (one per column, measured already, valid
    // until it returns).
    static int Parcourir(sqlite3* base, const QString& sql, int colonnesMax, qint64 octetsLigne,
                         const std::function<void(const QStringList&)>& colonnes,
                         const std::function<void(sqlite3_value* const*)>& ligne);

    // Why a row is refused for its size.
    static QString TropGrande(qint64 octetsLigne);
};
