/*
 * Holds the installed screens in an atomic pointer that is not owned; while it is null, courant()
 * returns a static silent instance.
 */
#include "database/EcransDonnees.h"

#include <atomic>

namespace {

EcransDonnees g_silencieux;
std::atomic<EcransDonnees*> g_courant{nullptr};

} // namespace

EcransDonnees& EcransDonnees::courant()
{
    EcransDonnees* ecrans = g_courant.load();
    return ecrans ? *ecrans : g_silencieux;
}

void EcransDonnees::installer(EcransDonnees* ecrans)
{
    g_courant.store(ecrans);
}
