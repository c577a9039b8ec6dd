#include "core/MesureBlocage.h"

#include <algorithm>

MesureBlocage::MesureBlocage(QObject* parent) : QObject(parent)
{
    m_minuterie.setInterval(1);
    m_minuterie.setTimerType(Qt::PreciseTimer);
    connect(&m_minuterie, &QTimer::timeout, this, &MesureBlocage::Noter);
}

void MesureBlocage::Demarrer()
{
    m_plusLongMs = 0;
    m_horloge.start();
    m_dernierMs = 0;
    m_tours = 0;
    m_minuterie.start();
}

qint64 MesureBlocage::Arreter()
{
    Noter();
    m_minuterie.stop();
    return m_plusLongMs;
}

qint64 MesureBlocage::Relever()
{
    const qint64 plusLong = Arreter();
    Demarrer();
    return plusLong;
}

void MesureBlocage::Noter()
{
    const qint64 maintenant = m_horloge.elapsed();
    m_plusLongMs = std::max(m_plusLongMs, maintenant - m_dernierMs);
    m_dernierMs = maintenant;
    ++m_tours;
}
