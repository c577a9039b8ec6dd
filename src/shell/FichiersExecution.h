#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

// The runtime files an installation needs and the update server supplies: the reports folder,
// the report templates, the seed scripts, the editor's scripts and the provider list. Missing
// ones are fetched at start (with the download dialog). Windows libraries have no counterpart
// here.
struct FichierExecution
{
    QString cible;   // relative to the installation root ("application/..", "reports/..", "data/..")
    QString distant; // path on the update server
    // Run, loaded or executed after the download: HTTPS and the published SHA-256 are required.
    bool verifie;
    // Fetched with the files after it while this first one is missing (the group rule): the
    // others are not looked at when it exists.
    int tailleGroupe;
};

// The list, in the order it is walked.
const QList<FichierExecution>& ListeFichiersExecution();

// Creates "reports" beside the program folder when missing, then fetches what the list says is
// missing from the update server (nothing at all when no server is set). Nothing is shown: a file
// that could not be fetched is left as it was and the reason goes to the program's log.
void TelechargerFichiersManquants(const QString& dossierProgramme = QDir::currentPath());
