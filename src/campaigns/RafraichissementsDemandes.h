#pragma once

#include <QString>

#include <functional>

// What the demand listener's notices refresh, run on the GUI thread inside its synchronised calls.
// An empty member is skipped. A member may throw: the listener reports the error in the log (the
// remove-list and hard-bounce refreshes ignore their own errors, as a stale list is harmless).
struct RafraichissementsDemandes
{
    std::function<void()> listeRouge;        // notice 2
    std::function<void()> listeRougeDossier; // notice 7
    std::function<void()> hardBounces;       // notice 8
    std::function<void()> historique;        // notice 3
    std::function<void()> fileEnvoi;         // notice 4
    std::function<void()> parametresPoste;   // notice 11
    // Notice 6: one line of the sending log (JournalSuivi::AjouterLigne).
    std::function<void(const QString& infos)> ajouterLigneLog;

    // The data module's datasets, each refreshed only when open, and the captions of their tabs
    // (EcransDonnees). On an Access database the remove lists are refreshed twice and the hard
    // bounces wait 500 ms first. No log: the caller sets ajouterLigneLog.
    static RafraichissementsDemandes DuDataModule();
};

// Refreshes this workstation's settings row tParamAppli of the data module (when open).
void RelireParametresPoste();
