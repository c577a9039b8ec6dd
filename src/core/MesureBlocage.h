#pragma once

#include "core/SourceOrdonnancement.h"

#include <QObject>
#include <QTimer>

#include <memory>

class VeilleFil;

// How long a thread was held: the longest gap between two ticks of a 1 ms timer living on it (a
// nested wait or a slow handler shows as a gap), from Demarrer to Arreter or between two Relever.
// A gap counts the thread's own time only: running, sleeping, waiting on a file, a socket, a pipe
// or a child process, or waiting on the program's other threads while one of them works or sleeps.
// Left out is what another program's load makes it wait: its run-queue wait (Linux gives it per
// thread), and, seen by a watching thread, a wait on a lock or on the display server, or on the
// disk, while no other thread of the program ran (each program thread stood ready for a core, or
// every one was waiting on something outside). Where the kernel gives none of this, gaps count whole.
// The clock and these figures come from the installed SourceOrdonnancement.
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

    // The time since Demarrer, in ms, that the gaps count: the thread's own time.
    qint64 PropreDepuisDemarrageMs();

private:
    void Noter();
    qint64 LireAttente();
    // Run-queue wait plus the waits the watcher left out, in ns.
    qint64 LireExcuse();

    QTimer m_minuterie;
    SourceOrdonnancement* m_source = nullptr;
    // The measured thread's figures, kept open: read at each tick.
    std::unique_ptr<SourceOrdonnancement::Fil> m_lu;
    qint64 m_debutNs = 0;
    qint64 m_dernierNs = 0;
    qint64 m_derniereAttenteNs = 0;
    qint64 m_plusLongNs = 0;
    qint64 m_plusLongMurNs = 0;
    qint64 m_murReleveNs = 0;
    int m_tours = 0;
    qint64 m_excuseDebutNs = 0;
    std::unique_ptr<VeilleFil> m_veille;
};
