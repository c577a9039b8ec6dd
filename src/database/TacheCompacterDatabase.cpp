#include "database/TacheCompacterDatabase.h"

#include "core/PassageEntreFils.h"
#include "database/ExecuteurTache.h"

#include <QCoreApplication>

TacheCompacterDatabase::TacheCompacterDatabase(std::function<bool()> compacter, ExecuteurTache& executeur,
                                               QObject* parent)
    : QThread(parent), m_compacter(std::move(compacter)), m_executeur(executeur)
{
    PassageEntreFils::SuivreFin(*this);
}

void TacheCompacterDatabase::run()
{
    try {
        m_resultat = m_compacter && m_compacter();
    } catch (...) {
        // A failed compaction is only a false result: the window still closes.
        m_resultat = false;
    }
    if (!isInterruptionRequested() &&
        !PassageEntreFils::Appeler(
            QCoreApplication::instance(), [this] { m_executeur.FermerFenetreProgression(*this); },
            Qt::BlockingQueuedConnection))
        // No event loop to reach: nobody would ever ask this thread to stop.
        requestInterruption();
    while (!isInterruptionRequested())
        msleep(PasAttenteMs);
}
