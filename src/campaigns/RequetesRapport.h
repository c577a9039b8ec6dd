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
// keeps read-only (SQLite: query_only; MySQL: read-only session transactions). A template is a file
// a user may edit or replace, so each statement must also be one plain SELECT; on SQL Server that
// check is the only guard.
class RequetesRapport
{
public:
    // A connection like the database's own, made in the calling thread.
    explicit RequetesRapport(const SGBD& sgbd);
    ~RequetesRapport();
    RequetesRapport(const RequetesRapport&) = delete;
    RequetesRapport& operator=(const RequetesRapport&) = delete;

    // Why a statement is not a single read on a database of kind `codeSGBD` (SGBD::Code): empty
    // when it is one. Literals, quoted identifiers and comments are cut as that kind's server
    // cuts them, so their contents never count and nothing the server runs is hidden.
    static QString RefusLecture(const QString& sql, int codeSGBD);

    // Runs the statement as given (templates translate their SQL with ConvertSQL) and hands each
    // row, with its fields by name, to `ligne`; returns the number of rows. Throws
    // ErreurBaseDeDonnees for a refused or failing statement, naming it.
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
    void SuivreInstructionOdbc(const QSqlQuery& requete);

    QSqlDatabase m_connexion;
    int m_codeSGBD;
    bool m_pret = false;
    int m_dureeMaxMs = 0;
    std::atomic<void*> m_poignee{nullptr}; // the open SQLite connection, for Interrompre
    std::mutex m_mutexInstruction;
    void* m_instructionOdbc = nullptr; // the ODBC statement being run, for Interrompre
};
