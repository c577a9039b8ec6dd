#pragma once

#include <QEventLoop>
#include <QTimer>

#include <functional>

// Waits at most `ms` for `condition`, looking at it every millisecond in a plain event loop. For
// stall measures: QTest::qWaitFor sleeps 10 ms between its looks, and a 1 ms timer on the thread
// counts those sleeps as the window's.
inline bool AttendreSansSommeil(const std::function<bool()>& condition, int ms = 5000)
{
    if (condition())
        return true;
    QEventLoop boucle;
    QTimer regard;
    regard.setTimerType(Qt::PreciseTimer);
    QObject::connect(&regard, &QTimer::timeout, &boucle, [&] {
        if (condition())
            boucle.quit();
    });
    regard.start(1);
    QTimer::singleShot(ms, &boucle, &QEventLoop::quit);
    boucle.exec();
    return condition();
}
