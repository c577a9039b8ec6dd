#pragma once

#include <QString>
#include <QVariantMap>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <sys/types.h>

// A report query on SQLite, read by a process of its own (the program "lecteurRapport" beside
// this one, see LecteurRapportSQLite): one call of a function over long texts is a single step
// of SQLite, which its interruption waits for, so the read is stopped by killing the process,
// at once and for good. Rows come back over a socket.
//
// Starting that program costs more than a small query: one is kept started ahead, waiting for its
// demand, and a query only takes it. A thread of this object's own starts the next once a query
// ends and reaps the readers ended, so that the query waits for neither; the readers it starts end
// with it. Each reader reads one query and is gone.
class ProcessusLecteurRapport
{
public:
    ProcessusLecteurRapport() = default;
    ~ProcessusLecteurRapport();
    ProcessusLecteurRapport(const ProcessusLecteurRapport&) = delete;
    ProcessusLecteurRapport& operator=(const ProcessusLecteurRapport&) = delete;

    struct Demande
    {
        QString base; // the database file
        QString sql;
        int colonnesMax = 0;
        int octetsValeur = 0;
        qint64 octetsLigne = 0;
        qint64 octetsMemoire = 0;     // what SQLite may allocate in the process
        qint64 octetsTemporaires = 0; // what its temporary files may hold together (0: no bound)
    };

    static constexpr const char* NomProgramme = "lecteurRapport";

    // The reading program, beside the running one.
    static QString Programme();

    // Has the reader kept ahead started, unless one is there.
    void Preparer();

    // Runs the demand in the reader kept ahead (a new one when there is none) and hands each row
    // to `ligne`; returns the number of rows. The map handed on is the same from row to row: a
    // reader that keeps a row keeps a copy. Throws ErreurBaseDeDonnees (SQLite's refusals and
    // errors as LecteurRapportSQLite gives them). The process is killed when this returns,
    // whatever `ligne` does, and reaped soon after.
    int Lire(const Demande& demande, const std::function<void(const QVariantMap&)>& ligne);

    // From any thread: kills the process reading; when none reads, the next Lire is stopped
    // before it starts (until Rearmer), so that no read begun just after escapes.
    void Interrompre();
    void Rearmer();

    // The reader kept ahead once started and the ended ones reaped (0: none could start), and the
    // one that answered the last query read to its end.
    pid_t LecteurEnReserve();
    pid_t DernierLecteur() const;

    // The reading program's work: reads a demand on `descripteur`, answers on it; returns the
    // process's exit code.
    static int Servir(int descripteur);

private:
    struct Lecteur
    {
        pid_t pid = 0;
        int socket = -1; // this end
    };
    static int Demarrer(const QByteArray& programme, Lecteur& lecteur);
    static void Finir(Lecteur& lecteur);
    Lecteur Prendre(const QByteArray& programme, int& erreur);
    void Entretenir();

    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    std::thread m_fil; // starts the readers kept ahead, reaps the ended ones
    std::optional<Lecteur> m_reserve;
    bool m_voulu = false;             // a reader kept ahead is wanted
    bool m_occupe = false;            // the thread is starting or reaping
    bool m_fin = false;               // the thread is to end
    std::vector<pid_t> m_aRecueillir; // killed, not yet reaped
    pid_t m_dernier = 0;
    pid_t m_enfant = 0;
    bool m_tue = false;       // the process reading was killed
    bool m_enAttente = false; // an interruption for the next read
};
