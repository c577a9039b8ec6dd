#pragma once

#include "core/SourceOrdonnancement.h"

#include <QtGlobal>

#include <memory>

// The time the constructing thread has spent since its construction running or asleep by its own
// choice (a time-out, a socket, a lock): the clock's time less what the thread stood ready for a
// core. Other programs keeping the cores busy stretch the clock, not this, so an upper bound on a
// call that waits for a time-out holds on a loaded machine. Where the kernel gives no per-thread
// counts it is the clock's time.
class DureeHorsFileAttente
{
public:
    DureeHorsFileAttente()
        : m_fil(SourceOrdonnancement::Courante().Ouvrir(SourceOrdonnancement::Courante().FilCourant()))
    {
        Redemarrer();
    }

    void Redemarrer()
    {
        m_debutNs = SourceOrdonnancement::Courante().MaintenantNs();
        m_attenteNs = Attente();
    }

    // Read on the constructing thread.
    qint64 Ms() const
    {
        const qint64 murNs = SourceOrdonnancement::Courante().MaintenantNs() - m_debutNs;
        const qint64 attente = Attente();
        const qint64 fileNs = attente >= 0 && m_attenteNs >= 0 ? attente - m_attenteNs : 0;
        return (murNs - fileNs) / 1000000;
    }

private:
    qint64 Attente() const { return m_fil ? m_fil->LireCompteurs().attenteNs : -1; }

    std::unique_ptr<SourceOrdonnancement::Fil> m_fil;
    qint64 m_debutNs = 0;
    qint64 m_attenteNs = -1;
};
