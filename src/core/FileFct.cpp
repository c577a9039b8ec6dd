#include "core/FileFct.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the folder with mode 0700 when missing and accepts it only when it is a real folder
// of ours closed to everyone else, so that nobody can plant files or links in it.
bool dossierPrive(const QByteArray& chemin)
{
    if (::mkdir(chemin.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat etat
    {
    };
    if (::lstat(chemin.constData(), &etat) != 0)
        return false;
    return S_ISDIR(etat.st_mode) && etat.st_uid == ::getuid() && (etat.st_mode & 0077) == 0;
}

} // namespace

QString DonnerDossierDonneesAppli()
{
    const QString dossier = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dossier.isEmpty() || !QDir().mkpath(dossier))
        return {};
    return dossier.endsWith(QLatin1Char('/')) && dossier.size() > 1 ? dossier.chopped(1) : dossier;
}

QString DonnerDossierProgrammes()
{
    return {};
}

QString DonnerDossierTemporaire()
{
    QString dossier;
    const QString execution = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!execution.isEmpty() && QDir(execution).exists())
        dossier = execution + QStringLiteral("/email");
    else
        dossier = QDir::tempPath() + QStringLiteral("/email-") + QString::number(::getuid());
    dossier = QDir::cleanPath(dossier);
    if (!dossierPrive(QFile::encodeName(dossier)))
        return {};
    return dossier + QLatin1Char('/');
}
