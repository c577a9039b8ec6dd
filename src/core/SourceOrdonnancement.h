#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <sys/types.h>

#include <functional>
#include <memory>

// What the kernel tells of this process's threads (a steady clock, each thread's run time, run-queue
// wait, state and wait point) and the pace of a watcher's looks, behind one seam, as Horloge is for
// time: a test installs a scripted source (tests/support/OrdonnancementScripte.h) and checks the
// stall measure's arithmetic and decisions whatever the scheduler does with the machine's load.
class SourceOrdonnancement
{
public:
    // A thread's scheduling counts: equal counts at two looks mean it did not run in between.
    struct Compteurs
    {
        qint64 executionNs = -1; // time run on a core
        qint64 attenteNs = -1;   // time stood ready for a core
        qint64 passages = -1;    // times put on a core
        bool operator==(const Compteurs&) const = default;
    };

    // One thread's figures, its files kept open between two looks; read from any thread.
    class Fil
    {
    public:
        virtual ~Fil() = default;
        // -1 in every field when the kernel does not give them.
        virtual Compteurs LireCompteurs() = 0;
        // 'R' running or ready, 'S' asleep, 'D' waiting on the disk...; '?' when unknown.
        virtual char Etat() = 0;
        // The kernel function an asleep thread waits in ("futex_wait_queue", "do_sys_poll"...).
        virtual QByteArray PointAttente() = 0;
        // Asleep in a poll on the display server's connection alone.
        virtual bool AttendAffichage() = 0;
    };

    // Calls a look over and over until destroyed.
    class Cadence
    {
    public:
        virtual ~Cadence() = default;
    };

    virtual ~SourceOrdonnancement() = default;

    // The installed source: the kernel's unless a test installed another.
    static SourceOrdonnancement& Courante();
    // Installs a source for every thread (not owned); nullptr puts the kernel's back.
    static void Installer(SourceOrdonnancement* source);

    // Nanoseconds of a steady clock (only differences mean something).
    virtual qint64 MaintenantNs();
    // The calling thread.
    virtual pid_t FilCourant();
    // Another thread of this process; nullptr when its figures cannot be read.
    virtual std::unique_ptr<Fil> Ouvrir(pid_t fil);
    // The process's threads but the calling one.
    virtual QList<pid_t> AutresFils();
    // Calls regard from a thread of its own every millisecond until the cadence is destroyed.
    virtual std::unique_ptr<Cadence> Cadencer(std::function<void()> regard);
};
