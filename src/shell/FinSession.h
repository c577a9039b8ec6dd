#pragma once

#include <QObject>

#include <functional>

// The desktop session's end under way (TfApplication::TerminerSession): from then on nothing asks
// the user, the work running stops as its Cancel does, open boxes close, and a worker's
// synchronised call the window's thread has not begun is dropped, so that the window's thread,
// which may be waiting for that worker, never waits on it in turn.
class FinSession : public QObject
{
    Q_OBJECT

public:
    static FinSession& Instance();

    // From any thread: begun, or at least asked (Annoncer).
    static bool Commencee();
    // From any thread, as soon as the end is asked: nothing asks the user from then on, even while
    // the window's thread has not begun the end yet (it may be waiting in a statement).
    static void Annoncer();
    // On the window's thread: tells every listener (commencee) and wakes the waiting calls.
    static void Commencer();
    // The window that began it is gone (a test builds another): the next one starts afresh.
    static void Oublier();

    // From a worker: runs `action` on `cible`'s thread and waits for it, unless the session's end
    // comes before it began (false: it never runs). On `cible`'s thread: runs it at once.
    static bool AppelerEnAttendant(QObject& cible, std::function<void()> action);

Q_SIGNALS:
    void commencee();

private:
    FinSession() = default;
};
