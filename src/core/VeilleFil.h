#pragma once

#include "core/SourceOrdonnancement.h"

#include <QtGlobal>

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>

// Watches one thread of this process from a thread of its own, every millisecond, and adds up the
// time that thread was blocked on what another program's load stretches: a lock or a condition of
// the program's own threads, the display server's connection, the disk. Such a wait is left out only
// as far as no other thread of the program ran meanwhile (a thread standing ready for a core does
// not run); a sleep of one of them counts it whole. Any other wait (a sleep, a pipe, a socket, a
// child process) is the watched thread's own. The figures and the pace come from the source.
class VeilleFil
{
public:
    explicit VeilleFil(pid_t fil, SourceOrdonnancement& source = SourceOrdonnancement::Courante());
    ~VeilleFil();
    VeilleFil(const VeilleFil&) = delete;
    VeilleFil& operator=(const VeilleFil&) = delete;

    // The time left out since the watch began, in ns.
    qint64 ExcuseNs();

private:
    struct Pair
    {
        std::unique_ptr<SourceOrdonnancement::Fil> lu;
        qint64 execution = -1;
        SourceOrdonnancement::Compteurs compteurs;
        bool dort = false;
    };

    // One look at the watched thread, on the cadence's thread.
    void Regarder();
    bool AttenteExterieure(char etat);
    // The longest run of another thread since the last look, in ns; in a wait of the watched
    // thread, the whole span when one sleeps.
    qint64 TravailDesAutres(qint64 intervalle, bool enAttente);
    void RecenserPairs();

    pid_t m_fil;
    SourceOrdonnancement& m_source;
    std::unique_ptr<SourceOrdonnancement::Fil> m_lu;
    std::map<pid_t, Pair> m_pairs;
    qint64 m_recensementNs = -1;
    SourceOrdonnancement::Compteurs m_avant;
    bool m_bloqueAvant = false;
    qint64 m_instantAvant = 0;
    // What the wait under way left out so far (read on the cadence's thread only).
    qint64 m_laisseAttenteNs = 0;
    std::mutex m_verrou;
    qint64 m_excuseNs = 0;
    // Last: stopped first, while the rest still stands.
    std::unique_ptr<SourceOrdonnancement::Cadence> m_cadence;
};
