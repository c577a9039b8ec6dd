// Times the real program, from its launch to its first painted main window, on an SQLite
// installation holding 1000 messages and 10^5 recipients in one of them (the message that opens at
// start). The upgrade and the shared datasets must not read large tables whole.
// Needs email, cvlClientDesktop and the web module in ../bin beside this program (or
// EMAIL_PROGRAM_DIR; a folder without the module times a program that links the web engine); the
// installation is laid out in a private folder, with its own registry and XDG folders (the runtime
// folder on a memory file system, as a session's).
// Offscreen unless DISPLAY is set. Each start is timed beside a bare Qt window (this program run
// again with --fenetre-nue) launched and timed the same way, so that the ratio holds on a busy
// machine. Runs as root too (the web engine then runs without its sandbox). Prints its figures;
// not part of the test run.
#include "core/BaseRegistreAppli.h"
#include "core/BoiteMessageScriptee.h"
#include "core/StockRegistre.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "shell/PremierAffichage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <QTextStream>

#include <QWidget>

#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

// Milliseconds with one decimal, without the locale.
QString Ms(qint64 nanosecondes)
{
    return QString::number(nanosecondes / 1e6, 'f', 1).rightJustified(8) + QStringLiteral(" ms");
}

QTextStream& sortie()
{
    static QTextStream flux(stdout);
    return flux;
}

constexpr int NombreMessages = 1000;
constexpr int NombreDestinataires = 100000;

OptionsDataModule Options(const QTemporaryDir& racine, const QString& dossierExecution)
{
    OptionsDataModule options;
    options.dossierProgramme = racine.filePath(QStringLiteral("application"));
    options.dossierExecution = dossierExecution;
    return options;
}

// Where a login session keeps its runtime folder: a memory file system (the session's own when
// there is one). The single-instance lock the program takes at every start is synced there at no
// cost, as on a workstation; on a disk the sync alone would add milliseconds.
QString BaseExecution()
{
    const QString session = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!session.isEmpty() && QFileInfo(session).isDir())
        return session;
    return QFileInfo(QStringLiteral("/dev/shm")).isDir() ? QStringLiteral("/dev/shm") : QDir::tempPath();
}

bool Peupler(TdmProg& module)
{
    SGBD& base = *module.Sgbd();
    QSqlDatabase connexion = module.sqlConnectionTachePrincipale;
    connexion.transaction();
    // The seed scripts may have made a first folder and messages.
    base.ExecuterRequete(QStringLiteral("delete from Messages"));
    base.ExecuterRequete(QStringLiteral("delete from Dossiers"));
    base.ExecuterRequete(
        QStringLiteral("insert into Dossiers ([Indice Dossier], Dossier) values (1, 'Bench')"));
    for (int i = 1; i <= NombreMessages; ++i)
        base.ExecuterRequeteFormat(
            QStringLiteral("insert into Messages ([Indice Message], [Indice Dossier], Message, Titre) values "
                           "(%d, 1, %s, %s)"),
            i, base.FormaterTexteSQL(QStringLiteral("Message %1").arg(i)),
            base.FormaterTexteSQL(QStringLiteral("Subject %1").arg(i)));
    connexion.commit();
    module.SynchroniserTableDestinataires(1, connexion, false);
    const QString table = TdmProg::ObtenirNomTableDestinataires(1);
    connexion.transaction();
    for (int i = 1; i <= NombreDestinataires; ++i)
        base.ExecuterRequeteFormat(
            QStringLiteral("insert into [%s] ([Indice Auto], [Indice Message], Email) values (%d, 1, %s)"),
            table, i, base.FormaterTexteSQL(QStringLiteral("user%1@example.org").arg(i)));
    return connexion.commit();
}

} // namespace

namespace {

bool copier(const QString& source, const QString& cible)
{
    QFile::remove(cible);
    return QFile::copy(source, cible) &&
           QFile::setPermissions(cible, QFile::permissions(source) | QFileDevice::ExeOwner);
}

// Launch to "painted" (the program says it once its window is drawn, then "started" once the
// last message is open, and closes); -1 on failure. `demarre`: launch to "started", when said.
qint64 Lancer(const QString& programme, const QProcessEnvironment& environnement,
              const QStringList& arguments = {}, qint64* demarre = nullptr)
{
    QProcess processus;
    processus.setProcessEnvironment(environnement);
    processus.setWorkingDirectory(QFileInfo(programme).absolutePath());
    processus.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer chrono;
    chrono.start();
    processus.start(programme, arguments);
    qint64 peint = -1;
    QByteArray lu;
    while (peint < 0 && chrono.elapsed() < 120000 && processus.state() != QProcess::NotRunning) {
        processus.waitForReadyRead(20);
        lu += processus.readAllStandardOutput();
        if (lu.contains("painted\n"))
            peint = chrono.nsecsElapsed();
    }
    if (demarre) {
        *demarre = -1;
        while (chrono.elapsed() < 120000 && processus.state() != QProcess::NotRunning &&
               !lu.contains("started\n")) {
            processus.waitForReadyRead(20);
            lu += processus.readAllStandardOutput();
        }
        if (lu.contains("started\n"))
            *demarre = chrono.nsecsElapsed();
    }
    if (!processus.waitForFinished(30000)) {
        processus.kill();
        processus.waitForFinished(5000);
    }
    if (peint < 0)
        QTextStream(stderr) << "no painted window; the program said:\n" << processus.readAllStandardError();
    // With QT_LOGGING_RULES="email.demarrage.etapes.debug=true", the program's steps.
    else if (qEnvironmentVariable("QT_LOGGING_RULES").contains(QLatin1String("email.demarrage.etapes")))
        for (const QByteArray& ligne : processus.readAllStandardError().split('\n'))
            if (ligne.contains("email.demarrage.etapes") || ligne.contains(" ms "))
                sortie() << "    " << ligne << Qt::endl;
    return peint;
}

} // namespace

// The reference: an empty window that says "painted" after its first paint, as the program does.
int FenetreNue(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget fenetre;
    fenetre.resize(1024, 700);
    new PremierAffichage(fenetre, [&fenetre] {
        std::fputs("painted\n", stdout);
        std::fflush(stdout);
        fenetre.close();
    });
    fenetre.show();
    return QApplication::exec();
}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && qstrcmp(argv[1], "--fenetre-nue") == 0)
        return FenetreNue(argc, argv);
    QApplication application(argc, argv);
    BoiteMessage::installer(std::make_unique<BoiteMessageScriptee>());
    const QString binaires = qEnvironmentVariable(
        "EMAIL_PROGRAM_DIR", QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    QTemporaryDir racine;
    for (const char* dossier : {"application", "data", "messages", "reports", "templates", "home"})
        QDir().mkpath(racine.filePath(QString::fromLatin1(dossier)));
    // Private and readable by its owner only, as the program wants it.
    QTemporaryDir execution(BaseExecution() + QStringLiteral("/bench_DemarrageFenetre-XXXXXX"));
    if (!execution.isValid()) {
        QTextStream(stderr) << "cannot make a runtime folder in " << BaseExecution() << Qt::endl;
        return 1;
    }
    const QString application_ = racine.filePath(QStringLiteral("application"));
    for (const char* programme : {"email", "cvlClientDesktop", "libemail_web.so", "libemail_script.so"}) {
        const QString nom = QString::fromLatin1(programme);
        if (!QFile::exists(binaires + QLatin1Char('/') + nom) && nom.endsWith(QLatin1String(".so")))
            continue;
        if (!copier(binaires + QLatin1Char('/') + nom, application_ + QLatin1Char('/') + nom)) {
            QTextStream(stderr) << "cannot copy " << binaires << '/' << nom << Qt::endl;
            return 1;
        }
    }
    const QDir graines(QStringLiteral(EMAIL_SOURCE_DIR "/resources/seed"));
    for (const QString& script : graines.entryList({QStringLiteral("en_*.sql")}, QDir::Files))
        copier(graines.filePath(script), application_ + QLatin1Char('/') + script);
    copier(QStringLiteral(EMAIL_SOURCE_DIR "/resources/data/ispEn.txt"),
           racine.filePath(QStringLiteral("data/ispEn.txt")));
    QFile ini(racine.filePath(QStringLiteral("application/email.ini")));
    if (!ini.open(QIODevice::WriteOnly) || ini.write("[Database]\nType=SQLITE\n") < 0)
        return 1;
    ini.close();
    const QString registre = racine.filePath(QStringLiteral("registre.json"));
    StockRegistre::definirCheminParDefaut(registre);

    QElapsedTimer chrono;
    {
        chrono.start();
        TdmProg module(nullptr, Options(racine, execution.path()));
        if (!module.Demarre()) {
            QTextStream(stderr) << "start failed: " << module.ErreurDemarrage() << Qt::endl;
            return 1;
        }
        sortie() << "empty database created                 " << Ms(chrono.nsecsElapsed()) << Qt::endl;
        chrono.restart();
        if (!Peupler(module))
            return 1;
        sortie() << NombreMessages << " messages, " << NombreDestinataires << " recipients written  "
                 << Ms(chrono.nsecsElapsed()) << Qt::endl;
    }
    // The program opens the message of 10^5 recipients, as after a session spent on it.
    EcrireEntierRegistre(QStringLiteral("IdMsg"), 1);

    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    environnement.insert(QStringLiteral("EMAIL_MESURE_DEMARRAGE"), QStringLiteral("1"));
    environnement.insert(QStringLiteral("EMAIL_REGISTRY_FILE"), registre);
    environnement.insert(QStringLiteral("HOME"), racine.filePath(QStringLiteral("home")));
    environnement.insert(QStringLiteral("XDG_CONFIG_HOME"), racine.filePath(QStringLiteral("home/.config")));
    environnement.insert(QStringLiteral("XDG_DATA_HOME"),
                         racine.filePath(QStringLiteral("home/.local/share")));
    environnement.insert(QStringLiteral("XDG_CACHE_HOME"), racine.filePath(QStringLiteral("home/.cache")));
    environnement.insert(QStringLiteral("XDG_RUNTIME_DIR"), execution.path());
    // The web engine refuses to start as root with its sandbox.
    if (geteuid() == 0)
        environnement.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    const QString nue = QCoreApplication::applicationFilePath();
    for (int tour = 1; tour <= 3; ++tour) {
        const qint64 reference = Lancer(nue, environnement, {QStringLiteral("--fenetre-nue")});
        qint64 demarre = -1;
        const qint64 peint = Lancer(application_ + QStringLiteral("/email"), environnement, {}, &demarre);
        if (peint < 0 || reference < 0)
            return 1;
        sortie() << "start " << tour << ": launch to the first painted main window " << Ms(peint)
                 << "; a bare Qt window " << Ms(reference) << "; ratio "
                 << QString::number(double(peint) / double(reference), 'f', 2)
                 << "; last message open and start-up over " << Ms(demarre) << Qt::endl;
    }
    return 0;
}
