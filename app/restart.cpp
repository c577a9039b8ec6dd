// restart <process id> <command> [arguments...]
// Waits until the given process has ended, then starts the command and leaves it running. The
// program of the command is looked up beside this program, then in the current folder, then in
// PATH. A single argument after the id is taken as a whole command line (quotes group words).

#include "core/UtilsAppli.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>

namespace {

QString trouverProgramme(const QString& nom)
{
    if (nom.contains(QLatin1Char('/')))
        return nom;
    for (const QString& dossier : {QCoreApplication::applicationDirPath(), QDir::currentPath()}) {
        const QFileInfo candidat(dossier + QLatin1Char('/') + nom);
        if (candidat.isFile() && candidat.isExecutable())
            return candidat.absoluteFilePath();
    }
    const QString trouve = QStandardPaths::findExecutable(nom);
    return trouve.isEmpty() ? nom : trouve;
}

int usage()
{
    std::fputs("usage: restart <process id> <command> [arguments...]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() < 2)
        return usage();
    bool ok = false;
    const qint64 pid = arguments.takeFirst().toLongLong(&ok);
    if (!ok || pid <= 0)
        return usage();
    if (arguments.size() == 1)
        arguments = QProcess::splitCommand(arguments.first());
    if (arguments.isEmpty())
        return usage();

    while (EstProcessusVivant(pid))
        QThread::msleep(100);

    const QString programme = trouverProgramme(arguments.takeFirst());
    if (!QProcess::startDetached(programme, arguments)) {
        std::fprintf(stderr, "restart: cannot start %s\n", qPrintable(programme));
        return 1;
    }
    return 0;
}
