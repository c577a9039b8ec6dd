#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

// How long the window's thread was held: the longest gap between two ticks of a 1 ms timer on it
// (a nested wait or a slow handler shows as a gap) from Demarrer to Arreter.
class MesureBlocage : public QObject
{
public:
    MesureBlocage()
    {
        m_minuterie.setInterval(1);
        m_minuterie.setTimerType(Qt::PreciseTimer);
        connect(&m_minuterie, &QTimer::timeout, this, &MesureBlocage::noter);
    }

    void Demarrer()
    {
        m_plusLongMs = 0;
        m_horloge.start();
        m_dernierMs = 0;
        m_tours = 0;
        m_minuterie.start();
    }

    bool Actif() const { return m_minuterie.isActive(); }
    // Ticks served since Demarrer: proof that the thread ran its events meanwhile.
    int Tours() const { return m_tours; }

    // The longest gap seen, in ms.
    qint64 Arreter()
    {
        noter();
        m_minuterie.stop();
        return m_plusLongMs;
    }

private:
    void noter()
    {
        const qint64 maintenant = m_horloge.elapsed();
        m_plusLongMs = std::max(m_plusLongMs, maintenant - m_dernierMs);
        m_dernierMs = maintenant;
        ++m_tours;
    }

    QTimer m_minuterie;
    QElapsedTimer m_horloge;
    qint64 m_dernierMs = 0;
    qint64 m_plusLongMs = 0;
    int m_tours = 0;
};
