#pragma once

#include <QObject>

#include <functional>

#include <memory>
#include <thread>

class QSocketNotifier;
class TdmProg;
class TfApplication;

// The desktop session's end reaches the program as a signal: SIGTERM at a logout or a shutdown,
// SIGHUP when its terminal or session goes, SIGINT from a terminal. The handler only writes the
// signal's number into a pipe; a socket notifier reads it in the thread that made the object (the
// window's), which then ends the program as it would end any other way, saving what can be.
// The window's thread may be held meanwhile (a statement waiting on a server that does not
// answer): `annonce`, when given, runs at once on a thread of the object's own, to cut that wait
// short; it must touch nothing of the window's. One object at a time; its destruction gives the
// signals back their default action and drops the action of an unforeseen exit.
class SignauxFin : public QObject
{
    Q_OBJECT

public:
    explicit SignauxFin(QObject* parent = nullptr, std::function<void()> annonce = {});
    ~SignauxFin() override;

    // False when the pipe or a handler could not be set up (the log says why).
    bool Installe() const { return m_notificateur != nullptr; }

    // What runs when the process is made to exit while the window lives: the X connection broken
    // (the display server gone), Qt's platform plugin calls exit() from inside the event loop, and
    // nothing unwinds. It must neither show nor wait for anything. Empty: nothing.
    static void DefinirFinImprevue(std::function<void()> action);

Q_SIGNALS:
    // A signal asked the end (its number); repeated signals while the end is under way come too.
    void finDemandee(int signal);

private:
    void Lire();

    void Annoncer();

    int m_tube[2] = {-1, -1};
    QSocketNotifier* m_notificateur = nullptr;
    int m_tubeAnnonce[2] = {-1, -1};
    std::function<void()> m_annonce;
    std::thread m_filAnnonce;
};

// The program's wiring, for its entry function and the tests that build its window: the signals
// end the window's session (the pages save what they can, no question, exit code 0) and an
// unforeseen exit commits the pages and gives up the single-instance lock, since nothing is
// destroyed then. Undone when the object goes, before the window and the data module.
std::unique_ptr<SignauxFin> BrancherFinSession(TfApplication& fenetre, TdmProg& module);
