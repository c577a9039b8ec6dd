#include "database/ExecuteurTacheLocal.h"

#include "core/PassageEntreFils.h"

#include <QEventLoop>
#include <QThread>

bool ExecuteurTacheLocal::Executer(QThread& tache, const QString&)
{
    QEventLoop boucle;
    QObject::connect(&tache, &QThread::finished, &boucle, &QEventLoop::quit, Qt::QueuedConnection);
    PassageEntreFils::SuivreFin(tache);
    tache.start();
    if (!tache.isFinished())
        boucle.exec();
    // finished has been emitted: the thread is past its work, so this returns at once.
    PassageEntreFils::Attendre(tache);
    return true;
}

void ExecuteurTacheLocal::FermerFenetreProgression(QThread& tache)
{
    tache.requestInterruption();
}
