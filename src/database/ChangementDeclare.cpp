/*
 * Counts the live ChangementDeclare objects of a thread, and keeps one list of repair texts shared
 * by all threads under a mutex.
 */
#include "database/ChangementDeclare.h"

#include <QMutex>
#include <QMutexLocker>

#include <utility>

namespace {

// A counter rather than a flag, so that nested objects work.
thread_local int changementsEnCours = 0;

QMutex& VerrouReparations()
{
    static QMutex verrou;
    return verrou;
}

QStringList& Reparations()
{
    static QStringList reparations;
    return reparations;
}

} // namespace

ChangementDeclare::ChangementDeclare()
{
    ++changementsEnCours;
}

ChangementDeclare::~ChangementDeclare()
{
    --changementsEnCours;
}

bool ChangementDeclare::EnCours()
{
    return changementsEnCours > 0;
}

void ChangementDeclare::Signaler(const QString& texte)
{
    const QMutexLocker verrou(&VerrouReparations());
    Reparations().append(texte);
}

QStringList ChangementDeclare::Prendre()
{
    const QMutexLocker verrou(&VerrouReparations());
    // Empties the list under the lock.
    return std::exchange(Reparations(), {});
}
