#pragma once

#include "shell/TfApplication.h"

#include <QCoreApplication>

// Main-window hooks for tests. The sending client's name is one no process bears: the client tests
// run real cvlClientDesktop processes in parallel, which a test window's shutdown must not end.
inline ServicesApplication ServicesDeTest()
{
    ServicesApplication services;
    services.nomClientEnvoi = QStringLiteral("aucun-client-%1").arg(QCoreApplication::applicationPid());
    return services;
}
