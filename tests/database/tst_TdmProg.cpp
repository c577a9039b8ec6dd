// The data module's common cases on an SQLite installation tree, and the starts of its own: the
// SQLite connections, the settings file naming no database, the runtime folder held by another
// process, a database file that cannot be made or upgraded.

#include "core/BoiteMessageScriptee.h"
#include "core/FichierIni.h"
#include "core/InitialisationApplication.h"
#include "core/VarGlob.h"
#include "database/SGBD.h"
#include "database/SGBDAccess.h"
#include "database/TdmProg.h"
#include "support/CasTdmProg.h"
#include "support/DureeHorsFileAttente.h"
#include "support/FichierLectureSeule.h"
#include "support/InstallationTemporaire.h"
#include "support/VerrouSQLiteExterne.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTest>
#include <QTextStream>

#include <memory>

#include <sys/stat.h>

class tst_TdmProg : public CasTdmProg
{
    Q_OBJECT

protected:
    BaseDeTest::Genre genre() const override { return BaseDeTest::Genre::SQLite; }
    QByteArray Ini() const override { return "[Database]\nType=SQLITE\n"; }
    void VerifierDemarrage(TdmProg&, const InstallationTemporaire& installation) override
    {
        QVERIFY(QFile::exists(QDir(installation.dossierData()).filePath(QStringLiteral("email.db"))));
    }

private Q_SLOTS:
    void connexionsSQLiteEnWal();
    // The runtime folder's lock holds whatever the kind; the other process runs this executable.
    void secondProcessusRefuse();
    // Starts that reach no database: the kind is missing, unknown or unavailable on Linux.
    void accessRefuse();
    void typeSansConnexion_data();
    void typeSansConnexion();
    void serveurMuet();
    void connexionReprisePrAdministrateur();
    void motDePasseAdministrateurFauxEchoue();
    // An SQLite file that cannot be made, a schema that cannot be brought in line.
    void cheminBaseInvalide();
    void echecMiseAJourSchema();
    // A database file the start can read and not write: made read-only, or locked by another
    // program for longer than the wait, or for less.
    void fichierInutilisable_data();
    void fichierInutilisable();
    // No database at all.
    void libellesTypesColonne();
    void dossierDataPrive_data();
    void dossierDataPrive();
};

void tst_TdmProg::dossierDataPrive_data()
{
    QTest::addColumn<int>("avant");
    QTest::addColumn<int>("apres");
    QTest::newRow("open to all") << 0755 << 0700;
    QTest::newRow("group can write") << 0770 << 0700;
    QTest::newRow("already private") << 0700 << 0700;
}

// An installation whose data/ others can read is closed to them at start; the database in it opens.
void tst_TdmProg::dossierDataPrive()
{
    QFETCH(int, avant);
    QFETCH(int, apres);
    InstallationTemporaire installation;
    QVERIFY(QDir().mkpath(installation.dossierData()));
    const QByteArray chemin = QFile::encodeName(installation.dossierData());
    QCOMPARE(::chmod(chemin.constData(), static_cast<mode_t>(avant)), 0);
    TdmProg module(nullptr, installation.options());
    QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
    struct stat etat
    {
    };
    QCOMPARE(::stat(chemin.constData(), &etat), 0);
    QCOMPARE(static_cast<int>(etat.st_mode & 07777), apres);
}

void tst_TdmProg::connexionsSQLiteEnWal()
{
    InstallationTemporaire installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    const QStringList noms{module.sqlConnectionTachePrincipale.connectionName(),
                           module.sqlConnectionTachePrincipaleTDestinataires.connectionName(),
                           module.sqlConnectionTacheExport.connectionName()};
    QCOMPARE(QSet<QString>(noms.begin(), noms.end()).size(), 3);
    for (QSqlDatabase* connexion :
         {&module.sqlConnectionTachePrincipale, &module.sqlConnectionTachePrincipaleTDestinataires,
          &module.sqlConnectionTacheExport}) {
        QCOMPARE(connexion->databaseName(), module.sqlConnectionTachePrincipale.databaseName());
        module.Sgbd()->OuvrirRequeteConnexion(*connexion, QStringLiteral("select 1"));
        QSqlQuery journal(*connexion);
        QVERIFY(journal.exec(QStringLiteral("PRAGMA journal_mode")) && journal.next());
        QCOMPARE(journal.value(0).toString().toLower(), QStringLiteral("wal"));
        QSqlQuery delai(*connexion);
        QVERIFY(delai.exec(QStringLiteral("PRAGMA busy_timeout")) && delai.next());
        QVERIFY(delai.value(0).toInt() >= 5000);
    }
}

void tst_TdmProg::secondProcessusRefuse()
{
    InstallationTemporaire installation;
    // Another process of the program holds the installation's data module.
    QProcess autre;
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    environnement.insert(QStringLiteral("EMAIL_TEST_TENIR_PROGRAMME"), installation.dossierProgramme());
    environnement.insert(QStringLiteral("EMAIL_TEST_TENIR_EXECUTION"), installation.dossierExecution());
    autre.setProcessEnvironment(environnement);
    autre.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(autre.waitForStarted());
    QVERIFY(autre.waitForReadyRead(30000));
    QCOMPARE(autre.readLine().trimmed(), QByteArray("started"));

    {
        TdmProg module(nullptr, installation.options());
        QVERIFY(!module.Demarre());
        QVERIFY(DemarrageAvorte);
        QCOMPARE(installation.textesSignales(), QStringList());
    }
    autre.closeWriteChannel();
    QVERIFY(autre.waitForFinished(30000));
    QCOMPARE(autre.exitCode(), 0);

    DemarrageAvorte = false;
    TdmProg apres(nullptr, installation.options());
    QVERIFY(apres.Demarre());
}

void tst_TdmProg::accessRefuse()
{
    InstallationTemporaire installation("[Database]\nType=access\n");
    int invites = 0;
    ServicesDemarrage services;
    services.demanderMotDePasseAdmin = [&] {
        ++invites;
        return false;
    };
    TdmProg module(nullptr, installation.options(services));
    QVERIFY(!module.Demarre());
    QCOMPARE(module.Sgbd(), nullptr);
    QCOMPARE(sgbd, nullptr);
    QVERIFY(!DemarrageAvorte);
    // Told through the start's service, once, saying what comes next; the data module shows no box
    // itself, and nothing after the declined prompt.
    QCOMPARE(m_boite->textes(), QStringList());
    QCOMPARE(installation.textesSignales(),
             QStringList{SGBDAccess::MessageIndisponible() + QLatin1Char('\n') + TdmProg::TexteSuiteInvite});
    QCOMPARE(invites, 1);
    QCOMPARE(module.Regles(), nullptr);
    QVERIFY(!QFile::exists(QDir(installation.dossierData()).filePath(QStringLiteral("email.mdb"))));
}

void tst_TdmProg::typeSansConnexion_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("raison");
    QTest::newRow("no settings file") << QByteArray() << QStringLiteral("is missing.");
    QTest::newRow("empty type") << QByteArray("[Database]\nType=\n")
                                << QStringLiteral("names no known database kind in [Database] Type (\"\")");
    QTest::newRow("file kind") << QByteArray("[Database]\nType=PARADOX\n")
                               << QStringLiteral(
                                      "names no known database kind in [Database] Type (\"PARADOX\")");
}

void tst_TdmProg::typeSansConnexion()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, raison);
    InstallationTemporaire installation(ini);
    int invites = 0;
    ServicesDemarrage services;
    services.demanderMotDePasseAdmin = [&] {
        ++invites;
        return false;
    };
    TdmProg module(nullptr, installation.options(services));
    QVERIFY(!module.Demarre());
    QCOMPARE(module.Sgbd(), nullptr);
    // No attempt: the reason, naming the file, comes before the administrator prompt, in the one
    // box, which says that the program closes unless an administrator steps in.
    const QStringList textes = installation.textesSignales();
    QCOMPARE(textes.size(), 1);
    QVERIFY2(textes.first().startsWith(QStringLiteral("The settings file ") +
                                       QDir::toNativeSeparators(installation.cheminIni())) &&
                 textes.first().contains(raison),
             qPrintable(textes.first()));
    QVERIFY2(textes.first().endsWith(QLatin1Char('\n') + TdmProg::TexteSuiteInvite),
             qPrintable(textes.first()));
    QCOMPARE(invites, 1);
    QVERIFY(!varGlob().EstModeAdmin());
}

// A server that accepts the connection and never says a word (the kernel's backlog accepts it;
// nothing ever answers): the start fails with the time-out within 15 s instead of hanging.
void tst_TdmProg::serveurMuet()
{
    QTcpServer muet;
    QVERIFY(muet.listen(QHostAddress::LocalHost));
    InstallationTemporaire installation(QByteArray("[Database]\nType=MYSQL\nServer=127.0.0.1:") +
                                        QByteArray::number(muet.serverPort()) +
                                        "\nDatabase=email\nUser=app\nPassword=x\n");
    ServicesDemarrage services;
    services.demanderMotDePasseAdmin = [] { return false; };
    const DureeHorsFileAttente duree;
    TdmProg module(nullptr, installation.options(services));
    QVERIFY(!module.Demarre());
    QVERIFY2(duree.Ms() < 15000, qPrintable(QString::number(duree.Ms())));
    const QStringList textes = installation.textesSignales();
    QCOMPARE(textes.size(), 1);
    QVERIFY2(textes.first().contains(QStringLiteral("did not answer within 10 seconds (time-out)")) &&
                 textes.first().contains(QStringLiteral("127.0.0.1")),
             qPrintable(textes.first()));
}

void tst_TdmProg::connexionReprisePrAdministrateur()
{
    InstallationTemporaire installation("[Database]\nType=ACCESS\n");
    int invites = 0;
    int dialogues = 0;
    ServicesDemarrage services;
    services.demanderMotDePasseAdmin = [&] {
        ++invites;
        return true;
    };
    services.afficherParametresServeur = [&] {
        ++dialogues;
        // The dialog rewrites the settings file, then the loop reads it again.
        FichierIni ini(installation.cheminIni());
        ini.ecrireTexte(QStringLiteral("Database"), QStringLiteral("Type"), QStringLiteral("SQLITE"));
        return ini.enregistrer();
    };
    TdmProg module(nullptr, installation.options(services));
    QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
    QCOMPARE(invites, 1);
    QCOMPARE(dialogues, 1);
    QVERIFY(varGlob().EstModeAdmin());
    QCOMPARE(installation.textesSignales(),
             QStringList{SGBDAccess::MessageIndisponible() + QLatin1Char('\n') + TdmProg::TexteSuiteInvite});
}

void tst_TdmProg::motDePasseAdministrateurFauxEchoue()
{
    InstallationTemporaire installation("[Database]\nType=ACCESS\n");
    int dialogues = 0;
    ServicesDemarrage services;
    services.demanderMotDePasseAdmin = [] { return false; };
    services.afficherParametresServeur = [&] {
        ++dialogues;
        return true;
    };
    TdmProg module(nullptr, installation.options(services));
    QVERIFY(!module.Demarre());
    QCOMPARE(dialogues, 0);
    QVERIFY(!varGlob().EstModeAdmin());
}

void tst_TdmProg::cheminBaseInvalide()
{
    InstallationTemporaire installation;
    // "data" is a file: the database file cannot be made below it.
    QVERIFY(QDir(installation.dossierData()).removeRecursively());
    QFile bloquant(installation.dossierData());
    QVERIFY(bloquant.open(QIODevice::WriteOnly));
    bloquant.close();
    TdmProg module(nullptr, installation.options());
    QVERIFY(!module.Demarre());
    QCOMPARE(module.Sgbd(), nullptr);
    // One box: the reason, naming the database file, then the end of the start.
    const auto signalements = installation.signalements();
    QCOMPARE(signalements.size(), 1);
    QCOMPARE(signalements.first().genre, BoiteMessage::Genre::Erreur);
    QVERIFY2(signalements.first().texte.startsWith(QStringLiteral("The database file ")) &&
                 signalements.first().texte.endsWith(QLatin1Char('\n') + TdmProg::TexteFinConnexion),
             qPrintable(signalements.first().texte));
    QVERIFY(!module.sqlConnectionTachePrincipale.isOpen());
}

void tst_TdmProg::echecMiseAJourSchema()
{
    InstallationTemporaire installation;
    // A table of the catalogue's name that cannot be brought in line: a view.
    {
        const QString nom = QStringLiteral("prep-schema");
        {
            QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nom);
            base.setDatabaseName(QDir(installation.dossierData()).filePath(QStringLiteral("email.db")));
            QVERIFY(base.open());
            QSqlQuery(base).exec(QStringLiteral("create view Dossiers as select 1 as x"));
            base.close();
        }
        QSqlDatabase::removeDatabase(nom);
    }
    TdmProg module(nullptr, installation.options());
    QVERIFY(!module.Demarre());
    QCOMPARE(module.Sgbd(), nullptr);
    QCOMPARE(sgbd, nullptr);
    const auto signalements = installation.signalements();
    QCOMPARE(signalements.size(), 1);
    QCOMPARE(signalements.first().genre, BoiteMessage::Genre::Erreur);
    QVERIFY(signalements.first().texte.startsWith(
        QStringLiteral("The database could not be brought up to date")));
    QCOMPARE(m_boite->textes(), QStringList());
}

void tst_TdmProg::fichierInutilisable_data()
{
    QTest::addColumn<bool>("lectureSeule");
    QTest::addColumn<int>("verrouMs");   // 0: no other program
    QTest::addColumn<QString>("raison"); // empty: the start goes through

    QTest::newRow("read-only file")
        << true << 0
        << QStringLiteral("The database file %1 is read-only: the program cannot write into it.\nGive your "
                          "user the right to write the file and its folder %2 (for example: chmod u+w), "
                          "then start the program again.");
    QTest::newRow("locked longer than the wait")
        << false << 60000
        << QStringLiteral("The database file %1 is locked by another program, which still held it after 5 "
                          "seconds.\nClose the program that works on this file (a database tool, a backup "
                          "or copy), then start the program again.");
    QTest::newRow("locked, given back within the wait") << false << 1500 << QString();
}

void tst_TdmProg::fichierInutilisable()
{
    QFETCH(bool, lectureSeule);
    QFETCH(int, verrouMs);
    QFETCH(QString, raison);
    InstallationTemporaire installation;
    const QString fichier = QDir(installation.dossierData()).filePath(QStringLiteral("email.db"));
    {
        // An installation that worked: its database made and upgraded, then closed.
        TdmProg premier(nullptr, installation.options());
        QVERIFY2(premier.Demarre(), qPrintable(premier.ErreurDemarrage()));
    }
    std::unique_ptr<FichierLectureSeule> protection;
    if (lectureSeule) {
        protection = std::make_unique<FichierLectureSeule>(fichier);
        QVERIFY2(protection->Erreur().isEmpty(), qPrintable(protection->Erreur()));
    }
    VerrouSQLiteExterne verrou;
    QString erreur;
    if (verrouMs > 0)
        QVERIFY2(verrou.Prendre(fichier, verrouMs, erreur), qPrintable(erreur));

    // The prompt and the server dialog mend a server's refusal: a file's is not offered them.
    int invites = 0;
    ServicesDemarrage services;
    services.demanderMotDePasseAdmin = [&] {
        ++invites;
        return true;
    };
    services.afficherParametresServeur = [&] {
        ++invites;
        return false;
    };
    QElapsedTimer chrono;
    chrono.start();
    const DureeHorsFileAttente horsFile;
    TdmProg module(nullptr, installation.options(services));
    const qint64 duree = chrono.elapsed();
    const qint64 dureeHorsFile = horsFile.Ms();
    QCOMPARE(invites, 0);
    if (raison.isEmpty()) {
        // The start waited for the other program and went on once the lock came back.
        QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
        QVERIFY2(duree >= 1000, qPrintable(QString::number(duree)));
        QCOMPARE(installation.textesSignales(), QStringList());
        return;
    }
    QVERIFY2(!module.Demarre(), qPrintable(installation.textesSignales().join(QStringLiteral(" | "))));
    QCOMPARE(module.Sgbd(), nullptr);
    QVERIFY(!module.sqlConnectionTachePrincipale.isOpen());
    // One box: which file, what is wrong, what to do; then the end of the start.
    QCOMPARE(
        installation.textesSignales(),
        QStringList{QString(raison)
                        .replace(QStringLiteral("%1"), QDir::toNativeSeparators(fichier))
                        .replace(QStringLiteral("%2"), QDir::toNativeSeparators(installation.dossierData())) +
                    QLatin1Char('\n') + TdmProg::TexteFinConnexion});
    QCOMPARE(installation.signalements().first().genre, BoiteMessage::Genre::Erreur);
    // A lock is waited for a few seconds, not for ever.
    if (verrouMs > 0)
        QVERIFY2(
            duree >= 4500 && dureeHorsFile < 20000,
            qPrintable(QStringLiteral("%1 ms, %2 ms out of the run queue").arg(duree).arg(dureeHorsFile)));
}

void tst_TdmProg::libellesTypesColonne()
{
    InitialisationApplication registre;
    EnregistrerInitialisationVarGlob(registre);
    EnregistrerInitialisationDataModule(registre);
    QCOMPARE(registre.DonnerOrdre(),
             (QStringList{QStringLiteral("VarGlob"), QStringLiteral("LibellesDataModule")}));
    registre.Initialiser();
    QCOMPARE(LibellesTypesColonne, (QStringList{QStringLiteral("Chaines"), QStringLiteral("Oui Non")}));
    registre.Terminer();
    QVERIFY(LibellesTypesColonne.isEmpty());
    VarGlob::Installer(std::make_unique<VarGlob>());
}

// With EMAIL_TEST_TENIR_PROGRAMME set, the executable is the other process of
// secondProcessusRefuse: it starts a data module, says so, and holds it until its input closes.
int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QString programme = qEnvironmentVariable("EMAIL_TEST_TENIR_PROGRAMME");
    if (!programme.isEmpty()) {
        OptionsDataModule options;
        options.dossierProgramme = programme;
        options.dossierExecution = qEnvironmentVariable("EMAIL_TEST_TENIR_EXECUTION");
        TdmProg module(nullptr, options);
        if (!module.Demarre())
            return 1;
        QTextStream sortie(stdout);
        sortie << "started" << Qt::endl;
        QTextStream entree(stdin);
        while (!entree.atEnd())
            entree.readLine();
        return 0;
    }
    tst_TdmProg test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_TdmProg.moc"