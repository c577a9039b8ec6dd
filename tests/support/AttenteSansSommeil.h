#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

// Waits for `condition` in a plain event loop, looked at on a 1 ms timer. QTest::qWaitFor sleeps
// 10 ms between its turns, which a measure of the window's stalls would count as the program's.
inline bool AttendreSansSommeil(const std::function<bool()>& condition, int delaiMs)
{
    if (condition())
        return true;
    const QDeadlineTimer limite(delaiMs);
    QEventLoop boucle;
    QTimer regard;
    regard.setInterval(1);
    QObject::connect(&regard, &QTimer::timeout, &boucle, [&] {
        if (condition() || limite.hasExpired())
            boucle.quit();
    });
    regard.start();
    boucle.exec();
    return condition();
}
