#pragma once

#include "database/SessionServeur.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Stops the statement a worker runs on its connection, from any other thread: MariaDB's KILL QUERY
// ID of the statement running in the worker's session, from a connection of its own (SessionServeur;
// the session and its transaction stay, for the worker's rollback);
// on SQLite a progress handler of the connection ends the statement once asked (an interrupt
// that came between two statements would be lost). The worker runs its statements through Executer, which
// tells a statement stopped on request (Arret) from a failure, and waits for the stop to have landed
// (AttendreFin) before it rolls back, which the stop would otherwise reach. At the session's end, a
// stop that cannot reach a server found away (ServeurIndisponible::Abandonne) cuts the worker's
// connection instead, so that its statement fails at once rather than wait out its read time-out.
class ArretInstruction
{
public:
    // Thrown by Executer and Verifier once a stop is asked.
    struct Arret
    {
    };

    ArretInstruction() = default;
    ~ArretInstruction();
    ArretInstruction(const ArretInstruction&) = delete;
    ArretInstruction& operator=(const ArretInstruction&) = delete;

    // Worker thread, on its open connection (MySQL: its server session is read).
    void Preparer(const QSqlDatabase& connexion);
    // Worker thread, before the connection closes.
    void Oublier();

    // Any thread: from now on no statement of the worker starts, and the one under way is stopped.
    void Arreter();
    bool Demande() const;

    // Worker thread: runs `instruction` (statements on the prepared connection); throws Arret
    // when a stop was asked before or while it ran, whatever it gave.
    void Executer(const std::function<void()>& instruction);
    // Worker thread: throws Arret when a stop was asked (before a commit, which is never stopped).
    void Verifier() const;
    // Worker thread: returns once a stop sent to the server has been served.
    void AttendreFin();

private:
    void Tuer();
    static int Progression(void* arret);

    mutable std::mutex m_verrou;
    std::condition_variable m_tueurFini;
    SessionServeur m_session;
    void* m_poigneeSQLite = nullptr;
    // The worker's statements, numbered: a stop aims at the one under way.
    quint64 m_numero = 0;
    bool m_arret = false;
    // Read by SQLite's progress handler, on the worker thread, without the lock.
    std::atomic<bool> m_arretSQLite{false};
    // The MySQL connection's socket, -1 for none, and the server's address it is connected to.
    int m_socket = -1;
    QByteArray m_pair;
    bool m_enInstruction = false;
    bool m_tueurEnCours = false;
    std::thread m_tueur;
};
