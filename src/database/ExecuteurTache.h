#pragma once

#include <QString>

class QThread;

// Runs a worker thread from the main thread under whatever the user should see meanwhile (the
// modal progress dialog of the shell, or nothing). The worker, at the end of its work, has the
// main thread call FermerFenetreProgression (synchronised call) unless it was asked to stop, and
// then waits until it is asked to stop.
class ExecuteurTache
{
public:
    virtual ~ExecuteurTache() = default;
    // Starts the thread and returns once it has finished; true when it ran to its end normally
    // (the dialog closed with OK). Never blocks the main thread in QThread::wait() on a running
    // worker: the wait is a local event loop, so synchronised calls get through.
    virtual bool Executer(QThread& tache, const QString& titre) = 0;
    // Main thread: the worker's work is done. Must lead to tache.requestInterruption().
    virtual void FermerFenetreProgression(QThread& tache) = 0;
};
