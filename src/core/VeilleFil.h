#pragma once

#include <QtGlobal>

#include <sys/types.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

// Watches one thread of this process from a thread of its own, every millisecond, and adds up the
// time that thread was blocked on what another program's load stretches: a lock or a condition of
// the program's own threads, the display server's connection, the disk. Such a wait is left out only
// as far as no other thread of the program ran meanwhile (a thread standing ready for a core does
// not run); a sleep of one of them counts it whole. Any other wait (a sleep, a pipe, a socket, a
// child process) is the watched thread's own.
class VeilleFil
{
public:
    explicit VeilleFil(pid_t fil);
    ~VeilleFil();
    VeilleFil(const VeilleFil&) = delete;
    VeilleFil& operator=(const VeilleFil&) = delete;

    // The time left out since the watch began, in ns.
    qint64 ExcuseNs();

private:
    struct Releve
    {
        qint64 execution = -1;
        qint64 attente = -1;
        qint64 passages = -1;
        bool operator==(const Releve&) const = default;
    };
    struct Pair
    {
        int schedstat = -1;
        int wchan = -1;
        qint64 execution = -1;
    };

    void Boucle();
    bool AttenteExterieure(char etat);
    bool SurAffichage();
    // The longest run of another thread since the last look, in ns; the whole span when one sleeps.
    qint64 TravailDesAutres(qint64 intervalle);
    void RecenserPairs();

    pid_t m_fil;
    pid_t m_veilleur = 0;
    pid_t m_serveurAffichage = -1;
    int m_schedstat = -1;
    int m_stat = -1;
    int m_wchan = -1;
    int m_syscall = -1;
    std::map<pid_t, Pair> m_pairs;
    qint64 m_recensementNs = -1;
    std::mutex m_verrou;
    qint64 m_excuseNs = 0;
    std::atomic_bool m_fin = false;
    std::thread m_boucle;
};
