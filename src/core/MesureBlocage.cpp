/*
 * Measures how long a thread went without serving a 1 ms timer, less the waits it is excused for.
 * Noter does the work at each tick, from the clock and the growth of LireExcuse since the previous
 * tick. Demarrer sets the starting values both are compared with.
 */
#include "core/MesureBlocage.h"

#include "core/VeilleFil.h"

#include <algorithm>

MesureBlocage::MesureBlocage(QObject* parent) : QObject(parent)
{
    m_minuterie.setInterval(1);
    m_minuterie.setTimerType(Qt::PreciseTimer);
    connect(&m_minuterie, &QTimer::timeout, this, &MesureBlocage::Noter);
}

MesureBlocage::~MesureBlocage() = default;

void MesureBlocage::Demarrer()
{
    // Started on the thread it measures: the figures are that thread's.
    m_source = &SourceOrdonnancement::Courante();
    m_veille.reset();
    const pid_t fil = m_source->FilCourant();
    m_lu = m_source->Ouvrir(fil);
    m_veille = std::make_unique<VeilleFil>(fil, *m_source);
    m_plusLongNs = 0;
    m_plusLongMurNs = 0;
    // The excuse is a running total that need not begin at 0, so only its growth from here on
    // counts.
    m_derniereAttenteNs = LireExcuse();
    m_excuseDebutNs = m_derniereAttenteNs;
    m_debutNs = m_source->MaintenantNs();
    m_dernierNs = 0;
    m_tours = 0;
    m_minuterie.start();
}

qint64 MesureBlocage::Arreter()
{
    Noter();
    m_minuterie.stop();
    m_veille.reset();
    // Kept apart because Relever restarts at once, which clears m_plusLongMurNs.
    m_murReleveNs = m_plusLongMurNs;
    return m_plusLongNs / 1000000;
}

qint64 MesureBlocage::Relever()
{
    const qint64 plusLong = Arreter();
    Demarrer();
    return plusLong;
}

qint64 MesureBlocage::LireAttente()
{
    const qint64 attente = m_lu ? m_lu->LireCompteurs().attenteNs : -1;
    // After one failed read the figures are dropped and the wait reads as 0 until the next
    // Demarrer.
    if (attente < 0)
        m_lu.reset();
    return std::max<qint64>(attente, 0);
}

qint64 MesureBlocage::LireExcuse()
{
    return LireAttente() + (m_veille ? m_veille->ExcuseNs() : 0);
}

qint64 MesureBlocage::PropreDepuisDemarrageMs()
{
    if (!m_source)
        return 0;
    return (m_source->MaintenantNs() - m_debutNs - (LireExcuse() - m_excuseDebutNs)) / 1000000;
}

void MesureBlocage::Noter()
{
    if (!m_source)
        return;
    // The clock and the waits read together: a wait between the two readings would count against
    // this gap although the clock read before it left it to the next.
    qint64 attente = LireExcuse();
    qint64 maintenant = 0;
    for (int essai = 0; essai < 3; ++essai) {
        maintenant = m_source->MaintenantNs() - m_debutNs;
        const qint64 apres = LireExcuse();
        if (apres == attente)
            break;
        attente = apres;
    }
    const qint64 ecart = maintenant - m_dernierNs;
    m_plusLongMurNs = std::max(m_plusLongMurNs, ecart);
    // A gap of 12 ms during which the excuse grew by 5 ms counts as 7. If the total falls, as when
    // the figures are dropped, nothing is subtracted.
    m_plusLongNs = std::max(m_plusLongNs, ecart - std::max<qint64>(attente - m_derniereAttenteNs, 0));
    m_dernierNs = maintenant;
    m_derniereAttenteNs = attente;
    ++m_tours;
}
