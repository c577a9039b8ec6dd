#pragma once

#include <QScopeGuard>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs the action once the modal dialog shows (the calls made before its exec may spin event loops
// of their own); a failed check that leaves the action early still closes the dialog. `montre`,
// when given, tells whether it showed by the time the caller looks (the action then never runs
// when it did not).
inline void QuandVisible(QWidget& dialogue, std::function<void()> action, bool* montre = nullptr)
{
    if (montre) {
        *montre = false;
        QTimer::singleShot(0, &dialogue, [&dialogue, action = std::move(action), montre] {
            *montre = dialogue.isVisible();
            if (!*montre)
                return;
            const auto fermer = qScopeGuard([&dialogue] {
                if (dialogue.isVisible())
                    QMetaObject::invokeMethod(&dialogue, "reject");
            });
            action();
        });
        return;
    }
    auto* minuterie = new QTimer(&dialogue);
    QObject::connect(minuterie, &QTimer::timeout, &dialogue,
                     [&dialogue, minuterie, action = std::move(action)] {
                         if (!dialogue.isVisible())
                             return;
                         minuterie->stop();
                         minuterie->deleteLater();
                         const auto fermer = qScopeGuard([&dialogue] {
                             if (dialogue.isVisible())
                                 QMetaObject::invokeMethod(&dialogue, "reject");
                         });
                         action();
                     });
    minuterie->start(10);
}
