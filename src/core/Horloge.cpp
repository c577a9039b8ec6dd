/*
 * Gives the program one replaceable source of monotonic time, with waits built on it. Deadlines
 * are absolute values of MaintenantMs, and each wait is cut into slices so that callers can look
 * at their stop conditions in between.
 */
#include "core/Horloge.h"

#include "core/PassageEntreFils.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

std::atomic<Horloge*> horlogeInstallee{nullptr};

} // namespace

Horloge& Horloge::Courante()
{
    static Horloge systeme;
    Horloge* installee = horlogeInstallee.load();
    return installee ? *installee : systeme;
}

void Horloge::Installer(Horloge* horloge)
{
    // The pointer is not owned: the clock must outlive its use, and null brings the system clock
    // back.
    horlogeInstallee.store(horloge);
}

qint64 Horloge::MaintenantMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Horloge::AttendreCondition(QWaitCondition& condition, QMutex& mutex, qint64 echeanceMs,
                                qint64 trancheMs) const
{
    // One call waits for one slice at most and reports nothing, so the caller must test its
    // condition and the deadline again.
    const qint64 reste = echeanceMs - MaintenantMs();
    if (reste > 0)
        PassageEntreFils::AttendreCondition(condition, mutex, QDeadlineTimer(std::min(reste, trancheMs)));
}

void Horloge::AttendreTranche(qint64 echeanceMs, qint64 trancheMs) const
{
    const qint64 reste = echeanceMs - MaintenantMs();
    if (reste > 0)
        QThread::msleep(static_cast<unsigned long>(std::min(reste, trancheMs)));
}

bool Horloge::Dormir(qint64 ms, const std::function<bool()>& arret, qint64 trancheMs) const
{
    const qint64 echeance = MaintenantMs() + ms;
    for (;;) {
        // The stop test precedes the deadline test, so a stop wins even when ms is 0. With ms 120
        // and slices of 50, the waits are about 50, 50 and 20.
        if (arret && arret())
            return false;
        if (MaintenantMs() >= echeance)
            return true;
        AttendreTranche(echeance, trancheMs);
    }
}
