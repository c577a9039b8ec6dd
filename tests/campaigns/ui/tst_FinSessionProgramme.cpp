// ctest-labels: gui webengine
#include "campaigns/JournalSuivi.h"
#include "campaigns/ui/FenetreProgramme.h"
#include "core/BaseRegistreAppli.h"
#include "core/BoiteMessageScriptee.h"
#include "core/InitialisationApplication.h"
#include "core/StockRegistre.h"
#include "core/VarGlob.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "messages/ui/EditeurHtml.h"
#include "messages/ui/TfPageMessage.h"
#include "shell/ApplicationEmail.h"
#include "shell/EmplacementImage.h"
#include "shell/ModuleWeb.h"
#include "shell/ServicesDemarrageProgramme.h"
#include "shell/SignauxFin.h"
#include "shell/TfApplication.h"
#include "shell/support/ServicesDeTest.h"
#include "support/PageMessageTest.h"
#include "support/ProcessusInstallation.h"
#include "support/VerrouSQLiteExterne.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <csignal>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr int AttenteMs = 120000;

OptionsDataModule OptionsInstallation(const QString& racine)
{
    OptionsDataModule options;
    options.dossierProgramme = racine + QStringLiteral("/application");
    options.dossierExecution = racine + QStringLiteral("/run");
    return options;
}

// The child: the program as its entry function builds it, over the installation `racine`; once
// its start-up is over it types into the open message's Subject, says "typed" on its output, and
// runs until something ends it.
int ProgrammeEnfant(int argc, char* argv[], const QString& racine)
{
    ApplicationEmail::PreparerMoteurWeb();
    ApplicationEmail application(argc, argv);
    BoiteMessage::installer(std::make_unique<BoiteMessageScriptee>());
    StockRegistre::definirCheminParDefaut(racine + QStringLiteral("/registre.json"));
    InitialisationApplication& initialisation = initialisationApplication();
    EnregistrerInitialisationVarGlob(initialisation);
    EnregistrerInitialisationDataModule(initialisation);
    initialisation.Initialiser();
    // The program's start-up services; the prompt and the server dialog are noted and answered
    // Cancel, the boxes written out.
    OptionsDataModule options = OptionsInstallation(racine);
    options.services = ServicesDemarrageProgramme();
    options.services.demanderMotDePasseAdmin = [] {
        std::puts("asked: administrator password");
        return false;
    };
    options.services.afficherParametresServeur = [] {
        std::puts("asked: database connection parameters");
        return false;
    };
    options.services.signaler = [](BoiteMessage::Genre, const QString& texte) {
        std::printf("box: %s\n", qPrintable(QString(texte).replace(QLatin1Char('\n'), QLatin1Char('|'))));
    };
    auto module = std::make_unique<TdmProg>(nullptr, options);
    // As the program: a refused start ends with its reason told and no window.
    if (!module->Demarre())
        return 1;
    std::puts("window");
    ModuleWeb::Instance().DefinirChemin(QStringLiteral(EMAIL_BINARY_DIR "/bin/libemail_web.so"));
    auto journal = std::make_unique<JournalSuivi>();
    auto fenetre = std::make_unique<TfApplication>(CreerServicesProgramme(*journal));
    InscrirePagesProgramme(*fenetre, *journal);
    auto finSession = BrancherFinSession(*fenetre, *module);
    QObject::connect(fenetre.get(), &TfApplication::demarrageTermine, fenetre.get(), [&fenetre] {
        auto* page = static_cast<TfPageMessage*>(fenetre->Page(TfApplication::PageMessage));
        // Typed once the HTML editor's view is made and answers, as by a user who has worked a
        // while: the web engine's threads no longer make windows on the display the test takes
        // away, and the view's making no longer takes the focus from the Subject.
        page->afficheurWeb->Actualiser(fenetre.get(), [&fenetre, page] {
            QLineEdit* sujet = page->edTitreMessage;
            fenetre->activateWindow();
            QTest::mouseClick(sujet, Qt::LeftButton);
            sujet->end(false);
            QTest::keyClicks(sujet, QStringLiteral(" urgent"));
            std::fputs(sujet->text() == QLatin1String("Promo news urgent") ? "typed\n" : "not typed\n",
                       stdout);
            std::fflush(stdout);
        });
    });
    fenetre->show();
    const int code = QApplication::exec();
    finSession.reset();
    const bool demarree = fenetre->Demarree();
    fenetre.reset();
    journal.reset();
    module.reset();
    initialisation.Terminer();
    return demarree ? code : 1;
}

// The Subject of message 3 as the database holds it.
QString TitreEnregistre(const QString& racine)
{
    QString titre;
    {
        QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lecture"));
        base.setDatabaseName(racine + QStringLiteral("/data/email.db"));
        if (base.open()) {
            QSqlQuery requete(base);
            if (requete.exec(QStringLiteral("select Titre from Messages where [Indice Message] = 3")) &&
                requete.next())
                titre = requete.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("lecture"));
    return titre;
}

} // namespace

// The program ended by the desktop session while the user types: the field being typed in is
// saved, the single-instance lock removed, and the program ends as a session's end does.
class tst_FinSessionProgramme : public QObject
{
    Q_OBJECT

    // An installation with one message, "Promo news", that the program reopens at start.
    static bool Installer(const QString& racine)
    {
        for (const char* dossier : {"application", "data", "messages", "run", "donnees"})
            QDir().mkpath(racine + QLatin1Char('/') + QLatin1String(dossier));
        QFile ini(racine + QStringLiteral("/application/email.ini"));
        if (!ini.open(QIODevice::WriteOnly) || ini.write("[Database]\nType=SQLITE\n") < 0)
            return false;
        ini.close();
        QFile::copy(QStringLiteral(EMAIL_BINARY_DIR "/bin/cvlClientDesktop"),
                    racine + QStringLiteral("/application/cvlClientDesktop"));
        QFile corps(racine + QStringLiteral("/messages/msg3.html"));
        if (!corps.open(QIODevice::WriteOnly) || corps.write("<html><body><p>Bonjour</p></body></html>") < 0)
            return false;
        corps.close();
        StockRegistre::definirCheminParDefaut(racine + QStringLiteral("/registre.json"));
        EcrireEntierRegistre(QStringLiteral("IdMsg"), 3);
        StockRegistre::definirCheminParDefaut({});
        TdmProg module(nullptr, OptionsInstallation(racine));
        if (!module.Demarre())
            return false;
        SGBD& s = *module.Sgbd();
        s.ExecuterRequete(QStringLiteral("insert into Dossiers ([Indice Dossier], Dossier, Deleted) values "
                                         "(1, 'News', 0)"));
        s.ExecuterRequeteFormat(
            QStringLiteral(
                "insert into Messages ([Indice Message], [Indice Dossier], Message, Encodage, Titre, "
                "[Chemin Msg HTML], [Chemin Msg TXT], [Msg HTML], [Msg TXT], TrackingLiens, ReadTracking, "
                "ObjectsOnline, Sender, [Reply Email], [Txt Desabonnement Msg Texte], "
                "[Txt Balise Desabonnement HTML], TxtVisuMailWeb, DataEncodage, PortFtp, LastFileAgeMsgHTML, "
                "Deleted) values (3, 1, 'Promo', 'utf-8', 'Promo news', %s, '', %s, %s, %s, %s, %s, "
                "'Sender', "
                "'reply@ex.fr', 'Reply STOP to leave', 'Unsubscribe', 'See it online', 'utf-7', 0, 5, %s)"),
            s.FormaterTexteSQL(corps.fileName()), s.FormaterBooleenSQL(true), s.FormaterBooleenSQL(false),
            s.FormaterBooleenSQL(true), s.FormaterBooleenSQL(false), s.FormaterBooleenSQL(false),
            s.FormaterBooleenSQL(false));
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("EMAIL_USER_NAME", "alice");
        qputenv("EMAIL_COMPUTER_NAME", "poste1");
    }

    // A database file the system refuses ends the start with its reason and no window: neither the
    // administrator prompt nor the server dialog (they mend a server's refusal, not a file's), exit
    // code 1, and nothing left behind that would refuse the next start.
    void demarrageRefuse_data()
    {
        QTest::addColumn<QString>("cas");
        QTest::addColumn<QString>("raison");
        QTest::newRow("read-only, as a user who is not root")
            << "read-only"
            << "box: The database file %1 is read-only: the program cannot write into it.|Give your user the "
               "right to write the file and its folder %2 (for example: chmod u+w), then start the program "
               "again.";
        QTest::newRow("empty read-only -wal and -shm beside a writable file, as a user who is not root")
            << "companions"
            << "box: The files %1-wal, %1-shm beside the database file %1 are read-only: the program cannot "
               "write into the database, which itself may be written.|Give your user the right to write "
               "%1-wal, %1-shm (for example: chmod u+w), then start the program again.";
        QTest::newRow("locked longer than the wait")
            << "locked"
            << "box: The database file %1 is locked by another program, which still held it after 5 seconds.|"
               "Close the program that works on this file (a database tool, a backup or copy), then start "
               "the "
               "program again.";
        QTest::newRow("damaged") << "damaged"
                                 << "box: The file %1 is not a database of the program, or it is damaged (";
        QTest::newRow("disk full") << "full"
                                   << "box: The disk of the database file %1 is full.|Make room on it, then "
                                      "start the program again.";
    }

    void demarrageRefuse()
    {
        QFETCH(QString, cas);
        QFETCH(QString, raison);
        QTemporaryDir installation;
        const QString racine = installation.path();
        const QString donnees = racine + QStringLiteral("/data");
        const QString fichier = donnees + QStringLiteral("/email.db");
        QDir().mkpath(donnees);
        // A small file system of its own, filled up once the database is made.
        const bool petitDisque = cas == QLatin1String("full");
        if (petitDisque &&
            ::mount("tmpfs", QFile::encodeName(donnees).constData(), "tmpfs", 0, "size=4m") != 0)
            QSKIP("No file system can be mounted here (mount needs root): the full disk is not tried.");
        const auto demonter = qScopeGuard([&] {
            if (petitDisque)
                ::umount2(QFile::encodeName(donnees).constData(), MNT_DETACH);
        });
        QVERIFY(Installer(racine));
        QStringList commande{QCoreApplication::applicationFilePath(), QStringLiteral("--programme"), racine};
        std::unique_ptr<VerrouSQLiteExterne> verrou;
        const bool lectureSeule = cas == QLatin1String("read-only") || cas == QLatin1String("companions");
        if (lectureSeule) {
            if (::geteuid() == 0) {
                // Root writes any file: the program runs as nobody, who owns the installation. A
                // build in a folder closed to other users (root's home) cannot be run so.
                QProcess essai;
                QProcessEnvironment horsAffichage = QProcessEnvironment::systemEnvironment();
                horsAffichage.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
                essai.setProcessEnvironment(horsAffichage);
                essai.start(QStringLiteral("setpriv"),
                            {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                             QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                             QStringLiteral("-functions")});
                QVERIFY(essai.waitForFinished(AttenteMs));
                if (essai.exitStatus() != QProcess::NormalExit || essai.exitCode() != 0)
                    QSKIP(
                        qPrintable(QStringLiteral("The user nobody cannot run %1 (a folder on its path is "
                                                  "closed to other users): the read-only file is not tried.")
                                       .arg(QCoreApplication::applicationFilePath())));
                QProcess chown;
                chown.start(QStringLiteral("chown"),
                            {QStringLiteral("-R"), QStringLiteral("nobody:"), racine});
                QVERIFY(chown.waitForFinished() && chown.exitCode() == 0);
                commande = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                       QStringLiteral("--clear-groups")} +
                           commande;
                commande.prepend(QStringLiteral("setpriv"));
            }
            const auto lecture = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
            if (cas == QLatin1String("companions")) {
                // Left empty and read-only by a copy or an older tool; the database file is writable.
                for (const char* suffixe : {"-wal", "-shm"}) {
                    QFile compagnon(fichier + QLatin1String(suffixe));
                    QVERIFY(compagnon.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    compagnon.close();
                    QVERIFY(compagnon.setPermissions(lecture));
                }
            } else {
                QVERIFY(QFile::setPermissions(fichier, lecture));
            }
        } else if (cas == QLatin1String("locked")) {
            verrou = std::make_unique<VerrouSQLiteExterne>();
            QString erreur;
            QVERIFY2(verrou->Prendre(fichier, 60000, erreur), qPrintable(erreur));
        } else if (cas == QLatin1String("damaged")) {
            for (const char* suffixe : {"-wal", "-shm"})
                QFile::remove(fichier + QLatin1String(suffixe));
            QFile f(fichier);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(f.write(QByteArray(8192, 'x')) == 8192);
        } else {
            for (const char* suffixe : {"-wal", "-shm"})
                QFile::remove(fichier + QLatin1String(suffixe));
            QFile remplissage(donnees + QStringLiteral("/remplissage"));
            QVERIFY(remplissage.open(QIODevice::WriteOnly));
            const QByteArray bloc(4096, '\0');
            while (remplissage.write(bloc) == bloc.size() && remplissage.flush()) {
            }
        }
        const QStringList avant = QDir(donnees).entryList(QDir::Files);

        QProcess enfant;
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        environnement.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environnement.insert(QStringLiteral("XDG_RUNTIME_DIR"), racine + QStringLiteral("/run"));
        environnement.insert(QStringLiteral("XDG_DATA_HOME"), racine + QStringLiteral("/donnees"));
        environnement.insert(QStringLiteral("HOME"), racine);
        enfant.setProcessEnvironment(environnement);
        enfant.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        enfant.start(commande.takeFirst(), commande);
        QVERIFY(enfant.waitForStarted());
        QVERIFY(enfant.waitForFinished(AttenteMs));
        const QStringList lignes = QString::fromLocal8Bit(enfant.readAllStandardOutput())
                                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(enfant.exitStatus(), QProcess::NormalExit);
        QCOMPARE(enfant.exitCode(), 1);
        // One box: the reason, then the end of the start.
        QCOMPARE(lignes.size(), 1);
        const QString attendue =
            QString(raison).replace(QStringLiteral("%1"), fichier).replace(QStringLiteral("%2"), donnees);
        QVERIFY2(lignes.first().startsWith(attendue) &&
                     lignes.first().endsWith(QStringLiteral("|The program could not connect to its database "
                                                            "and will close.")),
                 qPrintable(lignes.join(QLatin1Char('\n'))));
        if (petitDisque) {
            // Room made, as the message says: what the refused start left does not stop the next.
            QVERIFY(QFile::remove(donnees + QStringLiteral("/remplissage")));
            TdmProg suivant(nullptr, OptionsInstallation(racine));
            QVERIFY2(suivant.Demarre(), qPrintable(suivant.ErreurDemarrage()));
        } else {
            // The start made nothing that stays (the companions a read-only open made are gone).
            QCOMPARE(QDir(donnees).entryList(QDir::Files), avant);
        }
    }

    // The database's disk full while a Subject is typed: the end the user asks, however asked,
    // keeps the program open with the text, told why once; nothing leaves a handler. The settings
    // button likewise leaves the user with the text: the settings do not open after the box.
    void finRefuseeDisquePlein_data()
    {
        QTest::addColumn<QString>("geste");
        QTest::newRow("window manager's close") << "window close";
        QTest::newRow("exit button") << "bpExit";
        QTest::newRow("title bar's close icon") << "iconeFermetureAppli";
        QTest::newRow("settings button") << "bpParametres";
    }

    void finRefuseeDisquePlein()
    {
        QFETCH(QString, geste);
        QTemporaryDir base;
        const QByteArray point = QFile::encodeName(base.path());
        if (::mount("tmpfs", point.constData(), "tmpfs", 0, "size=8m") != 0)
            QSKIP("No file system can be mounted here (mount needs root): the full disk is not tried.");
        const auto demonter = qScopeGuard([&] { ::umount2(point.constData(), MNT_DETACH); });
        const QByteArray tmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", point);
        const auto retablir = qScopeGuard([&] { qputenv("TMPDIR", tmp); });
        QFile remplissage(base.filePath(QStringLiteral("remplissage")));
        {
            // The whole installation on the small file system.
            PageMessageTest test;
            QVERIFY2(test.Erreur().isEmpty(), qPrintable(test.Erreur()));
            test.AjouterDossier(1, QStringLiteral("News"));
            const QString html = test.EcrireFichier(QStringLiteral("messages/msg3.html"),
                                                    "<html><body><p>Bonjour</p></body></html>");
            test.AjouterMessage(3, 1, QStringLiteral("Promo"), html, {}, true, false, QStringLiteral("utf-7"),
                                QStringLiteral("Promo news"));
            QVERIFY(test.Demarrer());
            QVERIFY(test.Ouvrir(3));
            TfApplication& fenetre = test.fenetre();
            QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
            // The log emptied into the file, so that the next write must grow it, then the disk filled.
            test.Executer(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            QVERIFY(remplissage.open(QIODevice::WriteOnly));
            const QByteArray bloc(4096, '\0');
            while (remplissage.write(bloc) == bloc.size() && remplissage.flush()) {
            }
            test.boite().effacer();

            int parametresOuverts = 0;
            auto* services = dynamic_cast<ServicesDeTest*>(&fenetre.Services());
            QVERIFY(services);
            services->afficherParametres = [&] {
                ++parametresOuverts;
                return false;
            };
            QLineEdit* sujet = test.page().edTitreMessage;
            QTest::mouseClick(sujet, Qt::LeftButton);
            sujet->end(false);
            QTest::keyClicks(sujet, QStringLiteral(" urgent"));
            if (geste == QLatin1String("window close")) {
                QCloseEvent fermeture;
                QApplication::sendEvent(&fenetre, &fermeture);
            } else {
                auto* bouton = fenetre.findChild<EmplacementImage*>(geste);
                QVERIFY(bouton && bouton->isVisible());
                QTest::mouseClick(bouton, Qt::LeftButton, {}, bouton->rect().center());
            }
            // The page saves once the editor has answered: the box comes then.
            QTRY_VERIFY_WITH_TIMEOUT(!test.boite().textes().isEmpty(), AttenteMs);
            const QStringList textes = test.boite().textes();
            QCOMPARE(textes.size(), 1);
            QVERIFY2(textes.first().contains(QStringLiteral("the disk of the database is full")),
                     qPrintable(textes.first()));
            QCOMPARE(parametresOuverts, 0);
            QVERIFY(!fenetre.FinDemandee());
            QVERIFY(fenetre.isVisible());
            QCOMPARE(sujet->text(), QStringLiteral("Promo news urgent"));
            const QString dossier =
                qEnvironmentVariable("EMAIL_CAPTURES_DIR", QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
            QDir().mkpath(dossier);
            QVERIFY(fenetre.grab().save(dossier + QStringLiteral("/end-refused-disk-full.png")));
            // Room again: the window's end saves what was typed.
            remplissage.remove();
            test.boite().effacer();
        }
    }

    // 0 in `signal`: the X server goes away, and Qt ends the program with code 1 from inside its
    // loop; the field's entry is committed all the same and the lock removed. Every way of ending
    // ends the sending client the program started.
    void finDeSessionPendantLaSaisie_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("code");
        QTest::newRow("SIGTERM (logout)") << int(SIGTERM) << 0;
        QTest::newRow("SIGHUP (session gone)") << int(SIGHUP) << 0;
        QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT) << 0;
        QTest::newRow("X server gone") << 0 << 1;
    }

    void finDeSessionPendantLaSaisie()
    {
        QFETCH(int, signal);
        QFETCH(int, code);
        QTemporaryDir installation;
        const QString racine = installation.path();
        QVERIFY(Installer(racine));
        // Ended whatever the outcome: a client left running would hold the runner's output.
        const ClientsInstallation clients(racine);
        const QString verrou = racine + QStringLiteral("/run/Corvanel.lock");
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        environnement.insert(QStringLiteral("XDG_RUNTIME_DIR"), racine + QStringLiteral("/run"));
        environnement.insert(QStringLiteral("XDG_DATA_HOME"), racine + QStringLiteral("/donnees"));
        // The display lost: an X server of the child's own, which the test kills.
        QProcess serveurX;
        if (signal == 0) {
            serveurX.start(QStringLiteral("Xvfb"),
                           {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1280x1024x24")});
            QVERIFY(serveurX.waitForStarted());
            QByteArray numero;
            while (!numero.contains('\n') && serveurX.waitForReadyRead(AttenteMs))
                numero += serveurX.readAllStandardOutput();
            QVERIFY2(!numero.trimmed().isEmpty(), "the X server gave no display number");
            environnement.insert(QStringLiteral("DISPLAY"),
                                 QLatin1Char(':') + QString::fromLatin1(numero.trimmed()));
            environnement.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        }

        QProcess enfant;
        enfant.setProcessEnvironment(environnement);
        enfant.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        enfant.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--programme"), racine});
        QVERIFY(enfant.waitForStarted());
        QByteArray sortie;
        while (!sortie.contains("typed\n") && enfant.waitForReadyRead(AttenteMs))
            sortie += enfant.readAllStandardOutput();
        QCOMPARE(sortie, QByteArray("window\ntyped\n"));
        QVERIFY(QFile::exists(verrou));
        // Typed, not saved yet: the field keeps it until it is left.
        QCOMPARE(TitreEnregistre(racine), QStringLiteral("Promo news"));
        // The start-up's last step starts the sending client: the end has one to stop.
        QTRY_VERIFY_WITH_TIMEOUT(!clients.EnCours().isEmpty(), AttenteMs);

        if (signal == 0) {
            serveurX.kill();
            QVERIFY(serveurX.waitForFinished(AttenteMs));
        } else {
            QCOMPARE(::kill(static_cast<pid_t>(enfant.processId()), signal), 0);
        }
        QVERIFY(enfant.waitForFinished(AttenteMs));
        QCOMPARE(enfant.exitStatus(), QProcess::NormalExit);
        QCOMPARE(enfant.exitCode(), code);
        QCOMPARE(TitreEnregistre(racine), QStringLiteral("Promo news urgent"));
        QVERIFY(!QFile::exists(verrou));
        QCOMPARE(clients.EnCours(), QList<qint64>());
    }
};

int main(int argc, char* argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--programme") == 0) {
        const QString racine = QString::fromLocal8Bit(argv[2]);
        int argcEnfant = 1;
        return ProgrammeEnfant(argcEnfant, argv, racine);
    }
    ApplicationEmail::PreparerMoteurWeb();
    ApplicationEmail application(argc, argv);
    tst_FinSessionProgramme suite;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&suite, argc, argv);
}
#include "tst_FinSessionProgramme.moc"
