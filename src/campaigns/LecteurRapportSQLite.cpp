/*
 * Runs a report query on an SQLite handle and hands its rows to a callback, one at a time. Borner
 * must come first: it sets on the connection the length limit and the authorizer that Parcourir
 * then relies on. Parcourir prepares the text, checks the prepared statement, gives out the column
 * names, then steps and measures each row before passing it on. Lire goes through Parcourir and
 * turns the raw values into named fields. A per-thread flag carries a refusal from the authorizer
 * to the error text.
 */
#include "campaigns/LecteurRapportSQLite.h"

#include "campaigns/LigneRapport.h"
#include "campaigns/StockageTemporaireBorne.h"
#include "database/ErreurBaseDeDonnees.h"

#include <QByteArray>
#include <QScopeGuard>
#include <QSet>
#include <QVarLengthArray>

#include <optional>

#include <sqlite3.h>

namespace {

// SQLite's own functions that only compute from their arguments (and the date, the random ones).
const QSet<QByteArray>& FonctionsPermises()
{
    // Built once, on first use, and then only read. Entries stay in lower case because the
    // authorizer lowers a name before looking it up.
    static const QSet<QByteArray> noms = [] {
        QSet<QByteArray> n;
        for (const char* nom :
             {// core
              "abs", "changes", "char", "coalesce", "format", "glob", "hex", "ifnull", "iif", "instr",
              "last_insert_rowid", "length", "like", "likelihood", "likely", "lower", "ltrim", "max", "min",
              "nullif", "octet_length", "printf", "quote", "random", "randomblob", "replace", "round",
              "rtrim", "sign", "soundex", "substr", "substring", "total_changes", "trim", "typeof", "unhex",
              "unicode", "unlikely", "upper", "zeroblob", "concat", "concat_ws", "sqlite_version",
              // dates
              "date", "time", "datetime", "julianday", "strftime", "unixepoch", "timediff", "current_date",
              "current_time", "current_timestamp",
              // aggregates and windows
              "avg", "count", "group_concat", "string_agg", "sum", "total", "row_number", "rank",
              "dense_rank", "percent_rank", "cume_dist", "ntile", "lag", "lead", "first_value", "last_value",
              "nth_value",
              // mathematics
              "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "ceiling", "cos", "cosh",
              "degrees", "exp", "floor", "ln", "log", "log10", "log2", "mod", "pi", "pow", "power", "radians",
              "sin", "sinh", "sqrt", "tan", "tanh", "trunc",
              // JSON
              "json", "json_array", "json_array_length", "json_extract", "json_insert", "json_object",
              "json_patch", "json_quote", "json_remove", "json_replace", "json_set", "json_type",
              "json_valid", "json_group_array", "json_group_object", "->", "->>"})
            n.insert(QByteArray(nom));
        return n;
    }();
    return noms;
}

// Whether the authorizer refused something in the statement this thread prepares (SQLite tells a
// refused function as any other error).
thread_local bool refuse = false;

// Reads (of tables, views, common table expressions) and the functions above; anything else, and
// every other function, is refused when the statement is prepared.
int Autoriser(void*, int action, const char*, const char* nom, const char*, const char*)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        // For a function, SQLite passes its name in this second text argument. A null name is
        // refused like an unknown one.
        if (nom && FonctionsPermises().contains(QByteArray(nom).toLower()))
            return SQLITE_OK;
        break;
    default:
        break;
    }
    // The flag must be set before returning: a denied function comes back with a general error
    // code, so Message could not recognise the refusal by the code alone. SQLITE_DENY makes the
    // whole preparation fail, where SQLITE_IGNORE would let it go on with NULL in place of the
    // value.
    refuse = true;
    return SQLITE_DENY;
}

// Chooses the error text for a failed prepare or step. The refusal is tested first because its
// code may be a general one; SQLite's own text is the fallback. Call it while the failure is still
// the connection's latest error, since sqlite3_errmsg describes only that one.
QString Message(sqlite3* base, int code)
{
    const QString sqlite = QString::fromUtf8(sqlite3_errmsg(base));
    if (code == SQLITE_AUTH || refuse)
        return QStringLiteral("The report query uses what a report may not: only reads and SQLite's plain "
                              "functions are allowed (%1).")
            .arg(sqlite);
    if (StockageTemporaireBorne::Depasse())
        return QStringLiteral("The report query needs more temporary storage than the %1 MB allowed.")
            .arg(StockageTemporaireBorne::OctetsMax() / (1024 * 1024));
    // Passing -1 reads the heap limit without changing it. Zero means no limit is set, so running
    // out of memory then gets SQLite's own text.
    if (code == SQLITE_NOMEM && sqlite3_hard_heap_limit64(-1) > 0)
        return QStringLiteral("The report query needs more than %1 MB of memory.")
            .arg(sqlite3_hard_heap_limit64(-1) / (1024 * 1024));
    if (code == SQLITE_TOOBIG)
        return QStringLiteral("A value of the report query is longer than %1 MB.")
            .arg(sqlite3_limit(base, SQLITE_LIMIT_LENGTH, -1) / (1024 * 1024));
    return sqlite;
}

// The text after the statement holds nothing more to run.
bool Fin(const char* reste)
{
    // Blanks, control characters and semicolons may follow: "SELECT 1; ;" leaves " ;" and passes,
    // while "SELECT 1; SELECT 2" stops at the second S. The unsigned cast matters where char is
    // signed: UTF-8 bytes above 0x7F would be negative there and pass as blanks.
    for (; reste && *reste; ++reste)
        if (static_cast<unsigned char>(*reste) > 0x20 && *reste != ';')
            return false;
    return true;
}

// What the values of the current row hold, in bytes.
qint64 Octets(sqlite3_value* const* valeurs, int colonnes)
{
    qint64 octets = 0;
    for (int i = 0; i < colonnes; ++i) {
        const int type = sqlite3_value_type(valeurs[i]);
        // Numbers and NULL count for nothing, so a row of 'abc', 7 and a two-byte blob measures 3
        // + 0 + 2 = 5. The sum is 64-bit because several int lengths together may exceed an int.
        if (type == SQLITE_TEXT || type == SQLITE_BLOB)
            octets += sqlite3_value_bytes(valeurs[i]);
    }
    return octets;
}

// The value as Qt's driver gives it.
void Copier(sqlite3_value* valeur, int i, LigneRapport& ligne)
{
    switch (sqlite3_value_type(valeur)) {
    case SQLITE_INTEGER:
        ligne.DefinirEntier(i, sqlite3_value_int64(valeur));
        break;
    case SQLITE_FLOAT:
        ligne.DefinirReel(i, sqlite3_value_double(valeur));
        break;
    case SQLITE_BLOB:
        // The length travels with the pointer because a blob may contain zero bytes. For an empty
        // blob SQLite gives a null pointer and length 0.
        ligne.DefinirBlob(i, static_cast<const char*>(sqlite3_value_blob(valeur)),
                          sqlite3_value_bytes(valeur));
        break;
    case SQLITE_TEXT:
        ligne.DefinirTexte(i, reinterpret_cast<const char*>(sqlite3_value_text(valeur)),
                           sqlite3_value_bytes(valeur));
        break;
    default:
        ligne.DefinirNul(i);
        break;
    }
}

} // namespace

void LecteurRapportSQLite::Borner(sqlite3* base, int octetsValeur)
{
    // SQLite silently lowers a value above its compiled maximum, so the messages read the limit in
    // force back with -1 instead of keeping this argument.
    sqlite3_limit(base, SQLITE_LIMIT_LENGTH, octetsValeur);
    sqlite3_set_authorizer(base, Autoriser, nullptr);
}

int LecteurRapportSQLite::Lire(sqlite3* base, const QString& sql, int colonnesMax, qint64 octetsLigne,
                               const std::function<void(const QVariantMap&)>& ligne)
{
    // Empty until Parcourir gives the names, which it does once and before any row. The same
    // object is then refilled for each row, starting with Commencer.
    std::optional<LigneRapport> valeurs;
    return Parcourir(
        base, sql, colonnesMax, octetsLigne, [&](const QStringList& noms) { valeurs.emplace(noms); },
        [&](sqlite3_value* const* colonnes) {
            valeurs->Commencer();
            for (int i = 0; i < valeurs->Colonnes(); ++i)
                Copier(colonnes[i], i, *valeurs);
            ligne(valeurs->Valeurs());
        });
}

int LecteurRapportSQLite::Parcourir(sqlite3* base, const QString& sql, int colonnesMax, qint64 octetsLigne,
                                    const std::function<void(const QStringList&)>& colonnes,
                                    const std::function<void(sqlite3_value* const*)>& ligne)
{
    // Must outlive the preparation: `reste` points into this buffer when Fin reads it.
    const QByteArray texte = sql.toUtf8();
    sqlite3_stmt* instruction = nullptr;
    const char* reste = nullptr;
    // A refusal left over from an earlier query on this thread would otherwise make any later
    // error read as a forbidden function.
    refuse = false;
    const int prepare = sqlite3_prepare_v2(base, texte.constData(), int(texte.size()), &instruction, &reste);
    // Finalizes on every way out, including an exception thrown by a callback. sqlite3_finalize
    // accepts the null statement left by a failed prepare.
    const auto finaliser = qScopeGuard([&] { sqlite3_finalize(instruction); });
    if (prepare != SQLITE_OK)
        throw ErreurBaseDeDonnees(Message(base, prepare), sql);
    // Blank text or a lone comment prepares without error but yields no statement.
    if (!instruction)
        throw ErreurBaseDeDonnees(QStringLiteral("The report query is empty."), sql);
    if (!Fin(reste))
        throw ErreurBaseDeDonnees(QStringLiteral("A report query holds one statement only."), sql);
    // A second judgment, made by SQLite on the compiled statement and independent of the
    // authorizer's list.
    if (!sqlite3_stmt_readonly(instruction))
        throw ErreurBaseDeDonnees(QStringLiteral("SQLite reads the report query as one that writes."), sql);
    const int nombre = sqlite3_column_count(instruction);
    if (nombre == 0)
        throw ErreurBaseDeDonnees(QStringLiteral("SQLite reads the report query as one that gives no rows."),
                                  sql);
    if (nombre > colonnesMax)
        throw ErreurBaseDeDonnees(QStringLiteral("The report query gives %1 columns; it may give %2 at most.")
                                      .arg(nombre)
                                      .arg(colonnesMax),
                                  sql);
    QStringList noms;
    qint64 octetsNoms = 0;
    for (int i = 0; i < nombre; ++i) {
        const char* nom = sqlite3_column_name(instruction, i);
        // Measured before the quotes are removed, so the total is that of the names as SQLite
        // holds them. A null name counts as 0 and becomes an empty string.
        octetsNoms += nom ? qstrlen(nom) : 0;
        noms << QString::fromUtf8(nom).remove(u'"');
    }
    // A table's names come from its own statement, which this connection's bounds did not judge.
    if (octetsNoms > sqlite3_limit(base, SQLITE_LIMIT_LENGTH, -1))
        throw ErreurBaseDeDonnees(
            QStringLiteral("The names of the report query's columns hold more than %1 MB.")
                .arg(sqlite3_limit(base, SQLITE_LIMIT_LENGTH, -1) / (1024 * 1024)),
            sql);
    // Called before the first step, so a query without rows still delivers its names and then
    // returns 0.
    colonnes(noms);
    QVarLengthArray<sqlite3_value*, 64> valeurs(nombre);
    int lignes = 0;
    int etat = SQLITE_OK;
    while ((etat = sqlite3_step(instruction)) == SQLITE_ROW) {
        // Taken once per column and row: each call on the statement takes the connection's lock.
        // These values stay the statement's until its next step, and it is read by this thread
        // alone.
        for (int i = 0; i < nombre; ++i)
            valeurs[i] = sqlite3_column_value(instruction, i);
        // A row exactly at the limit passes: with 1048576 allowed, values of 1048000 and 576 bytes
        // are accepted, and one byte more throws. Rows already handed to `ligne` are not taken
        // back.
        if (Octets(valeurs.constData(), nombre) > octetsLigne)
            throw ErreurBaseDeDonnees(TropGrande(octetsLigne), sql);
        ligne(valeurs.constData());
        ++lignes;
    }
    // Any end other than SQLITE_DONE is a failure partway, so the count is never returned for a
    // partial read. A step can also prepare the statement again after a schema change, which calls
    // the authorizer again.
    if (etat != SQLITE_DONE)
        throw ErreurBaseDeDonnees(Message(base, etat), sql);
    return lignes;
}

QString LecteurRapportSQLite::TropGrande(qint64 octetsLigne)
{
    // Whole megabytes, remainder dropped: 16777216 bytes reads as 16 MB.
    return QStringLiteral("A row of the report query holds more than %1 MB.")
        .arg(octetsLigne / (1024 * 1024));
}
