/*
 * Replaces the database file by a compacted copy without ever exposing a half-written one. Files
 * are prepared under another name in the same folder, then renamed over their target. The order is
 * fixed: backup first, compaction from the backup, replacement last, so a failure before the final
 * rename leaves the database file untouched.
 */
#include "database/Compactage.h"

#include "database/Compacteur.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <system_error>

namespace {

std::filesystem::path CheminSysteme(const QString& chemin)
{
    return std::filesystem::path(QFile::encodeName(chemin).toStdString());
}

// Replaces the target in one step (rename(2)): readers see the old file or the new one.
bool Remplacer(const QString& source, const QString& cible, QString* erreur)
{
    std::error_code code;
    // The error_code form reports a failure without throwing.
    std::filesystem::rename(CheminSysteme(source), CheminSysteme(cible), code);
    if (!code)
        return true;
    if (erreur)
        *erreur = QStringLiteral("%1 could not replace %2: %3")
                      .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(cible),
                           QString::fromLocal8Bit(code.message()));
    return false;
}

// A whole copy under the target name, or nothing: the copy is made beside it, then renamed.
bool CopierEntier(const QString& source, const QString& cible, QString* erreur)
{
    const QString partiel = cible + QStringLiteral(".part");
    // QFile::copy refuses to overwrite, so a partial file left by an interrupted run would make
    // every later copy fail.
    QFile::remove(partiel);
    QFile fichier(source);
    if (!fichier.copy(partiel)) {
        if (erreur)
            *erreur = QStringLiteral("%1 could not be copied to %2: %3")
                          .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(cible),
                               fichier.errorString());
        QFile::remove(partiel);
        return false;
    }
    if (Remplacer(partiel, cible, erreur))
        return true;
    QFile::remove(partiel);
    return false;
}

bool Echec(QString* erreur, const QString& message)
{
    if (erreur)
        *erreur = message;
    return false;
}

} // namespace

bool CompacterFichierBase(const QString& dossierData, Compacteur& compacteur, QString* erreur)
{
    const QDir dossier(dossierData);
    const QString base = dossier.filePath(QString::fromLatin1(FichierBaseAccess));
    const QString temporaire = dossier.filePath(QString::fromLatin1(FichierCompacteTemporaire));
    const QString sauvegarde = dossier.filePath(QString::fromLatin1(FichierSauvegardeCompactage));

    if (!QFile::exists(base)) {
        // A successful restore still returns false, because nothing was compacted; the message
        // tells the two cases apart. If the restore fails, the message below replaces the copy's
        // own error.
        if (QFile::exists(sauvegarde) && CopierEntier(sauvegarde, base, erreur))
            return Echec(erreur,
                         QStringLiteral("%1 was missing: it was restored from %2.")
                             .arg(QDir::toNativeSeparators(base), QDir::toNativeSeparators(sauvegarde)));
        return Echec(
            erreur,
            QStringLiteral("There is no database file %1 to compact.").arg(QDir::toNativeSeparators(base)));
    }
    if (QFile::exists(temporaire) && !QFile::remove(temporaire))
        return Echec(erreur, QStringLiteral("The file %1 left by an earlier compaction could not be deleted.")
                                 .arg(QDir::toNativeSeparators(temporaire)));
    // The previous backup survives until the new copy is complete, since only the rename replaces
    // it.
    if (!CopierEntier(base, sauvegarde, erreur))
        return false;

    QString erreurCompacteur;
    bool compacte = false;
    // Exceptions become an ordinary failure, so the temporary file is still removed below.
    try {
        // Reads the backup, so the compactor is never given the path of the live file.
        compacte = compacteur.Compacter(sauvegarde, temporaire, &erreurCompacteur);
    } catch (const std::exception& exception) {
        erreurCompacteur = QString::fromLocal8Bit(exception.what());
    } catch (...) {
        erreurCompacteur = QStringLiteral("The compaction stopped on an unknown error.");
    }
    // Success needs both a true result and an existing file; otherwise the rename would have
    // nothing to move.
    if (!compacte || !QFile::exists(temporaire)) {
        // Whatever the compactor left is not a database to trust.
        QFile::remove(temporaire);
        if (erreurCompacteur.isEmpty())
            erreurCompacteur = QStringLiteral("The compaction produced no file.");
        return Echec(erreur, erreurCompacteur);
    }
    // The only step that changes an existing database file.
    if (!Remplacer(temporaire, base, erreur)) {
        QFile::remove(temporaire);
        return false;
    }
    return true;
}
