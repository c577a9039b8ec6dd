#include "core/FileUtils.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

QString DonnerNomModule()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString DonnerDossierModule(const QString& nomModule)
{
    if (nomModule.isEmpty())
        return {};
    return nomModule.left(nomModule.lastIndexOf(QLatin1Char('/')) + 1);
}

QString DonnerDossierData(const QString& dossierModule)
{
    QString dossier = dossierModule;
    if (dossier.endsWith(QLatin1Char('/')))
        dossier.chop(1);
    return dossier.left(dossier.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral("data/");
}

QString DonnerDossierSysteme()
{
    return {};
}

bool OuvrirAvecShell(const QString& cheminOuAdresse)
{
    if (cheminOuAdresse.isEmpty())
        return false;
    // An address with a scheme is opened as such; anything else is a local file.
    const QUrl url(cheminOuAdresse, QUrl::StrictMode);
    const bool estAdresse = url.isValid() && url.scheme().size() > 1;
    return QDesktopServices::openUrl(
        estAdresse ? url : QUrl::fromLocalFile(QFileInfo(cheminOuAdresse).absoluteFilePath()));
}
