/*
 * Holds the table of files to have on disk and walks it, downloading what is absent. The table is
 * read in groups: the first entry's presence on disk decides for its whole group, and its
 * tailleGroupe gives the step to the next one. Each file is tried on its own, so one failure is
 * logged and the walk goes on.
 */
#include "shell/FichiersExecution.h"

#include "shell/TfTelechargement.h"

#include <QFileInfo>

const QList<FichierExecution>& ListeFichiersExecution()
{
    // Order matters: a group's files must follow its first entry directly. The 3 on the campaign
    // report covers the two reports after it, whose own 1 is never read.
    static const QList<FichierExecution> liste = {
        {QStringLiteral("application/jquery.js"), QStringLiteral("/updateVelmora/js/jquery.js"), true, 1},
        {QStringLiteral("application/jquery.url.js"), QStringLiteral("/updateVelmora/js/jquery.url.js"), true,
         1},
        {QStringLiteral("application/update.js"), QStringLiteral("/updateVelmora/js/update.js"), true, 1},
        {QStringLiteral("reports/en_1. Campaign overview.fr3"),
         QStringLiteral("/updateVelmora/reports/V4/en_1. Campaign overview.fr3"), true, 3},
        {QStringLiteral("reports/en_2. Links analysis.fr3"),
         QStringLiteral("/updateVelmora/reports/V4/en_2. Links analysis.fr3"), true, 1},
        {QStringLiteral("reports/en_3. Failure and unsubscriptions.fr3"),
         QStringLiteral("/updateVelmora/reports/V4/en_3. Failure and unsubscriptions.fr3"), true, 1},
        {QStringLiteral("application/en_messages.sql"), QStringLiteral("/updateVelmora/db/en_messages.sql"),
         true, 2},
        {QStringLiteral("application/en_dossiers.sql"), QStringLiteral("/updateVelmora/db/en_dossiers.sql"),
         true, 1},
        {QStringLiteral("data/ispEn.txt"), QStringLiteral("/updateVelmora/db/ispEn.txt"), false, 1},
    };
    return liste;
}

void TelechargerFichiersManquants(const QString& dossierProgramme)
{
    // The installation root is the program folder's parent ("application" beside "reports").
    const QDir racine(QDir::cleanPath(QDir(dossierProgramme).absolutePath() + QStringLiteral("/..")));
    // Done before the server's address is looked at, so the folder is made even when nothing can
    // be fetched.
    if (!racine.exists(QStringLiteral("reports")))
        racine.mkdir(QStringLiteral("reports"));
    const QString serveur = AdresseServeurMiseAJour();
    // The default: no server, nothing to fetch and nothing worth a line in the log.
    if (serveur.trimmed().isEmpty())
        return;
    const QList<FichierExecution>& liste = ListeFichiersExecution();
    for (qsizetype i = 0; i < liste.size();) {
        const FichierExecution& premier = liste.at(i);
        // The sizes must be at least 1 and add up to the list's length: 0 would loop for ever, and
        // too large a last one would read past the end. For the campaign report i is 3 and fin 6,
        // so the walk resumes at en_messages.sql.
        const qsizetype fin = i + premier.tailleGroupe;
        // Only existence is tested: an empty or outdated file counts as present.
        if (!QFileInfo::exists(racine.filePath(premier.cible))) {
            for (qsizetype j = i; j < fin; ++j) {
                const FichierExecution& f = liste.at(j);
                IssueTelechargement issue;
                // Nobody is asked at start: the reason goes to the program's log only.
                if (!TelechargerFichier(QStringLiteral("Update Corvanel"), serveur, f.distant,
                                        racine.filePath(f.cible), 1, f.verifie, &issue))
                    qCWarning(journalTelechargements).noquote() << issue.raison;
            }
        }
        i = fin;
    }
}
