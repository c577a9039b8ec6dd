#pragma once

#include "shell/FinSession.h"

#include <QObject>

#include <utility>

// A worker's synchronised call: `action` runs on `cible`'s thread (a screen's) while the worker
// waits for it; dropped when the session's end comes first (FinSession): false then.
template <typename F> bool AppelerBloquant(QObject& cible, F&& action)
{
    return FinSession::AppelerEnAttendant(cible, std::forward<F>(action));
}
