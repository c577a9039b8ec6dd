#pragma once

#include <QtGlobal>

#include <functional>

class QMutex;
class QWaitCondition;

// The time and the waits that depend on it, behind one seam: tests install a clock they move by hand
// (tests/support/HorlogeManuelle.h), so that no test races a timer or sleeps to prove that nothing
// happened. Every wait is cut into slices of real time so that callers keep looking at their stop
// flags whatever the clock does.
class Horloge
{
public:
    virtual ~Horloge() = default;

    // The installed clock: the system's unless a test installed another.
    static Horloge& Courante();
    // Installs a clock for every thread (not owned); nullptr puts the system's back.
    static void Installer(Horloge* horloge);

    // Milliseconds of a steady clock (only differences mean something).
    virtual qint64 MaintenantMs() const;
    // One wait on the condition (its mutex locked by the caller) until it is woken, the clock reaches
    // echeanceMs or trancheMs of real time have passed; the caller loops on its own predicate.
    virtual void AttendreCondition(QWaitCondition& condition, QMutex& mutex, qint64 echeanceMs,
                                   qint64 trancheMs) const;
    // Waits until the clock has moved on by ms; false as soon as arret() is true (looked at every
    // trancheMs of real time), true when the time has come.
    bool Dormir(qint64 ms, const std::function<bool()>& arret = {}, qint64 trancheMs = 20) const;

protected:
    // One sleep toward echeanceMs of at most trancheMs of real time.
    virtual void AttendreTranche(qint64 echeanceMs, qint64 trancheMs) const;
};
