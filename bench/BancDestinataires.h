#pragma once

#include "MesuresBench.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBDMySQL.h"
#include "support/BaseMariaDBTemporaire.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// What the recipient benchmarks share: the generated recipients, the reference programs run in the
// same process tree and timed the same way, and the measure on the tests' MariaDB server.

// The generator and the reference scripts (bench/recipients/reference/).
inline QString DossierReferences()
{
    return QStringLiteral(EMAIL_SOURCE_DIR "/bench/recipients/reference");
}

struct Duree
{
    double mur = 0;
    double cpu = 0; // of this process, or of the program run (its waited-for children)
};

// Runs a program to its end: its output, and its wall and CPU time; throws with its error output
// when it fails.
inline QString
LancerProgramme(const QString& programme, const QStringList& arguments, Duree* duree = nullptr,
                const QProcessEnvironment& environnement = QProcessEnvironment::systemEnvironment())
{
    const double cpu0 = SecondesCpu(RUSAGE_CHILDREN);
    QElapsedTimer chrono;
    chrono.start();
    QProcess processus;
    processus.setProcessEnvironment(environnement);
    processus.start(programme, arguments);
    if (!processus.waitForFinished(-1) || processus.exitStatus() != QProcess::NormalExit ||
        processus.exitCode() != 0)
        throw ErreurBaseDeDonnees(
            QStringLiteral("%1 failed: %2")
                .arg(programme, QString::fromLocal8Bit(processus.readAllStandardError())));
    if (duree)
        *duree = {chrono.nsecsElapsed() / 1e9, SecondesCpu(RUSAGE_CHILDREN) - cpu0};
    return QString::fromLocal8Bit(processus.readAllStandardOutput());
}

// Statements run by the `mariadb` client on the temporary database, as the reference of a measure:
// their output, and their time with the client's start.
inline QString ExecuterClientMariaDB(const BaseMariaDBTemporaire& base, const QString& sql,
                                     Duree* duree = nullptr)
{
    // The password goes through the environment, never on a command line others can read.
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    environnement.insert(QStringLiteral("MYSQL_PWD"), base.MotDePasse());
    return LancerProgramme(
        QStringLiteral("mariadb"),
        {QStringLiteral("--no-defaults"), QStringLiteral("--batch"), QStringLiteral("--skip-column-names"),
         QStringLiteral("--host=%1").arg(base.Hote()), QStringLiteral("--port=%1").arg(base.Port()),
         QStringLiteral("--user=%1").arg(base.Utilisateur()), base.Nom(),
         QStringLiteral("--execute=%1").arg(sql)},
        duree, environnement);
}

inline double Mediane(std::vector<double> valeurs)
{
    std::sort(valeurs.begin(), valeurs.end());
    return valeurs[valeurs.size() / 2];
}

// n generated recipients (";"-separated, a header line) into the file csv.
inline void GenererDestinataires(int n, const QString& csv)
{
    LancerProgramme(QStringLiteral("/usr/bin/python3"),
                    {DossierReferences() + QStringLiteral("/gen_recipients.py"), QString::number(n), csv});
}

// The measure on a temporary database of the tests' MariaDB server, when EMAIL_TEST_MYSQL_* name
// one: 0 when done or skipped, 1 (the reason printed) when it failed.
inline int MesurerSurMariaDB(const QString& prefixe,
                             const std::function<void(SGBDMySQL&, BaseMariaDBTemporaire&)>& mesurer)
{
    if (qEnvironmentVariable("EMAIL_TEST_MYSQL_HOST").isEmpty()) {
        sortie() << "MariaDB: EMAIL_TEST_MYSQL_* not set, skipped" << Qt::endl;
        return 0;
    }
    BaseMariaDBTemporaire base(prefixe);
    const std::unique_ptr<SGBDMySQL> mysql = base.Erreur().isEmpty() ? base.Connecter() : nullptr;
    if (!mysql) {
        sortie() << "MariaDB: " << base.Erreur() << Qt::endl;
        return 1;
    }
    try {
        mesurer(*mysql, base);
    } catch (const ErreurBaseDeDonnees& erreur) {
        sortie() << "MariaDB: " << erreur.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
