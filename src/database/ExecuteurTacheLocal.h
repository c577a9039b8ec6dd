#pragma once

#include "database/ExecuteurTache.h"

// Runs the worker without showing anything: the main thread waits in a local event loop until
// the worker has finished. The default where no progress dialog is given.
class ExecuteurTacheLocal : public ExecuteurTache
{
public:
    bool Executer(QThread& tache, const QString& titre) override;
    void FermerFenetreProgression(QThread& tache) override;
};
