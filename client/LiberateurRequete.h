#pragma once

#include "database/RequeteLiberee.h"
#include "database/SGBD.h"

// The client's queries: opened printf-style and freed through their SGBD object however the scope
// is left.
using RequeteClient = RequeteLiberee;

template <typename... Args>
RequeteLiberee OuvrirRequeteClient(SGBD& sgbd, const QString& format, const Args&... arguments)
{
    return RequeteLiberee(sgbd, sgbd.OuvrirRequeteFormat(format, arguments...));
}
