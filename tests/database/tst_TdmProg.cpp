// The data module's start-up and shutdown on an SQLite installation tree.

#include "core/BoiteMessageScriptee.h"
#include "core/FichierIni.h"
#include "core/InitialisationApplication.h"
#include "core/UtilsAppli.h"
#include "core/VarGlob.h"
#include "database/MotDePasseAdmin.h"
#include "database/ObservateurTableDestinataires.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/SGBDAccess.h"
#include "database/TdmProg.h"
#include "database/dataset/Abandon.h"
#include "database/regles/ReglesDestinataires.h"
#include "support/InstallationTemporaire.h"
#include "support/LectureSGBD.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTest>
#include <QTextStream>

#include <memory>
#include <tuple>
#include <utility>

namespace {

// The first field of the first row, on the module's own object.
QVariant Lire(TdmProg& module, const QString& sql)
{
    return LirePremiereValeur(*module.Sgbd(), sql);
}

void Executer(TdmProg& module, const QString& sql)
{
    module.Sgbd()->ExecuterRequete(sql);
}

// Message 3 of folder 1 open, its recipient table made and its declared columns in
// tDetStructsTables.
void OuvrirMessage(TdmProg& module)
{
    Executer(module, QStringLiteral("insert into Dossiers ([Indice Dossier], Dossier) values (1, 'F')"));
    Executer(module,
             QStringLiteral("insert into Messages ([Indice Message], [Indice Dossier], Message, Deleted) "
                            "values (3, 1, 'M', 0)"));
    varGlob().IndiceDossier = 1;
    varGlob().IndiceMessage = 3;
    QVERIFY(module.SynchroniserTableDestinataires(3, module.sqlConnectionTachePrincipale, false).Complet());
    QVERIFY(
        module.FiltrerStructureTable(QStringLiteral("Destinataires3"), module.sqlConnectionTachePrincipale)
            .trouve);
    QVERIFY(module.tDetStructsTables.Active());
}

QStringList ColonnesDestinataires(TdmProg& module)
{
    QStringList noms;
    QSqlQuery requete(module.sqlConnectionTachePrincipale);
    if (requete.exec(QStringLiteral("select name from pragma_table_info('Destinataires3')")))
        while (requete.next())
            noms << requete.value(0).toString();
    return noms;
}

void Declarer(DataSet& colonnes, const QString& nom)
{
    colonnes.Append();
    colonnes.FieldByName(QStringLiteral("Nom Champ")).SetValue(nom);
    colonnes.FieldByName(QStringLiteral("Taille")).SetValue(40);
    colonnes.FieldByName(QStringLiteral("Type")).SetText(QStringLiteral("Chaines"));
    colonnes.Post();
}

class ObservateurTest : public ObservateurTableDestinataires
{
public:
    QStringList appels;
    void FermerDestinataires() override { appels << QStringLiteral("fermer"); }
    void OuvrirDestinataires(const QString&) override { appels << QStringLiteral("ouvrir"); }
    void ConfigurerGrillesDestinataires() override { appels << QStringLiteral("grilles"); }
    QStringList NomsChampsDestinataires() const override { return {}; }
    void ReconstruireMenusChamps(const QStringList&) override { appels << QStringLiteral("menus"); }
};

} // namespace

class tst_TdmProg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void demarrageCreeLeSchema();
    void connexionsSQLiteEnWal();
    void secondeInstanceRefusee();
    void verrouLibereALaFin();
    void secondProcessusRefuse();
    void accessRefuse();
    void typeSansConnexion_data();
    void typeSansConnexion();
    void serveurMuet();
    void connexionReprisePrAdministrateur();
    void motDePasseAdministrateurFauxEchoue();
    void cheminBaseInvalide();
    void echecMiseAJourSchema();
    void datasetsOuverts();
    void requetesStockeesTraduites();
    void motDePasseAdminParDefaut();
    void ancienMotDePasseBrouilleReecrit();
    void nouveauxIndices();
    void arretLibereTout();
    void libellesTypesColonne();
    void domaineExcluNormalise_data();
    void domaineExcluNormalise();
    void colonneDeclaree_data();
    void colonneDeclaree();
    void colonneDeclareeParLObservateur();
    void reglesSuivisActives();
    void reglesReinstalleesALaReconnexion();
    void filtresRouvertsSurLeCourant();
    void messagesSelectNonSupprimes();
    void messagesDossierEnCours();
    void detailSuiviParTable_data();
    void detailSuiviParTable();

private:
    BoiteMessageScriptee* m_boite = nullptr;
};

void tst_TdmProg::initTestCase()
{
    m_boite = BoiteMessageScriptee::installerNouvelle();
}

void tst_TdmProg::init()
{
    m_boite->effacer();
    DemarrageAvorte = false;
    VarGlob::Installer(std::make_unique<VarGlob>());
}

void tst_TdmProg::cleanup()
{
    QCOMPARE(dmProg, nullptr);
    QCOMPARE(sgbd, nullptr);
}

void tst_TdmProg::demarrageCreeLeSchema()
{
    InstallationTemporaire installation;
    QVERIFY(installation.estValide());
    TdmProg module(nullptr, installation.options());
    QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
    QCOMPARE(m_boite->textes(), QStringList());
    QCOMPARE(dmProg, &module);
    QCOMPARE(sgbd, module.Sgbd());
    QCOMPARE(module.Sgbd()->CodeSGBD(), int(SGBD::CodeSQLite));
    QVERIFY(module.Regles());
    QVERIFY(!DemarrageAvorte);
    QVERIFY(ConnexionsAutorisees);
    QVERIFY(QFile::exists(QDir(installation.dossierData()).filePath(QStringLiteral("email.db"))));
    QCOMPARE(QDir::current().absolutePath(), QDir(installation.dossierProgramme()).absolutePath());
    for (const char* table : {"Dossiers", "Parametres", "Messages", "Ent_Suivis", "Compteurs", "ListeRouge",
                              "HardBounces", "DmdInterProcess", "ParamsGenerauxAppli"})
        QVERIFY2(module.Sgbd()->VerifierExistenceTable(QString::fromLatin1(table)), table);
    QCOMPARE(Lire(module, QStringLiteral("select count(*) from Compteurs")).toInt(), 1);
    QCOMPARE(Lire(module, QStringLiteral("select count(*) from ParamsGenerauxAppli")).toInt(), 1);
    // The start-up leaves its connections closed; they open again on demand.
    QVERIFY(!module.sqlConnectionTachePrincipaleTDestinataires.isOpen());
    QVERIFY(!module.sqlConnectionTacheExport.isOpen());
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
        module.Sgbd()->LibererRequete(
            module.Sgbd()->OuvrirRequeteConnexion(*connexion, QStringLiteral("select 1")));
        QSqlQuery journal(*connexion);
        QVERIFY(journal.exec(QStringLiteral("PRAGMA journal_mode")) && journal.next());
        QCOMPARE(journal.value(0).toString().toLower(), QStringLiteral("wal"));
        QSqlQuery delai(*connexion);
        QVERIFY(delai.exec(QStringLiteral("PRAGMA busy_timeout")) && delai.next());
        QVERIFY(delai.value(0).toInt() >= 5000);
    }
}

void tst_TdmProg::secondeInstanceRefusee()
{
    InstallationTemporaire installation;
    TdmProg premier(nullptr, installation.options());
    QVERIFY(premier.Demarre());
    bool demande = false;
    ServicesDemarrage services;
    services.telechargerFichiersManquants = [&] { demande = true; };
    TdmProg second(nullptr, installation.options(services));
    QVERIFY(!second.Demarre());
    QVERIFY(DemarrageAvorte);
    QCOMPARE(second.Sgbd(), nullptr);
    // Nothing of the start-up ran and nothing was shown.
    QVERIFY(!demande);
    QCOMPARE(m_boite->textes(), QStringList());
    QCOMPARE(dmProg, &premier);
    QCOMPARE(sgbd, premier.Sgbd());
}

void tst_TdmProg::verrouLibereALaFin()
{
    InstallationTemporaire installation;
    {
        TdmProg premier(nullptr, installation.options());
        QVERIFY(premier.Demarre());
    }
    TdmProg suivant(nullptr, installation.options());
    QVERIFY(suivant.Demarre());
    QVERIFY(!DemarrageAvorte);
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
        QCOMPARE(m_boite->textes(), QStringList());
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
    QCOMPARE(m_boite->textes(),
             (QStringList{SGBDAccess::MessageIndisponible(),
                          QStringLiteral("The program could not connect to its database and will close.")}));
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
    // No attempt: the reason, naming the file, comes before the administrator prompt; then the
    // end of the start.
    QCOMPARE(m_boite->textes().size(), 2);
    QVERIFY2(m_boite->textes().first().startsWith(QStringLiteral("The settings file ") +
                                                  QDir::toNativeSeparators(installation.cheminIni())) &&
                 m_boite->textes().first().contains(raison),
             qPrintable(m_boite->textes().first()));
    QCOMPARE(m_boite->textes().last(),
             QStringLiteral("The program could not connect to its database and will close."));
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
    QElapsedTimer chrono;
    chrono.start();
    TdmProg module(nullptr, installation.options(services));
    QVERIFY(!module.Demarre());
    QVERIFY2(chrono.elapsed() < 15000, qPrintable(QString::number(chrono.elapsed())));
    QCOMPARE(m_boite->textes().size(), 2);
    QVERIFY2(
        m_boite->textes().first().contains(QStringLiteral("did not answer within 10 seconds (time-out)")) &&
            m_boite->textes().first().contains(QStringLiteral("127.0.0.1")),
        qPrintable(m_boite->textes().first()));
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
    QCOMPARE(m_boite->textes(), QStringList{SGBDAccess::MessageIndisponible()});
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
    // The reason names the database file; then the end of the start.
    QCOMPARE(m_boite->affichages().size(), 2);
    QCOMPARE(m_boite->affichages().first().genre, BoiteMessage::Genre::Erreur);
    QVERIFY2(m_boite->textes().first().startsWith(QStringLiteral("The database file ")),
             qPrintable(m_boite->textes().first()));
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
    QCOMPARE(m_boite->affichages().size(), 1);
    QVERIFY(
        m_boite->textes().first().startsWith(QStringLiteral("The database could not be brought up to date")));
}

void tst_TdmProg::datasetsOuverts()
{
    InstallationTemporaire installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    const QList<DataSet*> datasets = module.DataSets();
    QCOMPARE(datasets.size(), 26);
    for (DataSet* dataset : datasets) {
        if (dataset == &module.tDestinataires)
            continue; // its table exists once a message opens
        dataset->Open();
        QVERIFY2(dataset->Active(), qPrintable(dataset->objectName()));
    }
    QCOMPARE(module.tCompteurs.RecordCount(), 1);
    QCOMPARE(module.tParamsGenerauxAppli.RecordCount(), 1);
    QVERIFY(module.tListeRouge.IsPaged());
    QVERIFY(module.tHardBounces.IsPaged());
    QCOMPARE(module.tDestinataires.Connection().connectionName(),
             module.sqlConnectionTachePrincipaleTDestinataires.connectionName());
    QCOMPARE(module.tMessages.Connection().connectionName(),
             module.sqlConnectionTachePrincipale.connectionName());

    // A campaign row shows in the queue, not in the history.
    module.Sgbd()->ExecuterRequete(
        QStringLiteral("insert into Dossiers ([Indice Dossier], Dossier) values (1, 'F')"));
    module.Sgbd()->ExecuterRequete(QStringLiteral(
        "insert into Messages ([Indice Message], [Indice Dossier], Message) values (2, 1, 'M')"));
    module.Sgbd()->ExecuterRequete(
        QStringLiteral("insert into Ent_Suivis ([Indice Suivi], [Indice Dossier], "
                       "[Indice Message], Status, Poste) values (3, 1, 2, 2, 'bob')"));
    module.tEntSuiviAEnvoyer.Refresh();
    module.tEntSuiviEnvoye.Refresh();
    QCOMPARE(module.tEntSuiviAEnvoyer.RecordCount(), 1);
    QCOMPARE(module.tEntSuiviAEnvoyer.FieldByName(QStringLiteral("Message")).AsString(), QStringLiteral("M"));
    QCOMPARE(module.tEntSuiviAEnvoyer.FieldByName(QStringLiteral("Dossier")).AsString(), QStringLiteral("F"));
    QCOMPARE(module.tEntSuiviEnvoye.RecordCount(), 0);
    for (DataSet* dataset : datasets)
        dataset->Close();
}

void tst_TdmProg::requetesStockeesTraduites()
{
    InstallationTemporaire installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    // The datasets hold the statements as written and translate them once on their way to the driver.
    QCOMPARE(module.tEntSuiviAEnvoyer.SQL(), TdmProg::SqlEntSuiviAEnvoyer);
    QCOMPARE(module.tEntSuiviEnvoye.SQL(), TdmProg::SqlEntSuiviEnvoye);
    QCOMPARE(module.tModelesImport.SQL(), TdmProg::SqlModelesImport);
    module.tModelesImport.Open();
    QVERIFY(module.tModelesImport.Active());
    module.tModelesImport.Close();

    // After a failed start there is no object to translate with: the import-template query is empty.
    InstallationTemporaire sansBase("[Database]\nType=ACCESS\n");
    TdmProg echoue(nullptr, sansBase.options());
    QVERIFY(!echoue.Demarre());
    QCOMPARE(echoue.tModelesImport.SQL(), QString());
}

void tst_TdmProg::motDePasseAdminParDefaut()
{
    InstallationTemporaire installation("[Database]\nType=SQLITE\n[Admin]\nPassword=\n");
    const QByteArray avant = [&] {
        QFile f(installation.cheminIni());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    const QString hache = varGlob().DonnerMotDePasseAdmin();
    QVERIFY(EstHacheMotDePasseAdmin(hache));
    QVERIFY(VerifierMotDePasseAdmin(DonnerMotDePasseAdminParDefaut(), hache));
    QVERIFY(!VerifierMotDePasseAdmin(QStringLiteral("7094"), hache));
    QVERIFY(!hache.contains(DonnerMotDePasseAdminParDefaut()));
    QFile fichier(installation.cheminIni());
    QVERIFY(fichier.open(QIODevice::ReadOnly));
    QCOMPARE(fichier.readAll(), avant);
}

void tst_TdmProg::ancienMotDePasseBrouilleReecrit()
{
    InstallationTemporaire installation;
    {
        FichierIni ini(installation.cheminIni());
        QVERIFY(ini.ecrireOctets(QStringLiteral("Admin"), QStringLiteral("Password"),
                                 BrouillerMotDePasse(QStringLiteral("O'Secret 1"))));
        QVERIFY(ini.enregistrer());
    }
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    QVERIFY(VerifierMotDePasseAdmin(QStringLiteral("O'Secret 1"), varGlob().DonnerMotDePasseAdmin()));
    const FichierIni relu(installation.cheminIni());
    const QString stocke = relu.lireTexte(QStringLiteral("Admin"), QStringLiteral("Password"));
    QVERIFY(EstHacheMotDePasseAdmin(stocke));
    QVERIFY(VerifierMotDePasseAdmin(QStringLiteral("O'Secret 1"), stocke));
    QCOMPARE(relu.lireTexte(QStringLiteral("Database"), QStringLiteral("Type")), QStringLiteral("SQLITE"));
    QCOMPARE(QFile::permissions(installation.cheminIni()) & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());
}

void tst_TdmProg::nouveauxIndices()
{
    InstallationTemporaire installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    const int premier = module.ObtenirNouvelIndice(QStringLiteral("Indice Message"));
    const int bloc = module.ObtenirNouvelIndice(QStringLiteral("Indice Message"), 5);
    QCOMPARE(bloc, premier + 5);
    QCOMPARE(Lire(module, QStringLiteral("select [Indice Message] from Compteurs")).toInt(), bloc);
    QCOMPARE(TdmProg::ObtenirNomTableDestinataires(7), QStringLiteral("Destinataires7"));
}

void tst_TdmProg::arretLibereTout()
{
    InstallationTemporaire installation;
    QStringList noms;
    {
        TdmProg module(nullptr, installation.options());
        QVERIFY(module.Demarre());
        module.tDossiers.Open();
        module.tParamAppli.Open();
        noms = {module.sqlConnectionTachePrincipale.connectionName(),
                module.sqlConnectionTachePrincipaleTDestinataires.connectionName(),
                module.sqlConnectionTacheExport.connectionName()};
    }
    QCOMPARE(dmProg, nullptr);
    QCOMPARE(sgbd, nullptr);
    for (const QString& nom : noms)
        QVERIFY2(!QSqlDatabase::contains(nom), qPrintable(nom));
    QVERIFY(
        QDir(installation.dossierExecution()).entryList({QStringLiteral("*.lock")}, QDir::Files).isEmpty());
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

// The recipient rules sit on the module's datasets: an excluded domain is stored bare and valid.
void tst_TdmProg::domaineExcluNormalise_data()
{
    QTest::addColumn<QString>("saisi");
    QTest::addColumn<QString>("stocke");
    QTest::newRow("address") << QStringLiteral(" Bob@Example.ORG ") << QStringLiteral("Example.ORG");
    QTest::newRow("domain") << QStringLiteral("example.net") << QStringLiteral("example.net");
    QTest::newRow("invalid") << QStringLiteral("not a domain") << QString();
}

void tst_TdmProg::domaineExcluNormalise()
{
    QFETCH(QString, saisi);
    QFETCH(QString, stocke);
    InstallationTemporaire installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    QVERIFY(module.DonnerReglesDestinataires());
    DataSet& domaines = module.tDomainesExclus;
    domaines.Open();
    domaines.Append();
    domaines.FieldByName(QStringLiteral("Domain")).SetValue(saisi);
    if (stocke.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(Abandon, domaines.Post());
        QCOMPARE(m_boite->textes(), QStringList{QStringLiteral("Invalid domain name")});
        domaines.Cancel();
        QCOMPARE(Lire(module, QStringLiteral("select count(*) from ExcludedDomains")).toInt(), 0);
        return;
    }
    domaines.Post();
    QCOMPARE(m_boite->textes(), QStringList());
    QCOMPARE(Lire(module, QStringLiteral("select Domain from ExcludedDomains")).toString(), stocke);
    QCOMPARE(Lire(module, QStringLiteral("select [Indice Message] from ExcludedDomains")).toInt(), -1);
}

// Declared columns go through the column rules; without a message page the table alone is
// brought in line and the recipient dataset stays closed.
void tst_TdmProg::colonneDeclaree_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<bool>("accepte");
    QTest::newRow("new column") << QStringLiteral("Ville") << true;
    QTest::newRow("fixed column") << QStringLiteral("Email") << false;
    QTest::newRow("fixed column, other case") << QStringLiteral("domaine") << false;
}

void tst_TdmProg::colonneDeclaree()
{
    QFETCH(QString, nom);
    QFETCH(bool, accepte);
    InstallationTemporaire installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    OuvrirMessage(module);
    const int avant = Lire(module, QStringLiteral("select count(*) from Det_Structs_Tables")).toInt();
    DataSet& colonnes = module.tDetStructsTables;
    if (accepte) {
        Declarer(colonnes, nom);
        QCOMPARE(m_boite->textes(), QStringList());
        QVERIFY(ColonnesDestinataires(module).contains(nom));
        QVERIFY(!module.tDestinataires.Active());
        QCOMPARE(Lire(module, QStringLiteral("select count(*) from Det_Structs_Tables")).toInt(), avant + 1);
        return;
    }
    QVERIFY_THROWS_EXCEPTION(Abandon, Declarer(colonnes, nom));
    const QString refus =
        module.DonnerReglesDestinataires()->RefusNomColonne(nom, varGlob().IndiceStructureTable, {});
    QVERIFY(!refus.isEmpty());
    QCOMPARE(m_boite->textes(), QStringList{refus});
    colonnes.Cancel();
    QCOMPARE(Lire(module, QStringLiteral("select count(*) from Det_Structs_Tables")).toInt(), avant);
}

void tst_TdmProg::colonneDeclareeParLObservateur()
{
    InstallationTemporaire installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    OuvrirMessage(module);
    ObservateurTest observateur;
    module.DefinirObservateurTableDestinataires(&observateur);
    Declarer(module.tDetStructsTables, QStringLiteral("Ville"));
    QVERIFY(ColonnesDestinataires(module).contains(QStringLiteral("Ville")));
    QCOMPARE(observateur.appels, (QStringList{QStringLiteral("fermer"), QStringLiteral("ouvrir"),
                                              QStringLiteral("grilles"), QStringLiteral("menus")}));
    module.DefinirObservateurTableDestinataires(nullptr);
}

// The campaign rules declare the sent counter on the queue and number new import rows.
void tst_TdmProg::reglesSuivisActives()
{
    InstallationTemporaire installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    QVERIFY(module.DonnerReglesSuivis());
    Executer(module,
             QStringLiteral("insert into Ent_Suivis ([Indice Suivi], Status, [Nb Sent], "
                            "[Nb Destinataires], ExcludedEmails, Poste) values (4, 2, 3, 10, 2, 'bob')"));
    module.tEntSuiviAEnvoyer.Open();
    QCOMPARE(module.tEntSuiviAEnvoyer.RecordCount(), 1);
    const ChampDonnees* compteur = module.tEntSuiviAEnvoyer.FindField(QStringLiteral("CompteurEnvoi"));
    QVERIFY(compteur);
    QCOMPARE(compteur->AsString(), QStringLiteral("3 / 8"));
    const int indiceImport = Lire(module, QStringLiteral("select [Indice Import] from Compteurs")).toInt();
    module.tEntFormatsImports.Open();
    module.tEntFormatsImports.Append();
    module.tEntFormatsImports.FieldByName(QStringLiteral("Indice Message")).SetValue(3);
    module.tEntFormatsImports.Post();
    QCOMPARE(Lire(module, QStringLiteral("select [Indice Import] from Ent_Formats_Imports")).toInt(),
             indiceImport + 1);
}

// A new connection replaces the rules on the same datasets: they still act, once.
void tst_TdmProg::reglesReinstalleesALaReconnexion()
{
    InstallationTemporaire installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    QVERIFY(module.ConnecterBase());
    QVERIFY(module.DonnerReglesDestinataires());
    QVERIFY(module.DonnerReglesSuivis());
    QCOMPARE(module.tEntSuiviAEnvoyer.FieldNames().filter(QStringLiteral("CompteurEnvoi")).size(), 1);
    module.tDomainesExclus.Open();
    module.tDomainesExclus.Append();
    module.tDomainesExclus.FieldByName(QStringLiteral("Domain")).SetValue(QStringLiteral("a@Example.com"));
    module.tDomainesExclus.Post();
    QCOMPARE(Lire(module, QStringLiteral("select Domain from ExcludedDomains")).toString(),
             QStringLiteral("Example.com"));
}

// The filter rules read the current message, and the import rules the current import row, when
// they reopen.
void tst_TdmProg::filtresRouvertsSurLeCourant()
{
    InstallationTemporaire installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    for (const auto& [message, indice] : {std::pair{3, 31}, std::pair{4, 41}, std::pair{4, 42}})
        Executer(module,
                 QStringLiteral("insert into Filtres_Destinataires ([Indice Message], Champ, Operateur, "
                                "Valeur, Indice) values (%1, 'Email', '=', 'v%2', %2)")
                     .arg(message)
                     .arg(indice));
    varGlob().IndiceMessage = 3;
    module.RouvrirFiltresDestinataires();
    QCOMPARE(module.tFiltresDestinataires.RecordCount(), 1);
    varGlob().IndiceMessage = 4;
    module.RouvrirFiltresDestinataires();
    QCOMPARE(module.tFiltresDestinataires.RecordCount(), 2);

    for (int import : {7, 8})
        Executer(module, QStringLiteral("insert into Ent_Formats_Imports ([Indice Message], [Indice Import]) "
                                        "values (4, %1)")
                             .arg(import));
    Executer(module, QStringLiteral("insert into Filtres_Import ([Indice Import], Champ, Operateur, Valeur) "
                                    "values (8, 'Nom', '=', 'x')"));
    module.RouvrirFiltresImport();
    QCOMPARE(module.tFiltresImport.RecordCount(), 0);
    module.tEntFormatsImports.Open();
    QVERIFY(module.tEntFormatsImports.Locate(QStringLiteral("Indice Import"), 8));
    module.RouvrirFiltresImport();
    QCOMPARE(module.tFiltresImport.RecordCount(), 1);
    QVERIFY(module.tEntFormatsImports.Locate(QStringLiteral("Indice Import"), 7));
    module.RouvrirFiltresImport();
    QCOMPARE(module.tFiltresImport.RecordCount(), 0);
}

namespace {
QStringList NomsMessages(DataSet& messages)
{
    QStringList noms;
    for (messages.First(); !messages.Eof(); messages.Next())
        noms << messages.FieldByName(QStringLiteral("Message")).AsString();
    return noms;
}

void AjouterMessages(TdmProg& module)
{
    // Folder, name, deleted.
    const std::tuple<int, const char*, int> messages[] = {
        {1, "beta", 0}, {1, "Alpha", 0}, {1, "gone", 1}, {2, "Delta", 0}, {2, "old", 1}};
    int indice = 10;
    for (const auto& [dossier, nom, supprime] : messages)
        Executer(module,
                 QStringLiteral("insert into Messages ([Indice Message], [Indice Dossier], Message, Deleted) "
                                "values (%1, %2, '%3', %4)")
                     .arg(indice++)
                     .arg(dossier)
                     .arg(QLatin1String(nom))
                     .arg(module.Sgbd()->FormaterBooleenSQL(supprime != 0)));
}
} // namespace

void tst_TdmProg::messagesSelectNonSupprimes()
{
    InstallationTemporaire installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    AjouterMessages(module);
    module.tMessagesSelect.Open();
    QCOMPARE(NomsMessages(module.tMessagesSelect),
             (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("Delta")}));
    // A message deleted elsewhere leaves the list at the next refresh.
    Executer(module, QStringLiteral("update Messages set Deleted = %1 where Message = 'beta'")
                         .arg(module.Sgbd()->FormaterBooleenSQL(true)));
    module.tMessagesSelect.Refresh();
    QCOMPARE(NomsMessages(module.tMessagesSelect),
             (QStringList{QStringLiteral("Alpha"), QStringLiteral("Delta")}));
    module.tMessages.Open();
    QCOMPARE(module.tMessages.RecordCount(), 5);
}

void tst_TdmProg::messagesDossierEnCours()
{
    InstallationTemporaire installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    AjouterMessages(module);
    DataSet& messages = module.tMessagesDossierEnCours;
    messages.Open();
    // No folder chosen yet: no message.
    QCOMPARE(messages.RecordCount(), 0);
    module.FiltrerMessagesDossierEnCours(1);
    QCOMPARE(NomsMessages(messages), (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta")}));
    module.FiltrerMessagesDossierEnCours(2);
    QCOMPARE(NomsMessages(messages), QStringList{QStringLiteral("Delta")});
    // A message added to the folder elsewhere shows after the next filtering.
    Executer(module,
             QStringLiteral("insert into Messages ([Indice Message], [Indice Dossier], Message, Deleted) "
                            "values (20, 2, 'Charlie', %1)")
                 .arg(module.Sgbd()->FormaterBooleenSQL(false)));
    module.FiltrerMessagesDossierEnCours(2);
    QCOMPARE(NomsMessages(messages), (QStringList{QStringLiteral("Charlie"), QStringLiteral("Delta")}));
    messages.Close();
    module.FiltrerMessagesDossierEnCours(1);
    messages.Open();
    QCOMPARE(messages.RecordCount(), 2);
}

// The tracking detail pages a campaign's own table as well as the shared one, in address order.
void tst_TdmProg::detailSuiviParTable_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("campaign table") << QStringLiteral("select * from DetStat12  order by Email");
    QTest::newRow("campaign table, bracketed") << QStringLiteral("select * from [DetStat12] order by Email");
    QTest::newRow("shared table") << QStringLiteral(
        "select * from Det_Suivis where [Indice Suivi] = 12 order by Email");
}

void tst_TdmProg::detailSuiviParTable()
{
    QFETCH(QString, sql);
    InstallationTemporaire installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    module.SynchroniserTableDetStat(12);
    const QStringList adresses{QStringLiteral("c@x.org"), QStringLiteral("a@x.org"),
                               QStringLiteral("b@x.org")};
    for (int i = 0; i < adresses.size(); ++i) {
        Executer(module,
                 QStringLiteral("insert into DetStat12 (Email, [Indice Email], Status) values ('%1', %2, 1)")
                     .arg(adresses[i])
                     .arg(i + 1));
        Executer(module,
                 QStringLiteral("insert into Det_Suivis ([Indice Suivi], Email, [Indice Email], Status, "
                                "Read) values (12, '%1', %2, 1, %3)")
                     .arg(adresses[i])
                     .arg(i + 1)
                     .arg(module.Sgbd()->FormaterBooleenSQL(false)));
    }
    Executer(module,
             QStringLiteral("insert into Det_Suivis ([Indice Suivi], Email, [Indice Email], Status, Read) "
                            "values (13, 'other@x.org', 1, 1, %1)")
                 .arg(module.Sgbd()->FormaterBooleenSQL(false)));
    DataSet& detail = module.tDetSuiviEnvoye;
    detail.SetSQL(module.Sgbd()->TraduireSQL(sql));
    detail.Open();
    QVERIFY(detail.IsPaged());
    QStringList lues;
    for (detail.First(); !detail.Eof(); detail.Next())
        lues << detail.FieldByName(QStringLiteral("Email")).AsString();
    QCOMPARE(lues,
             (QStringList{QStringLiteral("a@x.org"), QStringLiteral("b@x.org"), QStringLiteral("c@x.org")}));
    QVERIFY(detail.Locate(QStringLiteral("Email"), QStringLiteral("B@"), DataSet::LocateOptions{true, true}));
    QCOMPARE(detail.RecNo(), 2);
    detail.Close();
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
