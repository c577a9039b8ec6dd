#pragma once

#include <QString>

// What EvaluerScriptProxy (core/UtilsInternet) asks of the script module: the script's
// FindProxyForURL for `adresse`, with the usual helper functions and a bounded run time.
QString EvaluerScriptProxyJs(const QString& script, const QString& adresse);
