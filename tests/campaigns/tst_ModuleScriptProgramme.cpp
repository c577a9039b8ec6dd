// The script module as an installed program meets it: loaded from beside the program by the first
// report (on the report's own thread) or proxy script, the engine not mapped before; a program
// whose module is missing still runs and says why its reports cannot be shown.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Runs a helper program copied into a temporary folder, once with the script module beside it and
// once without, and judges it by its exit code, standard output and standard error.
class tst_ModuleScriptProgramme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void moduleACoteDuProgramme_data()
    {
        QTest::addColumn<bool>("module");
        QTest::newRow("module beside the program") << true;
        QTest::newRow("module missing") << false;
    }
    void moduleACoteDuProgramme()
    {
        QFETCH(bool, module);
        QTemporaryDir dossier;
        const QString programme = dossier.filePath(QStringLiteral("programme"));
        // Run from a copy, the program has the module in its own folder only if this test puts it
        // there.
        QVERIFY(QFile::copy(QStringLiteral(EMAIL_AIDE_MODULE_SCRIPT), programme));
        QVERIFY(QFile::setPermissions(programme, QFile::permissions(programme) | QFileDevice::ExeOwner));
        // This path serves twice: as the place the module is copied to, and in the failure reason
        // expected when it is left out.
        const QString fichierModule = dossier.filePath(QStringLiteral("libemail_script.so"));
        if (module)
            QVERIFY(QFile::copy(QStringLiteral(EMAIL_BINARY_DIR "/bin/libemail_script.so"), fichierModule));
        const QString gabarit = dossier.filePath(QStringLiteral("en_t.fr3"));
        QFile fichier(gabarit);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        // The program supplies the row c; with its n of 9 the body gives the "9 sent" expected
        // below.
        fichier.write("<report title=\"T\"><body>{{ c.n }} sent</body></report>");
        fichier.close();

        QProcess processus;
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        environnement.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Nothing but the program's folder may hold the module.
        environnement.remove(QStringLiteral("LD_LIBRARY_PATH"));
        processus.setProcessEnvironment(environnement);
        processus.start(programme, {gabarit});
        QVERIFY(processus.waitForFinished(60000));
        // Checked for both rows: a missing module must not make the program fail.
        QCOMPARE(processus.exitCode(), 0);
        const QString sortie = QString::fromUtf8(processus.readAllStandardOutput());
        const QString erreurs = QString::fromUtf8(processus.readAllStandardError());
        // The engine must not be mapped at start even when the module is there, so that the later
        // lines show it being loaded on demand.
        QVERIFY2(sortie.contains(QLatin1String("engine at start: no\n")), qPrintable(sortie));
        if (module) {
            QVERIFY2(sortie.contains(QLatin1String("report: 9 sent\n")), qPrintable(sortie + erreurs));
            QVERIFY2(sortie.contains(QLatin1String("proxy: PROXY p.example:3128\n")), qPrintable(sortie));
            return;
        }
        // The same reason is expected twice: after the report's message on standard output, and in
        // the proxy warning on standard error.
        const QString raison = QStringLiteral("The library %1 could not be loaded: No such file or directory")
                                   .arg(QDir::toNativeSeparators(fichierModule));
        QVERIFY2(
            sortie.contains(
                QStringLiteral("report: Reports cannot be shown: the script module is missing.\n") + raison),
            qPrintable(sortie));
        // Without the engine the proxy script gives an empty answer, and the program carries on.
        QVERIFY2(sortie.contains(QLatin1String("proxy: \n")), qPrintable(sortie));
        QVERIFY2(erreurs.contains(QStringLiteral("The proxy auto-config script was not run: ") + raison),
                 qPrintable(erreurs));
    }
};

QTEST_GUILESS_MAIN(tst_ModuleScriptProgramme)
#include "tst_ModuleScriptProgramme.moc"
