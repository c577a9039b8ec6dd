#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <mutex>

class QSqlQuery;
class SGBD;

// The queries a report template holds, run on a connection of their own that the database itself
// keeps read-only (SQLite: query_only, and an authorizer that allows reads and plain functions;
// MySQL: read-only session transactions; SQL Server: a transaction rolled back). A template is a
// file a user may edit or replace, so each statement must also be one plain SELECT: the check below
// says so first, then the server judges the statement it prepared (MySQL: one statement giving
// columns, which no INTO form gives; SQLite: read-only, giving columns), and that statement is the
// one run. On SQL Server the check is the only judge.
//
// What one row may hold is bounded before it is read, since the report's time and memory limits
// act only between rows.
class RequetesRapport
{
public:
    // A connection like the database's own, made in the calling thread.
    explicit RequetesRapport(const SGBD& sgbd);

    // Result columns of a query (SQLite, MySQL).
    static constexpr int ColonnesMax = 64;
    // Of one value (SQLite: the length of a text or blob it makes or reads, and of the statement).
    static constexpr int OctetsMaxValeur = 4 * 1024 * 1024;
    // Of one row (SQLite: before it is copied; MySQL: what the client library takes in one packet).
    static constexpr qint64 OctetsMaxLigne = 16 * 1024 * 1024;
    ~RequetesRapport();
    RequetesRapport(const RequetesRapport&) = delete;
    RequetesRapport& operator=(const RequetesRapport&) = delete;

    // Why a statement is not a single read on a database of kind `codeSGBD` (SGBD::Code): empty
    // when it is one. Literals, quoted identifiers and comments are cut as that kind's server
    // cuts them, so their contents never count and nothing the server runs is hidden.
    static QString RefusLecture(const QString& sql, int codeSGBD);

    // Runs the statement as given (templates translate their SQL with ConvertSQL) and hands each
    // row, with its fields by name, to `ligne`; returns the number of rows. Throws
    // ErreurBaseDeDonnees for a refused or failing statement (or a row past the bounds), naming it.
    int Lire(const QString& sql, const std::function<void(const QVariantMap&)>& ligne);

    // The time a statement may run (MariaDB and MySQL stop it on the server; the read time-out of
    // the connection is far longer; through ODBC, as SQL Server is reached, the statement's query
    // time-out, in whole seconds). Other kinds: see Interrompre.
    void DefinirDureeMaximale(int millisecondes);

    // Stops the statement being read, from any thread (SQLite; ODBC; a MySQL read ends at the
    // connection's read time-out).
    void Interrompre();

private:
    void AssurerLectureSeule();
    bool MySQL() const;
    int LireParQt(const QString& sql, const std::function<void(const QVariantMap&)>& ligne);
    void SuivreInstructionOdbc(const QSqlQuery& requete);

    QSqlDatabase m_connexion;
    int m_codeSGBD;
    bool m_pret = false;
    int m_dureeMaxMs = 0;
    std::atomic<void*> m_poignee{nullptr}; // the open SQLite connection, for Interrompre
    std::mutex m_mutexInstruction;
    void* m_instructionOdbc = nullptr; // the ODBC statement being run, for Interrompre
};
