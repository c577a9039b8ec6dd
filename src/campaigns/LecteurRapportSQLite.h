#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

struct sqlite3;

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
};
