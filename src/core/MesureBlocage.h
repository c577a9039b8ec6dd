#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// How long a thread was held: the longest gap between two ticks of a 1 ms timer living on it (a
// nested wait or a slow handler shows as a gap), from Demarrer to Arreter or between two Relever.
class MesureBlocage : public QObject
{
public:
    explicit MesureBlocage(QObject* parent = nullptr);

    void Demarrer();
    bool Actif() const { return m_minuterie.isActive(); }
    // Ticks served since Demarrer: proof that the thread ran its events meanwhile.
    int Tours() const { return m_tours; }
    // The longest gap seen, in ms; the gap under way when called counts.
    qint64 Arreter();
    // The longest gap since Demarrer or the last Relever, and measuring goes on.
    qint64 Relever();

private:
    void Noter();

    QTimer m_minuterie;
    QElapsedTimer m_horloge;
    qint64 m_dernierMs = 0;
    qint64 m_plusLongMs = 0;
    int m_tours = 0;
};
