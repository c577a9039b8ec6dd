#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// How long a thread was held: the longest gap between two ticks of a 1 ms timer living on it (a
// nested wait or a slow handler shows as a gap), from Demarrer to Arreter or between two Relever.
// A gap counts the thread's own time only: running, or blocked on a lock, a sleep, a file, another
// thread. The time it stood ready while other programs had every core (its run-queue wait, which
// Linux gives per thread) is left out, so a busy machine does not make a held thread of an idle one.
// Where the kernel does not give that wait, gaps are counted whole.
class MesureBlocage : public QObject
{
public:
    explicit MesureBlocage(QObject* parent = nullptr);
    ~MesureBlocage() override;

    void Demarrer();
    bool Actif() const { return m_minuterie.isActive(); }
    // Ticks served since Demarrer: proof that the thread ran its events meanwhile.
    int Tours() const { return m_tours; }
    // The longest gap seen, in ms; the gap under way when called counts.
    qint64 Arreter();
    // The longest gap since Demarrer or the last Relever, and measuring goes on.
    qint64 Relever();
    // The longest gap of the span just read, in wall-clock ms (the run-queue wait counted).
    qint64 PlusLongMurMs() const { return m_murReleveNs / 1000000; }

    // The calling thread's run-queue wait since it started, in ns; -1 when the kernel does not give it.
    static qint64 AttenteCoeurNs();

private:
    void Noter();
    qint64 LireAttente();

    QTimer m_minuterie;
    QElapsedTimer m_horloge;
    // The measured thread's schedstat, kept open: read at each tick.
    int m_schedstat = -1;
    qint64 m_dernierNs = 0;
    qint64 m_derniereAttenteNs = 0;
    qint64 m_plusLongNs = 0;
    qint64 m_plusLongMurNs = 0;
    qint64 m_murReleveNs = 0;
    int m_tours = 0;
};
