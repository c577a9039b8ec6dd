// Times the look for this installation's sending client (a scan of the user's processes under
// /proc), as the program's watch runs it every 5 s, with more and more processes of the user
// running: as many as a desktop session has, and more. Prints its figures; not part of the test
// run.
#include "MesuresBench.h"
#include "campaigns/LienClientEnvoi.h"
#include "core/UtilsAppli.h"
#include "database/ContratClientEnvoi.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace {

int ProcessusUtilisateur()
{
    int n = 0;
    const uint moi = QFileInfo(QStringLiteral("/proc/self")).ownerId();
    for (const QString& entree : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        entree.toLongLong(&ok);
        if (ok && QFileInfo(QStringLiteral("/proc/") + entree).ownerId() == moi)
            ++n;
    }
    return n;
}

QString Ms(qint64 ns)
{
    return QString::number(double(ns) / 1e6, 'f', 2).rightJustified(7) + QStringLiteral(" ms");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QTemporaryDir dossier;
    OptionsLienClientEnvoi options;
    options.dossierProgramme = dossier.path();
    // Present, so that the scan compares every process's paths with it.
    QFile client(dossier.filePath(NomProgrammeClientEnvoi));
    if (!client.open(QIODevice::WriteOnly))
        return 1;
    client.close();
    const LienClientEnvoi lien(options);
    QList<qint64> ajoutes;
    for (const int cible : {0, 200, 400, 800}) {
        while (ajoutes.size() < cible) {
            qint64 pid = 0;
            if (!QProcess::startDetached(QStringLiteral("/bin/sleep"), {QStringLiteral("300")}, {}, &pid))
                break;
            ajoutes.append(pid);
        }
        std::vector<qint64> temps;
        for (int i = 0; i < 21; ++i) {
            QElapsedTimer chrono;
            chrono.start();
            if (lien.EstLance())
                return 1;
            temps.push_back(chrono.nsecsElapsed());
        }
        std::sort(temps.begin(), temps.end());
        sortie() << ProcessusUtilisateur() << " processes of the user: scan median "
                 << Ms(temps[temps.size() / 2]) << ", longest " << Ms(temps.back()) << Qt::endl;
    }
    TerminerProcessus(ajoutes);
    return 0;
}
