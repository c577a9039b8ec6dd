#pragma once

#include "core/Horloge.h"
#include "core/PassageEntreFils.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>

// A clock that only moves when the test moves it. Installed for its lifetime. Waits on it poll in
// slices of a few real milliseconds, so that a thread sees the new time soon after Avancer.
class HorlogeManuelle : public Horloge
{
public:
    HorlogeManuelle() { Horloge::Installer(this); }
    ~HorlogeManuelle() override { Horloge::Installer(nullptr); }
    HorlogeManuelle(const HorlogeManuelle&) = delete;
    HorlogeManuelle& operator=(const HorlogeManuelle&) = delete;

    qint64 MaintenantMs() const override { return m_maintenant.load(); }

    void AttendreCondition(QWaitCondition& condition, QMutex& mutex, qint64 echeanceMs,
                           qint64 trancheMs) const override
    {
        if (echeanceMs <= MaintenantMs())
            return;
        if (m_avanceSeule) {
            AllerA(echeanceMs);
            return;
        }
        ++m_attentes;
        PassageEntreFils::AttendreCondition(condition, mutex,
                                            QDeadlineTimer(std::min<qint64>(trancheMs, TrancheReelleMs)));
    }

    void Avancer(qint64 ms) { m_maintenant += ms; }
    // From now on every wait moves the clock to its deadline at once, as if that time had passed:
    // a test reads from the clock how long the code under test waited.
    void AvancerAChaqueAttente(bool oui) { m_avanceSeule = oui; }

    // Moves the clock once a thread has been seen waiting on it since the last move, so that its
    // deadline was set before the move (false when none waited within delaiReelMs).
    bool AvancerApresAttente(qint64 ms, int delaiReelMs = 10000)
    {
        const QDeadlineTimer limite(delaiReelMs);
        while (m_attentes.load() == 0) {
            if (limite.hasExpired())
                return false;
            QThread::msleep(1);
        }
        m_attentes = 0;
        Avancer(ms);
        return true;
    }

protected:
    void AttendreTranche(qint64 echeanceMs, qint64) const override
    {
        if (echeanceMs <= MaintenantMs())
            return;
        if (m_avanceSeule) {
            AllerA(echeanceMs);
            return;
        }
        ++m_attentes;
        QThread::msleep(TrancheReelleMs);
    }

private:
    void AllerA(qint64 echeanceMs) const
    {
        qint64 maintenant = m_maintenant.load();
        while (maintenant < echeanceMs && !m_maintenant.compare_exchange_weak(maintenant, echeanceMs)) {
        }
    }

    static constexpr qint64 TrancheReelleMs = 2;
    mutable std::atomic<qint64> m_maintenant{1'000'000};
    std::atomic_bool m_avanceSeule{false};
    mutable std::atomic_int m_attentes{0};
};
