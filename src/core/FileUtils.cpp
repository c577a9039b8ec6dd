/*
 * Works out the program's folders by cutting text from the path of the running executable, and
 * hands files or addresses to the desktop. The folder functions chain through their default
 * arguments: program file, its folder, then the data folder beside it.
 */
#include "core/FileUtils.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>

QString DonnerNomModule()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString DonnerDossierModule(const QString& nomModule)
{
    if (nomModule.isEmpty())
        return {};
    // Without any "/", lastIndexOf gives -1 and the result is empty.
    return nomModule.left(nomModule.lastIndexOf(QLatin1Char('/')) + 1);
}

QString DonnerDossierData(const QString& dossierModule)
{
    QString dossier = dossierModule;
    // The final "/" must go first, or the cut below would stop at it: "/opt/x/bin/" becomes
    // "/opt/x/bin", then "/opt/x/data/".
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
    // A one-letter scheme, as in "c:notes", is taken for a file name.
    const bool estAdresse = url.isValid() && url.scheme().size() > 1;
    return QDesktopServices::openUrl(
        estAdresse ? url : QUrl::fromLocalFile(QFileInfo(cheminOuAdresse).absoluteFilePath()));
}

QString RaisonOuvertureRefusee(const QString& chemin)
{
    if (!QFileInfo(chemin).isReadable())
        return QStringLiteral("You are not allowed to read this file.");
    // The desktop opens files through xdg-open.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return QStringLiteral("No program to open files is installed on this workstation (xdg-open was not "
                              "found).");
    return QStringLiteral("No program of this workstation is set to open files of this kind (%1).")
        .arg(QMimeDatabase().mimeTypeForFile(chemin).comment());
}
