/*
 * Keeps the process-wide flags of the session's end and lets a worker run an action on another
 * thread without a deadlock when that end comes. One mutex guards both the flags' setting and each
 * call's state, and one condition variable wakes all the waiting workers, each of which checks its
 * own call again.
 */
#include "shell/FinSession.h"

#include "core/PassageEntreFils.h"

#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

std::atomic<bool> finCommencee{false};
std::atomic<bool> finAnnoncee{false};
std::mutex verrou;
std::condition_variable reveil;

// One call: begun by the window's thread (then waited for to its end), or dropped.
struct Appel
{
    bool commence = false;
    bool fini = false;
    bool abandonne = false;
};

} // namespace

FinSession& FinSession::Instance()
{
    // Never deleted, so it outlives the other static objects at exit.
    static auto* instance = new FinSession;
    return *instance;
}

bool FinSession::Commencee()
{
    return finCommencee.load() || finAnnoncee.load();
}

void FinSession::Annoncer()
{
    {
        // Set under the mutex: otherwise a worker that had just tested its condition could fall
        // asleep after the wake-up and miss it.
        const std::lock_guard<std::mutex> garde(verrou);
        finAnnoncee.store(true);
    }
    reveil.notify_all();
}

void FinSession::Commencer()
{
    {
        const std::lock_guard<std::mutex> garde(verrou);
        // A second call finds the flag already set and emits nothing.
        if (finCommencee.exchange(true))
            return;
    }
    reveil.notify_all();
    Q_EMIT Instance().commencee();
}

void FinSession::Oublier()
{
    finCommencee.store(false);
    finAnnoncee.store(false);
}

bool FinSession::AppelerEnAttendant(QObject& cible, std::function<void()> action)
{
    if (QThread::currentThread() == cible.thread()) {
        action();
        return true;
    }
    // Shared with the queued action, which may still run after the worker has given up and
    // returned.
    auto appel = std::make_shared<Appel>();
    {
        std::unique_lock<std::mutex> garde(verrou);
        if (Commencee())
            return false;
    }
    PassageEntreFils::Appeler(
        &cible,
        [appel, action = std::move(action)] {
            {
                const std::lock_guard<std::mutex> garde(verrou);
                // Tested and marked begun under one lock, so a call is either begun or dropped,
                // never both.
                if (appel->abandonne)
                    return;
                appel->commence = true;
            }
            // Told even when the action throws: the worker must not wait for good.
            const auto fin = qScopeGuard([&appel] {
                {
                    const std::lock_guard<std::mutex> garde(verrou);
                    appel->fini = true;
                }
                reveil.notify_all();
            });
            action();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> garde(verrou);
    // Once begun, the action is waited for even if the session ends, as it may use the caller's
    // locals.
    reveil.wait(garde, [&] { return appel->fini || (Commencee() && !appel->commence); });
    if (appel->fini)
        return true;
    appel->abandonne = true;
    return false;
}
