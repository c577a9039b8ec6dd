#pragma once

#include "campaigns/ProcessusLecteurRapport.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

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
// act only between rows. On SQLite the query is read by a process of its own
// (ProcessusLecteurRapport, one started ahead with this object), killed when the report is
// stopped: SQLite waits for one call of a function to end before it sees an interruption.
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
    // What SQLite may allocate in the process reading a query, which the program's own memory
    // limit does not see: twice a row of the longest values.
    static constexpr qint64 OctetsMaxMemoireSQLite = 2 * ColonnesMax * qint64(OctetsMaxValeur);
    // What SQLite's temporary files (a sort past its memory, transient tables) may hold together
    // in that process: as much as its memory.
    static constexpr qint64 OctetsMaxTemporairesSQLite = OctetsMaxMemoireSQLite;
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

    // The time a statement may run (MariaDB and MySQL stop it on the server at their next check;
    // through ODBC, as SQL Server is reached, the statement's query time-out, in whole seconds).
    // Other kinds: see Interrompre. A new preparation calls it first: an interruption that came
    // while no statement was read is forgotten.
    void DefinirDureeMaximale(int millisecondes);

    // Stops the statement being read, from any thread: SQLite's reading process is killed (and a
    // read about to start is stopped); MySQL's session is cut, and its statement killed on the
    // server from a session of its own before Lire returns; ODBC's statement is cancelled.
    void Interrompre();

    // SQLite's readers (the one kept ahead, the last that answered).
    ProcessusLecteurRapport& Lecteurs() { return m_processus; }

private:
    void AssurerLectureSeule();
    bool SQLite() const;
    bool MySQL() const;
    int LireParQt(const QString& sql, const std::function<void(const QVariantMap&)>& ligne);
    int LireMySQL(const QString& sql, const std::function<void(const QVariantMap&)>& ligne);
    void ArreterSurServeur(unsigned long session);
    void SuivreInstructionOdbc(const QSqlQuery& requete);

    QSqlDatabase m_connexion;
    int m_codeSGBD;
    bool m_pret = false;
    int m_dureeMaxMs = 0;
    ProcessusLecteurRapport m_processus;
    std::mutex m_mutexInstruction;
    void* m_instructionOdbc = nullptr; // the ODBC statement being run, for Interrompre
    int m_socketMySQL = -1;            // of the MySQL session reading, for Interrompre
    bool m_mysqlInterrompu = false;
};
