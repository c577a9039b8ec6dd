/*
 * Runs TdmProg through real start-ups on temporary installations and checks what it leaves in the
 * database, the message box, the ini file and the globals. A test builds an
 * InstallationTemporaire, constructs a TdmProg on its options, calls Demarre(), then drives the
 * module's datasets and reads the tables back with SQL through Lire. A started module publishes
 * itself in dmProg and sgbd, so it must be destroyed before the test ends: init() empties the base
 * and installs a new VarGlob, and cleanup() requires both pointers to be null again. genre() and
 * Ini() choose the backend, so the same cases serve SQLite and MySQL.
 */
#include "support/CasTdmProg.h"

#include "core/BoiteMessageScriptee.h"
#include "core/FichierIni.h"
#include "core/UtilsAppli.h"
#include "core/VarGlob.h"
#include "database/MotDePasseAdmin.h"
#include "database/ObservateurTableDestinataires.h"
#include "database/ParametresPoste.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/Abandon.h"
#include "database/regles/ReglesDestinataires.h"
#include "support/InstallationTemporaire.h"
#include "support/LectureSGBD.h"
#include "support/RaisonsRelevees.h"

#include <QDir>
#include <QFile>
#include <QSqlRecord>
#include <QTest>

#include <memory>
#include <tuple>
#include <utility>

namespace {

// The first field of the first row, on the module's own object.
QVariant Lire(TdmProg& module, const QString& sql)
{
    // Sgbd() is dereferenced unchecked, so the module must have started: after a refused start it
    // is null, as secondeInstanceRefusee shows.
    return LirePremiereValeur(*module.Sgbd(), sql);
}

// Writes behind the datasets' backs, as another workstation would. A dataset already open does not
// show the change until it is refreshed, filtered again or reopened.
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
    // The current folder and message are globals. No page selects them here, so the helper sets
    // them itself before the recipient table is made.
    varGlob().IndiceDossier = 1;
    varGlob().IndiceMessage = 3;
    // The table and its declaration must exist before FiltrerStructureTable can find them. QVERIFY
    // returns from this helper only, not from the test that called it.
    QVERIFY(module.SynchroniserTableDestinataires(3, module.sqlConnectionTachePrincipale, false).Complet());
    QVERIFY(
        module.FiltrerStructureTable(QStringLiteral("Destinataires3"), module.sqlConnectionTachePrincipale)
            .trouve);
    // Declarer appends to this dataset, so it has to be open when the helper returns.
    QVERIFY(module.tDetStructsTables.Active());
}

// Asks the driver for the columns of the real table, not for what Det_Structs_Tables declares;
// comparing the two is how the tests see whether a declaration reached the table. An absent table
// gives an empty list.
QStringList ColonnesDestinataires(TdmProg& module)
{
    QStringList noms;
    const QSqlRecord colonnes = module.sqlConnectionTachePrincipale.record(QStringLiteral("Destinataires3"));
    for (int i = 0; i < colonnes.count(); ++i)
        noms << colonnes.fieldName(i);
    return noms;
}

// Declares a text column of size 40. The column rules act during Post: either the recipient table
// gains the column too, or Post is abandoned and the row stays pending until the caller cancels
// it.
void Declarer(DataSet& colonnes, const QString& nom)
{
    colonnes.Append();
    colonnes.FieldByName(QStringLiteral("Nom Champ")).SetValue(nom);
    colonnes.FieldByName(QStringLiteral("Taille")).SetValue(40);
    colonnes.FieldByName(QStringLiteral("Type")).SetText(QStringLiteral("Chaines"));
    colonnes.Post();
}

// Stands in for the message page: it logs the order in which the module calls it and does nothing
// to the datasets, so the module's own work on the table can be checked apart from any display.
class ObservateurTest : public ObservateurTableDestinataires
{
public:
    QStringList appels;
    void FermerDestinataires() override { appels << QStringLiteral("fermer"); }
    void OuvrirDestinataires(const QString&) override { appels << QStringLiteral("ouvrir"); }
    void ConfigurerGrillesDestinataires() override { appels << QStringLiteral("grilles"); }
    // Not logged, because it answers a question and is no step of the sequence that the test
    // compares.
    QStringList NomsChampsDestinataires() const override { return {}; }
    void ReconstruireMenusChamps(const QStringList&) override { appels << QStringLiteral("menus"); }
};

// Changes the identity under which the next module starts. The variables are set before the new
// VarGlob is installed, so that it finds them; the new object also drops the current folder and
// message left by earlier steps. Called again in the middle of a test, it plays a second
// workstation.
void DevenirPoste(const QString& ordinateur, const QString& utilisateur)
{
    qputenv("EMAIL_COMPUTER_NAME", ordinateur.toUtf8());
    qputenv("EMAIL_USER_NAME", utilisateur.toUtf8());
    VarGlob::Installer(std::make_unique<VarGlob>());
}

} // namespace

void CasTdmProg::initTestCase()
{
    // One box serves the whole suite; init() clears its texts, so each test counts only its own
    // messages.
    m_boite = BoiteMessageScriptee::installerNouvelle();
}

void CasTdmProg::init()
{
    ViderBase();
    m_boite->effacer();
    // A refused start sets this global to true and a later successful one is expected to find it
    // false, so it must not leak from one test to the next.
    DemarrageAvorte = false;
    DevenirPoste(QStringLiteral("PC1"), QStringLiteral("alice"));
}

// Runs after the test's local variables are destroyed, so it proves that each module withdrew
// itself from the globals, including when the test stopped early on a failed check.
void CasTdmProg::cleanup()
{
    QCOMPARE(dmProg, nullptr);
    QCOMPARE(sgbd, nullptr);
}

void CasTdmProg::cleanupTestCase()
{
    // The variables belong to the process and would otherwise give the test identity to whatever
    // runs after this suite.
    qunsetenv("EMAIL_COMPUTER_NAME");
    qunsetenv("EMAIL_USER_NAME");
}

void CasTdmProg::demarrageCreeLeSchema()
{
    // Declared before the module so that it is destroyed after it: the folders and the ini file
    // outlive everything the module still holds.
    InstallationTemporaire installation(Ini());
    QVERIFY(installation.estValide());
    TdmProg module(nullptr, installation.options());
    QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
    // A normal first start shows nothing to the user, even though it creates the whole schema.
    QCOMPARE(m_boite->textes(), QStringList());
    QCOMPARE(dmProg, &module);
    QCOMPARE(sgbd, module.Sgbd());
    QCOMPARE(module.Sgbd()->CodeSGBD(),
             int(genre() == BaseDeTest::Genre::SQLite ? SGBD::CodeSQLite : SGBD::CodeMySQL));
    QVERIFY(module.Regles());
    QVERIFY(!DemarrageAvorte);
    QVERIFY(ConnexionsAutorisees);
    // Starting moves the current directory of the process to the program folder, so relative paths
    // resolve there afterwards. Both sides go through QDir to compare the same form of path.
    QCOMPARE(QDir::current().absolutePath(), QDir(installation.dossierProgramme()).absolutePath());
    for (const char* table : {"Dossiers", "Parametres", "Messages", "Ent_Suivis", "Compteurs", "ListeRouge",
                              "HardBounces", "DmdInterProcess", "ParamsGenerauxAppli"})
        QVERIFY2(module.Sgbd()->VerifierExistenceTable(QString::fromLatin1(table)), table);
    // Compteurs and ParamsGenerauxAppli are single-row tables. The start-up inserts that row into
    // the empty base, and a second one would leave it unclear which row counts.
    QCOMPARE(Lire(module, QStringLiteral("select count(*) from Compteurs")).toInt(), 1);
    QCOMPARE(Lire(module, QStringLiteral("select count(*) from ParamsGenerauxAppli")).toInt(), 1);
    // The start-up leaves its connections closed; they open again on demand.
    QVERIFY(!module.sqlConnectionTachePrincipaleTDestinataires.isOpen());
    QVERIFY(!module.sqlConnectionTacheExport.isOpen());
    // The suite's own checks come last, on a module that has started and with the installation
    // still in place.
    VerifierDemarrage(module, installation);
}

void CasTdmProg::secondeInstanceRefusee()
{
    // Both modules get the same options, hence the same runtime folder, whose lock the first one
    // holds for as long as it lives.
    InstallationTemporaire installation(Ini());
    TdmProg premier(nullptr, installation.options());
    QVERIFY(premier.Demarre());
    bool demande = false;
    ServicesDemarrage services;
    // A probe: the flag turns true only if the start-up gets as far as asking for missing files,
    // which a refused instance must not do.
    services.telechargerFichiersManquants = [&] { demande = true; };
    TdmProg second(nullptr, installation.options(services));
    QVERIFY(!second.Demarre());
    QVERIFY(DemarrageAvorte);
    // The refusal comes before any database object is made, so nothing may be read through the
    // second module.
    QCOMPARE(second.Sgbd(), nullptr);
    // Nothing of the start-up ran and nothing was shown.
    QVERIFY(!demande);
    QCOMPARE(m_boite->textes(), QStringList());
    // The refused module must leave the globals on the first one, which is still running.
    QCOMPARE(dmProg, &premier);
    QCOMPARE(sgbd, premier.Sgbd());
}

void CasTdmProg::verrouLibereALaFin()
{
    InstallationTemporaire installation(Ini());
    {
        // The inner block ends the first module's life before the next is built. Its destructor
        // has to release the lock, since the next start uses the same runtime folder.
        TdmProg premier(nullptr, installation.options());
        QVERIFY(premier.Demarre());
    }
    TdmProg suivant(nullptr, installation.options());
    QVERIFY(suivant.Demarre());
    QVERIFY(!DemarrageAvorte);
}

void CasTdmProg::deuxPostes()
{
    // Two workstations of the same installation, each with its own runtime folder.
    InstallationTemporaire installation(Ini());
    // The lock is tied to the runtime folder. With a folder of its own, the second module can
    // start while the first is still alive; the rest of the installation, database included, is
    // shared.
    OptionsDataModule options2 = installation.options();
    options2.dossierExecution = installation.racine() + QStringLiteral("/run2");

    TdmProg premier(nullptr, installation.options());
    QVERIFY(premier.Demarre());
    // Removes any row a start-up may have left, so that the count of 2 further down means exactly
    // one row for each workstation.
    premier.Sgbd()->ExecuterRequete(QStringLiteral("delete from Parametres"));
    premier.tParamAppli.Open();
    // With the table empty, this has to create the row of PC1; the Edit that follows needs a
    // current row.
    AssurerParametresPoste();
    premier.tParamAppli.Edit();
    premier.tParamAppli.FieldByName(QStringLiteral("Smtp")).SetValue(QStringLiteral("smtp.example"));
    premier.tParamAppli.FieldByName(QStringLiteral("PortSmtp")).SetValue(587);
    // The apostrophes check that the text survives being copied from one row to another, where a
    // badly quoted statement would break.
    premier.tParamAppli.FieldByName(QStringLiteral("Sender")).SetValue(QStringLiteral("Bureau d'O'Brien"));
    premier.tParamAppli.Post();
    const int indicePremier = premier.tParamAppli.FieldByName(QStringLiteral("IndicePoste")).AsInteger();
    // IdNumber repeats the row's own IndicePoste. This matters below, where the other settings are
    // copied but this one must not be.
    QCOMPARE(premier.tParamAppli.FieldByName(QStringLiteral("IdNumber")).AsInteger(), indicePremier);

    // The identity changes only once the first row is posted, so the second workstation finds
    // settings to inherit.
    DevenirPoste(QStringLiteral("PC2"), QStringLiteral("O'Brien"));
    TdmProg second(nullptr, options2);
    QVERIFY2(second.Demarre(), qPrintable(second.ErreurDemarrage()));
    second.tParamAppli.Open();
    // This form names the dataset and the identity, so it works on the second module's row while
    // two modules are alive.
    AssurerParametresPoste(second.tParamAppli, varGlob());
    QCOMPARE(Lire(second, QStringLiteral("select count(*) from Parametres")).toInt(), 2);
    QCOMPARE(second.tParamAppli.FieldByName(QStringLiteral("Poste")).AsString(),
             QStringLiteral("PC2-O'Brien"));
    // A new workstation starts with the mail settings of the existing row: server, port 587 and
    // sender are copied, while Poste is its own.
    QCOMPARE(second.tParamAppli.FieldByName(QStringLiteral("Smtp")).AsString(),
             QStringLiteral("smtp.example"));
    QCOMPARE(second.tParamAppli.FieldByName(QStringLiteral("PortSmtp")).AsInteger(), 587);
    QCOMPARE(second.tParamAppli.FieldByName(QStringLiteral("Sender")).AsString(),
             QStringLiteral("Bureau d'O'Brien"));
    const int indiceSecond = second.tParamAppli.FieldByName(QStringLiteral("IndicePoste")).AsInteger();
    QVERIFY(indiceSecond != indicePremier);
    // Read from the table itself: IdNumber follows the new IndicePoste and is not the value copied
    // from the first row. In SQL the doubled quote stands for one, so the name sought is
    // PC2-O'Brien.
    QCOMPARE(
        Lire(second, QStringLiteral("select IdNumber from Parametres where Poste = 'PC2-O''Brien'")).toInt(),
        indiceSecond);
    // Starting again finds the same row.
    second.tParamAppli.Close();
    // Closing and opening again repeats what a later session does: the row is found by its
    // workstation name, so the count stays at 2 and the index does not change.
    second.tParamAppli.Open();
    AssurerParametresPoste(second.tParamAppli, varGlob());
    QCOMPARE(Lire(second, QStringLiteral("select count(*) from Parametres")).toInt(), 2);
    QCOMPARE(second.tParamAppli.FieldByName(QStringLiteral("IndicePoste")).AsInteger(), indiceSecond);
}

void CasTdmProg::datasetsOuverts()
{
    InstallationTemporaire installation(Ini());
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    const QList<DataSet*> datasets = module.DataSets();
    // A dataset added to the module or removed from it changes this number; the loop below then
    // opens the new one as well.
    QCOMPARE(datasets.size(), 26);
    for (DataSet* dataset : datasets) {
        if (dataset == &module.tDestinataires)
            continue; // its table exists once a message opens
        dataset->Open();
        QVERIFY2(dataset->Active(), qPrintable(dataset->objectName()));
    }
    QCOMPARE(module.tCompteurs.RecordCount(), 1);
    QCOMPARE(module.tParamsGenerauxAppli.RecordCount(), 1);
    // These two lists are read page by page instead of being loaded whole.
    QVERIFY(module.tListeRouge.IsPaged());
    QVERIFY(module.tHardBounces.IsPaged());
    // The recipient dataset has a connection of its own; the other datasets, such as tMessages,
    // share the main one.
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
    // Both datasets were opened before the rows were inserted by SQL, so they must be read again.
    module.tEntSuiviAEnvoyer.Refresh();
    module.tEntSuiviEnvoye.Refresh();
    QCOMPARE(module.tEntSuiviAEnvoyer.RecordCount(), 1);
    // The campaign row holds only the indices 2 and 1. The names M and F come from Messages and
    // Dossiers, which the stored query brings in.
    QCOMPARE(module.tEntSuiviAEnvoyer.FieldByName(QStringLiteral("Message")).AsString(), QStringLiteral("M"));
    QCOMPARE(module.tEntSuiviAEnvoyer.FieldByName(QStringLiteral("Dossier")).AsString(), QStringLiteral("F"));
    QCOMPARE(module.tEntSuiviEnvoye.RecordCount(), 0);
    for (DataSet* dataset : datasets)
        dataset->Close();
}

void CasTdmProg::requetesStockeesTraduites()
{
    InstallationTemporaire installation(Ini());
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    // The datasets hold the statements as written and translate them once on their way to the driver.
    QCOMPARE(module.tEntSuiviAEnvoyer.SQL(), TdmProg::SqlEntSuiviAEnvoyer);
    QCOMPARE(module.tEntSuiviEnvoye.SQL(), TdmProg::SqlEntSuiviEnvoye);
    QCOMPARE(module.tModelesImport.SQL(), TdmProg::SqlModelesImport);
    // Comparing the text alone would not show that the translation works; opening makes the driver
    // of the current backend accept it.
    module.tModelesImport.Open();
    QVERIFY(module.tModelesImport.Active());
    module.tModelesImport.Close();

    // After a failed start there is no object to translate with: the import-template query is empty.
    InstallationTemporaire sansBase("[Database]\nType=ACCESS\n");
    // This database type is refused, so Demarre() returns false while the object itself stays
    // usable.
    TdmProg echoue(nullptr, sansBase.options());
    QVERIFY(!echoue.Demarre());
    QCOMPARE(echoue.tModelesImport.SQL(), QString());
}

void CasTdmProg::motDePasseAdminParDefaut()
{
    InstallationTemporaire installation(Ini() + "[Admin]\nPassword=\n");
    // The bytes are read before the module exists, and the lambda closes the file on return, so
    // the start-up finds it free.
    const QByteArray avant = [&] {
        QFile f(installation.cheminIni());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The counter runs for the whole process, so the test compares two readings and does not
    // expect zero.
    const quint64 derivations = NombreDerivationsMotDePasseAdmin();
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    // The default is checked when asked: the start runs no PBKDF2.
    QCOMPARE(NombreDerivationsMotDePasseAdmin(), derivations);
    // The hash is derived by this call, not by the start. It can be recognised as the default,
    // accepts the default password and refuses another one.
    const QString hache = varGlob().DonnerMotDePasseAdmin();
    QVERIFY(EstMotDePasseAdminParDefaut(hache));
    QVERIFY(VerifierMotDePasseAdmin(DonnerMotDePasseAdminParDefaut(), hache));
    QVERIFY(!VerifierMotDePasseAdmin(QStringLiteral("7094"), hache));
    // What is handed out must not contain the password in clear.
    QVERIFY(!hache.contains(DonnerMotDePasseAdminParDefaut()));
    QFile fichier(installation.cheminIni());
    QVERIFY(fichier.open(QIODevice::ReadOnly));
    // The default stays in memory: neither the start nor the request above writes it to the ini
    // file.
    QCOMPARE(fichier.readAll(), avant);
}

void CasTdmProg::ancienMotDePasseBrouilleReecrit()
{
    InstallationTemporaire installation(Ini());
    // Kept to prove later that rewriting one entry leaves the Database section as it was.
    const FichierIni avant(installation.cheminIni());
    const QString type = avant.lireTexte(QStringLiteral("Database"), QStringLiteral("Type"));
    const QString motDePasseBase = avant.lireTexte(QStringLiteral("Database"), QStringLiteral("Password"));
    {
        // The scrambled form is written as raw bytes because it need not be valid text. The block
        // ends before the module starts, so the file is complete on disk by then.
        FichierIni ini(installation.cheminIni());
        QVERIFY(ini.ecrireOctets(QStringLiteral("Admin"), QStringLiteral("Password"),
                                 BrouillerMotDePasse(QStringLiteral("O'Secret 1"))));
        QVERIFY(ini.enregistrer());
    }
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    // The old password still works after the change of form, so the administrator has nothing to
    // enter again.
    QVERIFY(VerifierMotDePasseAdmin(QStringLiteral("O'Secret 1"), varGlob().DonnerMotDePasseAdmin()));
    // A new object reads the file again from disk; the copy made before the start would still show
    // the old state.
    const FichierIni relu(installation.cheminIni());
    const QString stocke = relu.lireTexte(QStringLiteral("Admin"), QStringLiteral("Password"));
    // The entry is now a hash that accepts the same password, in place of the scrambled form,
    // which could be turned back into it.
    QVERIFY(EstHacheMotDePasseAdmin(stocke));
    QVERIFY(VerifierMotDePasseAdmin(QStringLiteral("O'Secret 1"), stocke));
    QCOMPARE(relu.lireTexte(QStringLiteral("Database"), QStringLiteral("Type")), type);
    QCOMPARE(relu.lireTexte(QStringLiteral("Database"), QStringLiteral("Password")), motDePasseBase);
    // Masking keeps only the read rights of group and others, and none may remain: once rewritten,
    // the file is no longer readable by them.
    QCOMPARE(QFile::permissions(installation.cheminIni()) & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());
}

void CasTdmProg::nouveauxIndices()
{
    InstallationTemporaire installation(Ini());
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    const int premier = module.ObtenirNouvelIndice(QStringLiteral("Indice Message"));
    const int bloc = module.ObtenirNouvelIndice(QStringLiteral("Indice Message"), 5);
    // The call returns the last number of the block it reserves. If the first call gives 1, asking
    // for 5 gives 6 and the caller owns 2 to 6. Compteurs stores that same last number, so the
    // next call goes on from 7.
    QCOMPARE(bloc, premier + 5);
    QCOMPARE(Lire(module, QStringLiteral("select [Indice Message] from Compteurs")).toInt(), bloc);
    QCOMPARE(TdmProg::ObtenirNomTableDestinataires(7), QStringLiteral("Destinataires7"));
}

void CasTdmProg::arretLibereTout()
{
    InstallationTemporaire installation(Ini());
    // Declared outside the block because the names are needed once the module and its connections
    // are gone.
    QStringList noms;
    {
        TdmProg module(nullptr, installation.options());
        QVERIFY(module.Demarre());
        // Left open on purpose: the destructor has to close datasets in use before it can drop
        // their connections.
        module.tDossiers.Open();
        module.tParamAppli.Open();
        noms = {module.sqlConnectionTachePrincipale.connectionName(),
                module.sqlConnectionTachePrincipaleTDestinataires.connectionName(),
                module.sqlConnectionTacheExport.connectionName()};
    }
    QCOMPARE(dmProg, nullptr);
    QCOMPARE(sgbd, nullptr);
    // Qt keeps connections in a registry by name. A name still present would mean the connection
    // was closed but not removed, and it could clash with a later module.
    for (const QString& nom : noms)
        QVERIFY2(!QSqlDatabase::contains(nom), qPrintable(nom));
    // The lock file goes with the module, which lets the same installation start again.
    QVERIFY(
        QDir(installation.dossierExecution()).entryList({QStringLiteral("*.lock")}, QDir::Files).isEmpty());
}

// The recipient rules sit on the module's datasets: an excluded domain is stored bare and valid.
void CasTdmProg::domaineExcluNormalise_data()
{
    QTest::addColumn<QString>("saisi");
    QTest::addColumn<QString>("stocke");
    QTest::newRow("address") << QStringLiteral(" Bob@Example.ORG ") << QStringLiteral("Example.ORG");
    QTest::newRow("domain") << QStringLiteral("example.net") << QStringLiteral("example.net");
    // An empty expected value marks the row as refused; the test branches on it.
    QTest::newRow("invalid") << QStringLiteral("not a domain") << QString();
}

void CasTdmProg::domaineExcluNormalise()
{
    QFETCH(QString, saisi);
    QFETCH(QString, stocke);
    InstallationTemporaire installation(Ini());
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    QVERIFY(module.DonnerReglesDestinataires());
    DataSet& domaines = module.tDomainesExclus;
    domaines.Open();
    domaines.Append();
    domaines.FieldByName(QStringLiteral("Domain")).SetValue(saisi);
    if (stocke.isEmpty()) {
        RaisonsRelevees raisons;
        // The refusal travels as an abandoned Post that carries its reason. It is collected here,
        // and the rule itself opens no message box.
        QVERIFY(raisons.Abandonne([&] { domaines.Post(); }));
        QCOMPARE(raisons.textes(), QStringList{QStringLiteral("Invalid domain name")});
        QVERIFY(m_boite->textes().isEmpty());
        // After an abandoned Post the new row is still pending; cancelling drops it, and the count
        // confirms that nothing reached the table.
        domaines.Cancel();
        QCOMPARE(Lire(module, QStringLiteral("select count(*) from ExcludedDomains")).toInt(), 0);
        return;
    }
    domaines.Post();
    QCOMPARE(m_boite->textes(), QStringList());
    QCOMPARE(Lire(module, QStringLiteral("select Domain from ExcludedDomains")).toString(), stocke);
    // The test never sets the message, so -1 is what an exclusion gets when it is tied to none.
    QCOMPARE(Lire(module, QStringLiteral("select [Indice Message] from ExcludedDomains")).toInt(), -1);
}

// Declared columns go through the column rules; without a message page the table alone is
// brought in line and the recipient dataset stays closed.
void CasTdmProg::colonneDeclaree_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<bool>("accepte");
    QTest::newRow("new column") << QStringLiteral("Ville") << true;
    QTest::newRow("fixed column") << QStringLiteral("Email") << false;
    // Names are compared without regard to case, so a lower-case spelling cannot slip past the
    // fixed columns.
    QTest::newRow("fixed column, other case") << QStringLiteral("domaine") << false;
}

void CasTdmProg::colonneDeclaree()
{
    QFETCH(QString, nom);
    QFETCH(bool, accepte);
    InstallationTemporaire installation(Ini());
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    OuvrirMessage(module);
    // Opening the message already declared columns, so the test measures the difference and not a
    // fixed total.
    const int avant = Lire(module, QStringLiteral("select count(*) from Det_Structs_Tables")).toInt();
    DataSet& colonnes = module.tDetStructsTables;
    if (accepte) {
        Declarer(colonnes, nom);
        QCOMPARE(m_boite->textes(), QStringList());
        QVERIFY(ColonnesDestinataires(module).contains(nom));
        // The column was added to the table with no observer set, so nobody asked for the
        // recipient dataset to be opened.
        QVERIFY(!module.tDestinataires.Active());
        QCOMPARE(Lire(module, QStringLiteral("select count(*) from Det_Structs_Tables")).toInt(), avant + 1);
        return;
    }
    RaisonsRelevees raisons;
    QVERIFY(raisons.Abandonne([&] { Declarer(colonnes, nom); }));
    // The expected text is asked of the rule itself, so the wording may change without touching
    // this test. The check that it is not empty keeps the comparison from passing on a missing
    // reason.
    const QString refus =
        module.DonnerReglesDestinataires()->RefusNomColonne(nom, varGlob().IndiceStructureTable, {});
    QVERIFY(!refus.isEmpty());
    QCOMPARE(raisons.textes(), QStringList{refus});
    QVERIFY(m_boite->textes().isEmpty());
    // Ends the pending insertion before the count, which must be what it was before the attempt.
    colonnes.Cancel();
    QCOMPARE(Lire(module, QStringLiteral("select count(*) from Det_Structs_Tables")).toInt(), avant);
}

void CasTdmProg::colonneDeclareeParLObservateur()
{
    InstallationTemporaire installation(Ini());
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    OuvrirMessage(module);
    ObservateurTest observateur;
    module.DefinirObservateurTableDestinataires(&observateur);
    Declarer(module.tDetStructsTables, QStringLiteral("Ville"));
    QVERIFY(ColonnesDestinataires(module).contains(QStringLiteral("Ville")));
    // The order matters: the dataset is closed before its table changes, reopened on the new
    // columns, and only then can the grids and menus be rebuilt from them.
    QCOMPARE(observateur.appels, (QStringList{QStringLiteral("fermer"), QStringLiteral("ouvrir"),
                                              QStringLiteral("grilles"), QStringLiteral("menus")}));
    // The observer is declared after the module and so is destroyed first; the module must forget
    // its address before that.
    module.DefinirObservateurTableDestinataires(nullptr);
}

void CasTdmProg::renommageInterrompuReparAuDemarrage()
{
    InstallationTemporaire installation(Ini());
    {
        // The first session lives in its own block: its end releases the lock and the connections,
        // so that the second start below is a true restart.
        TdmProg module(nullptr, installation.options());
        QVERIFY(module.Demarre());
        OuvrirMessage(module);
        Declarer(module.tDetStructsTables, QStringLiteral("Ville"));
        // Three rows with a value in Ville, City 1 to City 3, make any loss during the repair
        // visible.
        for (int cle = 1; cle <= 3; ++cle)
            Executer(module,
                     QStringLiteral("insert into Destinataires3 ([Indice Auto], [Indice Message], Email, "
                                    "Ville) values (%1, 3, 'r%1@x.fr', 'City %1')")
                         .arg(cle));
        // The declaration written, the process killed before the table changed.
        Executer(module,
                 QStringLiteral("update Det_Structs_Tables set [Nom Champ] = 'City', Taille = 100 where "
                                "[Nom Champ] = 'Ville'"));
    }
    QCOMPARE(m_boite->textes(), QStringList());

    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    varGlob().IndiceDossier = 1;
    varGlob().IndiceMessage = 3;
    // Opening the recipient table is what compares declaration and table. Here the declaration
    // says City, size 100, while the table still has Ville.
    module.ChangerTableDestinataires({}, {});
    const QStringList colonnes = ColonnesDestinataires(module);
    // The table wins: its column keeps its name, and no City column is created beside it.
    QVERIFY2(colonnes.contains(QStringLiteral("Ville")) && !colonnes.contains(QStringLiteral("City")),
             qPrintable(colonnes.join(u',')));
    // The word City is in the values, not in the column name: all three rows must still hold
    // theirs under Ville.
    QCOMPARE(
        Lire(module, QStringLiteral("select count(*) from Destinataires3 where Ville like 'City %'")).toInt(),
        3);
    // Asking for both names shows that the repair replaced the wrong declaration and did not add a
    // second one next to it.
    QCOMPARE(
        Lire(module, QStringLiteral("select count(*) from Det_Structs_Tables where [Nom Champ] in ('Ville', "
                                    "'City')"))
            .toInt(),
        1);
    QCOMPARE(Lire(module, QStringLiteral("select [Nom Champ] from Det_Structs_Tables where [Nom Champ] in "
                                         "('Ville', 'City')"))
                 .toString(),
             QStringLiteral("Ville"));
    // The whole repair is told in a single message, checked by fragments: which list, what was
    // kept, what was dropped and that no value was lost.
    QCOMPARE(m_boite->textes().size(), 1);
    const QString dit = m_boite->textes().first();
    QVERIFY2(dit.contains(QLatin1String("recipient list of the message \"M\"")) &&
                 dit.contains(QLatin1String("\"Ville\" kept with its values")) &&
                 dit.contains(QLatin1String("\"City\" no longer declared")) &&
                 dit.contains(QLatin1String("no value was lost")),
             qPrintable(dit));
    // Told once: the next opening finds them whole.
    module.ChangerTableDestinataires({}, {});
    QCOMPARE(m_boite->textes().size(), 1);
}

// The campaign rules declare the sent counter on the queue and number new import rows.
void CasTdmProg::reglesSuivisActives()
{
    InstallationTemporaire installation(Ini());
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    QVERIFY(module.DonnerReglesSuivis());
    // The figures feed the counter checked below: 3 sent out of 10 recipients, 2 of them excluded,
    // so 10 - 2 = 8 and the field reads "3 / 8".
    Executer(module,
             QStringLiteral("insert into Ent_Suivis ([Indice Suivi], Status, [Nb Sent], "
                            "[Nb Destinataires], ExcludedEmails, Poste) values (4, 2, 3, 10, 2, 'bob')"));
    module.tEntSuiviAEnvoyer.Open();
    QCOMPARE(module.tEntSuiviAEnvoyer.RecordCount(), 1);
    // CompteurEnvoi is no column of Ent_Suivis; the rules add it to the dataset, so it is missing
    // if they were not installed.
    const ChampDonnees* compteur = module.tEntSuiviAEnvoyer.FindField(QStringLiteral("CompteurEnvoi"));
    QVERIFY(compteur);
    QCOMPARE(compteur->AsString(), QStringLiteral("3 / 8"));
    // Read before the append, because posting the new row takes the next number from this counter.
    const int indiceImport = Lire(module, QStringLiteral("select [Indice Import] from Compteurs")).toInt();
    module.tEntFormatsImports.Open();
    module.tEntFormatsImports.Append();
    module.tEntFormatsImports.FieldByName(QStringLiteral("Indice Message")).SetValue(3);
    module.tEntFormatsImports.Post();
    QCOMPARE(Lire(module, QStringLiteral("select [Indice Import] from Ent_Formats_Imports")).toInt(),
             indiceImport + 1);
}

// A new connection replaces the rules on the same datasets: they still act, once.
void CasTdmProg::reglesReinstalleesALaReconnexion()
{
    InstallationTemporaire installation(Ini());
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    // The module is already connected, so this goes through the installation of the rules a second
    // time.
    QVERIFY(module.ConnecterBase());
    QVERIFY(module.DonnerReglesDestinataires());
    QVERIFY(module.DonnerReglesSuivis());
    // Rules left over from the first connection would declare the field twice and give 2 here.
    QCOMPARE(module.tEntSuiviAEnvoyer.FieldNames().filter(QStringLiteral("CompteurEnvoi")).size(), 1);
    module.tDomainesExclus.Open();
    module.tDomainesExclus.Append();
    // The Append and Post run the recipient rules again: a handler lost in the reconnection would
    // store the whole address.
    module.tDomainesExclus.FieldByName(QStringLiteral("Domain")).SetValue(QStringLiteral("a@Example.com"));
    module.tDomainesExclus.Post();
    QCOMPARE(Lire(module, QStringLiteral("select Domain from ExcludedDomains")).toString(),
             QStringLiteral("Example.com"));
}

// The filter rules read the current message, and the import rules the current import row, when
// they reopen.
void CasTdmProg::filtresRouvertsSurLeCourant()
{
    InstallationTemporaire installation(Ini());
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    // One filter for message 3 and two for message 4, so that the row count alone tells which
    // message was read.
    for (const auto& [message, indice] : {std::pair{3, 31}, std::pair{4, 41}, std::pair{4, 42}})
        Executer(module,
                 QStringLiteral("insert into Filtres_Destinataires ([Indice Message], Champ, Operateur, "
                                "Valeur, Indice) values (%1, 'Email', '=', 'v%2', %2)")
                     .arg(message)
                     .arg(indice));
    varGlob().IndiceMessage = 3;
    // The index of the message is read on this call; changing the global alone does not move the
    // filters.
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
    // The import dataset is still closed, so there is no current import and the list opens empty
    // although a filter exists for import 8.
    module.RouvrirFiltresImport();
    QCOMPARE(module.tFiltresImport.RecordCount(), 0);
    module.tEntFormatsImports.Open();
    // Locate makes import 8 the current row, and the reopened filters follow it: one row.
    QVERIFY(module.tEntFormatsImports.Locate(QStringLiteral("Indice Import"), 8));
    module.RouvrirFiltresImport();
    QCOMPARE(module.tFiltresImport.RecordCount(), 1);
    // Going back to import 7, which has no filter, must empty the list again; a result kept from
    // import 8 would still show one row.
    QVERIFY(module.tEntFormatsImports.Locate(QStringLiteral("Indice Import"), 7));
    module.RouvrirFiltresImport();
    QCOMPARE(module.tFiltresImport.RecordCount(), 0);
}

namespace {
// Returns the names in the dataset's own order, so it checks sorting as well as content. It leaves
// the cursor at the end.
QStringList NomsMessages(DataSet& messages)
{
    QStringList noms;
    for (messages.First(); !messages.Eof(); messages.Next())
        noms << messages.FieldByName(QStringLiteral("Message")).AsString();
    return noms;
}

// Fills folders 1 and 2 with five messages, numbered 10 to 14 in the order of the array, two of
// them marked deleted. The mixed case of the names is there to test the sort order.
void AjouterMessages(TdmProg& module)
{
    // Folder, name, deleted.
    const std::tuple<int, const char*, int> messages[] = {
        {1, "beta", 0}, {1, "Alpha", 0}, {1, "gone", 1}, {2, "Delta", 0}, {2, "old", 1}};
    // The numbers are given by hand and Compteurs is not moved, so a test that adds another
    // message picks an index outside 10 to 14; messagesDossierEnCours uses 20.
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

void CasTdmProg::messagesSelectNonSupprimes()
{
    InstallationTemporaire installation(Ini());
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    AjouterMessages(module);
    module.tMessagesSelect.Open();
    // The list spans both folders and sorts without regard to case: in a plain byte order beta
    // would come after Delta.
    QCOMPARE(NomsMessages(module.tMessagesSelect),
             (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("Delta")}));
    // A message deleted elsewhere leaves the list at the next refresh.
    Executer(module, QStringLiteral("update Messages set Deleted = %1 where Message = 'beta'")
                         .arg(module.Sgbd()->FormaterBooleenSQL(true)));
    module.tMessagesSelect.Refresh();
    QCOMPARE(NomsMessages(module.tMessagesSelect),
             (QStringList{QStringLiteral("Alpha"), QStringLiteral("Delta")}));
    // The full dataset still counts all five: deleting a message only sets its mark, and leaving
    // such rows out is up to each list's query.
    module.tMessages.Open();
    QCOMPARE(module.tMessages.RecordCount(), 5);
}

void CasTdmProg::messagesDossierEnCours()
{
    InstallationTemporaire installation(Ini());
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
    // The folder also holds the message "old", left out because it is marked deleted.
    QCOMPARE(NomsMessages(messages), QStringList{QStringLiteral("Delta")});
    // A message added to the folder elsewhere shows after the next filtering.
    Executer(module,
             QStringLiteral("insert into Messages ([Indice Message], [Indice Dossier], Message, Deleted) "
                            "values (20, 2, 'Charlie', %1)")
                 .arg(module.Sgbd()->FormaterBooleenSQL(false)));
    module.FiltrerMessagesDossierEnCours(2);
    QCOMPARE(NomsMessages(messages), (QStringList{QStringLiteral("Charlie"), QStringLiteral("Delta")}));
    // The choice of folder survives a closed dataset: filtering while it is closed still decides
    // what the next opening shows, here Alpha and beta.
    messages.Close();
    module.FiltrerMessagesDossierEnCours(1);
    messages.Open();
    QCOMPARE(messages.RecordCount(), 2);
}

// The tracking detail pages a campaign's own table as well as the shared one, in address order.
void CasTdmProg::detailSuiviParTable_data()
{
    QTest::addColumn<QString>("sql");
    // The two spaces before the order clause are part of the case: the statement must be
    // recognised whatever its spacing.
    QTest::newRow("campaign table") << QStringLiteral("select * from DetStat12  order by Email");
    QTest::newRow("campaign table, bracketed") << QStringLiteral("select * from [DetStat12] order by Email");
    QTest::newRow("shared table") << QStringLiteral(
        "select * from Det_Suivis where [Indice Suivi] = 12 order by Email");
}

void CasTdmProg::detailSuiviParTable()
{
    QFETCH(QString, sql);
    InstallationTemporaire installation(Ini());
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    // Creates the table DetStat12 for campaign 12, which the insertions below need.
    module.SynchroniserTableDetStat(12);
    // Inserted out of order, so that sorted addresses can only come from the query and not from
    // the order of insertion.
    const QStringList adresses{QStringLiteral("c@x.org"), QStringLiteral("a@x.org"),
                               QStringLiteral("b@x.org")};
    for (int i = 0; i < adresses.size(); ++i) {
        Executer(module,
                 QStringLiteral("insert into DetStat12 (Email, [Indice Email], Status) values ('%1', %2, 1)")
                     .arg(adresses[i])
                     .arg(i + 1));
        Executer(module,
                 QStringLiteral("insert into Det_Suivis ([Indice Suivi], Email, [Indice Email], Status, "
                                "[Read]) values (12, '%1', %2, 1, %3)")
                     .arg(adresses[i])
                     .arg(i + 1)
                     .arg(module.Sgbd()->FormaterBooleenSQL(false)));
    }
    // A row of campaign 13 in the shared table: it must not appear, which shows that paging keeps
    // the where clause.
    Executer(module,
             QStringLiteral("insert into Det_Suivis ([Indice Suivi], Email, [Indice Email], Status, [Read]) "
                            "values (13, 'other@x.org', 1, 1, %1)")
                 .arg(module.Sgbd()->FormaterBooleenSQL(false)));
    DataSet& detail = module.tDetSuiviEnvoye;
    detail.SetSQL(module.Sgbd()->TraduireSQL(sql));
    detail.Open();
    // Checked before reading, since a dataset loaded whole would give the same rows and hide the
    // loss of paging.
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
