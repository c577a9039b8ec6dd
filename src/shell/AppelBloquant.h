#pragma once

#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <utility>

// A worker's synchronised call: `action` runs on `cible`'s thread (a screen's) while the worker
// waits for it.
template <typename F> void AppelerBloquant(QObject& cible, F&& action)
{
    QMetaObject::invokeMethod(&cible, std::forward<F>(action), Qt::BlockingQueuedConnection);
}

// Waits on the screens' thread for a worker's end while serving its synchronised calls (a plain
// QThread::wait would never serve them): a local loop that its end quits, no polling.
inline void AttendreFinTache(QThread& tache)
{
    QEventLoop attente;
    QObject::connect(&tache, &QThread::finished, &attente, &QEventLoop::quit, Qt::QueuedConnection);
    // A worker never started has nothing to wait for.
    if (tache.isRunning())
        attente.exec(QEventLoop::ExcludeUserInputEvents);
    tache.wait();
}
