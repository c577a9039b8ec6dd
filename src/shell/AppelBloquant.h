#pragma once

#include <QMetaObject>
#include <QObject>

#include <utility>

// A worker's synchronised call: `action` runs on `cible`'s thread (a screen's) while the worker
// waits for it.
template <typename F> void AppelerBloquant(QObject& cible, F&& action)
{
    QMetaObject::invokeMethod(&cible, std::forward<F>(action), Qt::BlockingQueuedConnection);
}
