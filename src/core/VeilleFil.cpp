#include "core/VeilleFil.h"

#include <algorithm>

VeilleFil::VeilleFil(pid_t fil, SourceOrdonnancement& source)
    : m_fil(fil), m_source(source), m_lu(source.Ouvrir(fil))
{
    if (m_lu)
        m_cadence = m_source.Cadencer([this] { Regarder(); });
}

VeilleFil::~VeilleFil()
{
    m_cadence.reset();
}

qint64 VeilleFil::ExcuseNs()
{
    std::lock_guard verrou(m_verrou);
    return m_excuseNs;
}

void VeilleFil::Regarder()
{
    // Counts read before the state: the thread did not run between the two looks if they match.
    const SourceOrdonnancement::Compteurs compteurs = m_lu->LireCompteurs();
    const char etat = m_lu->Etat();
    const qint64 instant = m_source.MaintenantNs();
    const bool bloque = etat == 'S' || etat == 'D';
    const qint64 intervalle = instant - m_instantAvant;
    // The others are read at every look, the thread's own runs included: what they ran while it ran
    // is no part of its next wait, and what they run in a wait is known however late the next look.
    const qint64 travail = TravailDesAutres(intervalle, bloque);
    if (bloque && m_bloqueAvant && compteurs == m_avant && compteurs.executionNs >= 0 &&
        AttenteExterieure(etat)) {
        // The kernel adds a running thread's time at its scheduler's ticks: run read beyond this
        // interval was run in the wait's earlier ones, and what they left out is taken back.
        const qint64 repris = std::min(std::max<qint64>(travail - intervalle, 0), m_laisseAttenteNs);
        const qint64 laisse = intervalle - std::min(intervalle, travail) - repris;
        m_laisseAttenteNs += laisse;
        std::lock_guard verrou(m_verrou);
        m_excuseNs += laisse;
    } else {
        m_laisseAttenteNs = 0;
    }
    m_avant = compteurs;
    m_bloqueAvant = bloque;
    m_instantAvant = instant;
}

bool VeilleFil::AttenteExterieure(char etat)
{
    if (etat == 'D')
        return true;
    const QByteArray ou = m_lu->PointAttente();
    if (ou.startsWith("futex"))
        return true;
    return ou.contains("poll") && m_lu->AttendAffichage();
}

qint64 VeilleFil::TravailDesAutres(qint64 intervalle, bool enAttente)
{
    const qint64 maintenant = m_source.MaintenantNs();
    if (m_recensementNs < 0 || maintenant - m_recensementNs > 2000000) {
        RecenserPairs();
        m_recensementNs = maintenant;
    }
    qint64 plusLong = 0;
    for (auto& [fil, pair] : m_pairs) {
        const SourceOrdonnancement::Compteurs compteurs = pair.lu->LireCompteurs();
        const qint64 execution = compteurs.executionNs;
        if (pair.execution >= 0 && execution >= 0)
            plusLong = std::max(plusLong, execution - pair.execution);
        if (enAttente) {
            // Seen in a sleep and not run since: still in it, though the kernel, which gives the
            // wait point of a thread taken off its run queue only, may read none for a while.
            const bool immobile = execution >= 0 && compteurs == pair.compteurs;
            pair.dort = pair.lu->PointAttente().contains("nanosleep") || (pair.dort && immobile);
            if (pair.dort)
                plusLong = intervalle;
        }
        pair.execution = execution;
        pair.compteurs = compteurs;
    }
    return plusLong;
}

void VeilleFil::RecenserPairs()
{
    // Asked from the cadence's thread: the watcher is not among them.
    std::map<pid_t, Pair> pairs;
    for (pid_t fil : m_source.AutresFils()) {
        if (fil == m_fil)
            continue;
        if (const auto connu = m_pairs.find(fil); connu != m_pairs.end()) {
            pairs[fil] = std::move(connu->second);
        } else if (auto lu = m_source.Ouvrir(fil)) {
            Pair pair;
            pair.lu = std::move(lu);
            // Started since the last census: all its run came after it.
            if (m_recensementNs >= 0)
                pair.execution = 0;
            pairs[fil] = std::move(pair);
        }
    }
    m_pairs = std::move(pairs);
}
