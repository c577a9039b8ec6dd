/*
 * Runs the workstation start-up against a real database and reads back what it left in the tables,
 * in the global state and in the shared objects. Cases start a data module, run DemarragePoste,
 * alter some rows, release the shared objects and start again, so the second run meets known data.
 * The shared objects work on the module's connection, so they have to be released before that
 * module is destroyed. The killed-program case needs a second process: the same executable starts
 * itself again, and environment variables tell the child which role to play.
 */
#include "support/CasDemarragePoste.h"

#include "core/BoiteMessageScriptee.h"
#include "core/UtilsAppli.h"
#include "core/VarGlob.h"
#include "database/CompteursAppli.h"
#include "database/ContratClientEnvoi.h"
#include "database/DemarragePoste.h"
#include "database/ObjetsPartages.h"
#include "database/SGBD.h"
#include "database/Stockage.h"
#include "database/TdmProg.h"
#include "database/VerrousAppli.h"
#include "support/InstallationTemporaire.h"
#include "support/LectureSGBD.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <QTextStream>

#include <memory>

#include <csignal>
#include <sys/types.h>

namespace {

void LibererObjetsPartages()
{
    ObjetsPartages::Liberer();
}

// A data module started on the kind's database, ready for the workstation's start-up.
struct Module
{
    // Declared before the module, so the temporary folders exist when it starts and are removed
    // after it has been destroyed.
    InstallationTemporaire installation;
    std::unique_ptr<TdmProg> module;

    // `erreur` tells why the kind's database could not be had, or why the module did not start.
    Module(const QByteArray& ini, QString& erreur) : installation(ini)
    {
        // With an empty ini the module stays null and `erreur` keeps the reason Ini gave; Pret()
        // is then false and the case stops with that text.
        if (ini.isEmpty())
            return;
        module = std::make_unique<TdmProg>(nullptr, installation.options());
        if (!module->Demarre())
            erreur = module->ErreurDemarrage();
    }
    bool Pret() const { return module && module->Demarre(); }
    // The shared objects work on the module's connection: they go first.
    ~Module() { LibererObjetsPartages(); }
    // Reads through the global sgbd rather than the module, so it is usable once Pret() has been
    // checked.
    QVariant Lire(const QString& sql) const { return LirePremiereValeur(*sgbd, sql); }
};

} // namespace

void CasDemarragePoste::init()
{
    BoiteMessageScriptee::installerNouvelle();
    // These two values give the workstation name "PC7-o'brien"; its apostrophe breaks any SQL that
    // inserts the name without formatting it.
    qputenv("EMAIL_COMPUTER_NAME", "PC7");
    qputenv("EMAIL_USER_NAME", "o'brien");
    // Fresh globals for each case, so numbers learnt by an earlier start-up cannot satisfy a later
    // comparison.
    VarGlob::Installer(std::make_unique<VarGlob>());
}

void CasDemarragePoste::cleanup()
{
    // Runs again after Module's destructor has already released the objects, so a release with
    // nothing left must stay harmless.
    LibererObjetsPartages();
}

void CasDemarragePoste::valeursDuPoste_data()
{
    // The value is SQL text pasted into the update, which lets NULL be a case beside 0 and 1; the
    // three must end with the flag on.
    QTest::addColumn<QString>("transfert");
    QTest::newRow("forward flag null") << QStringLiteral("NULL");
    QTest::newRow("forward flag off") << QStringLiteral("0");
    QTest::newRow("forward flag on") << QStringLiteral("1");
}

// The workstation's row gets its numbers, the forward flag on, the messages folder, the proxy
// values; the application state learns the workstation's numbers and the tracking server.
void CasDemarragePoste::valeursDuPoste()
{
    QFETCH(QString, transfert);
    QString erreur;
    Module m(Ini(&erreur), erreur);
    QVERIFY2(m.Pret(), qPrintable(erreur));
    sgbd->ExecuterRequete(
        QStringLiteral("update ParamsGenerauxAppli set URLTrackingServer='https://t.example.org/', "
                       "DefaultURLTrackingServer=0"));
    // This first start-up provides the workstation's row that the update below changes.
    DemarragePoste(*sgbd, *m.module).Executer();
    const QString poste =
        QStringLiteral("Poste=%1").arg(sgbd->FormaterTexteSQL(QStringLiteral("PC7-o'brien")));
    // The two-argument arg() replaces both places in one pass, so a percent sign in the
    // workstation name would not be taken for a placeholder.
    sgbd->ExecuterRequete(
        QStringLiteral("update Parametres set ForwardMsgNonTraite=%1 where %2").arg(transfert, poste));
    // Shared objects and globals are both renewed, so what is checked below comes from the second
    // start-up and not from values left by the first.
    LibererObjetsPartages();
    VarGlob::Installer(std::make_unique<VarGlob>());
    DemarragePoste(*sgbd, *m.module).Executer();

    const int indice = m.Lire(QStringLiteral("select IndicePoste from Parametres where ") + poste).toInt();
    // A missing row or a null reads as 0, so this also proves that the row was found.
    QVERIFY(indice > 0);
    QCOMPARE(varGlob().IndicePoste, indice);
    QCOMPARE(varGlob().IdNumber, indice);
    QCOMPARE(m.Lire(QStringLiteral("select IdNumber from Parametres where ") + poste).toInt(), indice);
    QVERIFY(sgbd->LireBooleen(
        m.Lire(QStringLiteral("select ForwardMsgNonTraite from Parametres where ") + poste)));
    // Both paths are normalised, so a trailing or doubled separator does not count as a
    // difference.
    QCOMPARE(
        QDir::cleanPath(
            m.Lire(QStringLiteral("select DefaultMessagesPath from Parametres where ") + poste).toString()),
        QDir::cleanPath(DonnerDossierMessages()));
    QCOMPARE(varGlob().UrlServeurSuivi, QStringLiteral("https://t.example.org/"));
}

void CasDemarragePoste::objetsPartagesEtDataSets()
{
    QString erreur;
    Module m(Ini(&erreur), erreur);
    QVERIFY2(m.Pret(), qPrintable(erreur));
    DemarragePoste(*sgbd, *m.module).Executer();
    QVERIFY(stockage);
    QVERIFY(verrousAppli);
    QVERIFY(compteursAppli);
    TdmProg& d = *m.module;
    for (DataSet* dataset : {&d.tDossiers, &d.tEntSuivis, &d.tMessages, &d.tListeRouge, &d.tPiecesJointes,
                             &d.tParamAppli, &d.tCompteurs, &d.tParamsGenerauxAppli, &d.tDomainesExclus,
                             &d.tHardBounces, &d.tEntSuiviEnvoye, &d.tEntSuiviAEnvoyer, &d.tObjetsMessages})
        QVERIFY(dataset->Active());
}

// Quit demands left for this installation's client are cleared; other demands and other
// installations' are kept.
void CasDemarragePoste::demandesDeFinDeCetteInstallation()
{
    QString erreur;
    Module m(Ini(&erreur), erreur);
    QVERIFY2(m.Pret(), qPrintable(erreur));
    DemarragePoste(*sgbd, *m.module).Executer();
    const int moi = varGlob().IdNumber;
    const QString insertion = QStringLiteral(
        "insert into DmdInterProcess (IdNumber, Dmd, Param1, Param2, Destination) values (%d, %d, 0, 0, 1)");
    // Three demands: quit for this installation, a campaign command for it, and quit for its
    // neighbour moi + 1. After the second start one row remains under moi, the campaign command,
    // and the neighbour's quit is still there.
    sgbd->ExecuterRequeteFormat(insertion, moi, int(DemandeQuitter));
    sgbd->ExecuterRequeteFormat(insertion, moi, int(DemandeCommandeCampagne));
    sgbd->ExecuterRequeteFormat(insertion, moi + 1, int(DemandeQuitter));
    LibererObjetsPartages();
    DemarragePoste(*sgbd, *m.module).Executer();
    QCOMPARE(
        m.Lire(QStringLiteral("select count(*) from DmdInterProcess where IdNumber=%1").arg(moi)).toInt(), 1);
    QCOMPARE(m.Lire(QStringLiteral("select count(*) from DmdInterProcess where IdNumber=%1 and Dmd=%2")
                        .arg(moi + 1)
                        .arg(int(DemandeQuitter)))
                 .toInt(),
             1);
}

void CasDemarragePoste::dateDeCompactage_data()
{
    QTest::addColumn<bool>("dateStockee");
    QTest::newRow("no date: left empty") << false;
    QTest::newRow("a date: stamped now") << true;
}

// Only Access compacts; the other kinds stamp a stored date and never compact.
void CasDemarragePoste::dateDeCompactage()
{
    QFETCH(bool, dateStockee);
    QString erreur;
    Module m(Ini(&erreur), erreur);
    QVERIFY2(m.Pret(), qPrintable(erreur));
    DemarragePoste premier(*sgbd, *m.module);
    premier.Executer();
    const QDateTime ancienne = QDateTime::currentDateTime().addDays(-40);
    // The value is already SQL, a formatted date or NULL, hence %s without quotes around it.
    sgbd->ExecuterRequeteFormat(QStringLiteral("update Parametres set [Last Database Compress]=%s"),
                                dateStockee ? sgbd->FormaterDateHeureSQL(ancienne) : QStringLiteral("NULL"));
    LibererObjetsPartages();
    int compactages = 0;
    DemarragePoste demarrage(*sgbd, *m.module);
    // Replaces the compacting step with a counter, so a call would be seen without anything being
    // compacted.
    demarrage.compacter = [&] { ++compactages; };
    // Two seconds of slack allow for a kind that drops fractions: 10:00:05.7 stored as 10:00:05
    // still passes, while the date of 40 days ago does not.
    const QDateTime avant = QDateTime::currentDateTime().addSecs(-2);
    demarrage.Executer();
    QCOMPARE(compactages, 0);
    const QVariant date =
        m.Lire(QStringLiteral("select [Last Database Compress] from Parametres where IndicePoste=%1")
                   .arg(varGlob().IndicePoste));
    if (dateStockee)
        QVERIFY2(date.toDateTime() >= avant, qPrintable(date.toString()));
    else
        QVERIFY(date.isNull());
}

int CasDemarragePoste::Principal(CasDemarragePoste& suite, int argc, char* argv[])
{
    // Decided before QTest sees the arguments: the child is launched without any and must not run
    // the suite itself.
    const QString programme = qEnvironmentVariable("EMAIL_TEST_COMPTEURS_PROGRAMME");
    if (!programme.isEmpty())
        return TenirCompteurs(programme, qEnvironmentVariable("EMAIL_TEST_COMPTEURS_EXECUTION"));
    return QTest::qExec(&suite, argc, argv);
}

// The child's side of compteursDUnProgrammeTue. It opens the installation made by the parent,
// which keeps ownership of the folders, so no InstallationTemporaire is made here.
int CasDemarragePoste::TenirCompteurs(const QString& programme, const QString& execution)
{
    BoiteMessageScriptee::installerNouvelle();
    VarGlob::Installer(std::make_unique<VarGlob>());
    OptionsDataModule options;
    options.dossierProgramme = programme;
    options.dossierExecution = execution;
    TdmProg module(nullptr, options);
    // Leaving without printing "counted" makes the parent's wait for output fail instead of
    // letting it kill a program that never counted.
    if (!module.Demarre())
        return 1;
    DemarragePoste(*sgbd, module).Executer();
    // The message has to exist before its open counter is raised, since the counter is a column of
    // its row.
    sgbd->ExecuterRequete(QStringLiteral(
        "insert into Messages ([Indice Message],[Indice Dossier],[Message]) values (7,1,'Seven')"));
    varGlob().IndiceMessage = 7;
    compteursAppli->IncrementerOuvertureMessage();
    compteursAppli->IncrementerSelection();
    QTextStream sortie(stdout);
    // Qt::endl flushes; without it the word could stay in the buffer while the parent waits for
    // it.
    sortie << "counted" << Qt::endl;
    // Until it is killed: its input is never closed.
    QTextStream entree(stdin);
    // atEnd() blocks on the open pipe, which keeps the counters raised. If the parent dies the
    // pipe closes and the loop ends, so no child is left behind.
    while (!entree.atEnd())
        entree.readLine();
    return 0;
}

// A program killed (kill -9) while it has a message open and shows the chooser leaves both counters
// raised; the next start of that workstation takes its shares back and leaves another
// workstation's. Counters are kept on the multi-user kinds only.
void CasDemarragePoste::compteursDUnProgrammeTue()
{
    QString erreur;
    const QByteArray ini = Ini(&erreur);
    QVERIFY2(!ini.isEmpty(), qPrintable(erreur));
    // Declared before the QProcess, whose destructor kills a child still running, so on an early
    // return the child goes before its folders.
    InstallationTemporaire installation(ini);
    QProcess programme;
    // The copy carries the computer and user names set by init(), which makes the child the same
    // workstation as the start-up run later here.
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    environnement.insert(QStringLiteral("EMAIL_TEST_COMPTEURS_PROGRAMME"), installation.dossierProgramme());
    environnement.insert(QStringLiteral("EMAIL_TEST_COMPTEURS_EXECUTION"), installation.dossierExecution());
    programme.setProcessEnvironment(environnement);
    // Standard output stays readable for "counted", while the child's errors show in the test's
    // own output.
    programme.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    programme.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(programme.waitForStarted());
    QVERIFY(programme.waitForReadyRead(60000));
    QCOMPARE(programme.readLine().trimmed(), QByteArray("counted"));
    // SIGKILL lets no destructor or handler run, so the child cannot give its counts back.
    QCOMPARE(::kill(static_cast<pid_t>(programme.processId()), SIGKILL), 0);
    QVERIFY(programme.waitForFinished(30000));

    // The module is started but DemarragePoste is not run yet, so the first readings show what the
    // dead program left.
    TdmProg module(nullptr, installation.options());
    QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
    const bool multi = sgbd->MultiUtilisateur();
    const auto lire = [](const QString& sql) { return LirePremiereValeur(*sgbd, sql).toInt(); };
    const QString ouvert = QStringLiteral("select CompteurOpen from Messages where [Indice Message]=7");
    const QString selection = QStringLiteral("select CompteurSelectDsMsg from ParamsGenerauxAppli");
    const QString parts = QStringLiteral("select count(*) from DmdInterProcess where Destination=%1")
                              .arg(int(DestinationPartCompteur));
    // On a multi-user kind: one opening, one selection and a row in DmdInterProcess for each, so
    // two shares. Elsewhere nothing was counted.
    QCOMPARE(lire(ouvert), multi ? 1 : 0);
    QCOMPARE(lire(selection), multi ? 1 : 0);
    QCOMPARE(lire(parts), multi ? 2 : 0);
    if (multi) {
        // Another workstation has the message open meanwhile.
        sgbd->ExecuterRequete(
            QStringLiteral("update Messages set CompteurOpen=CompteurOpen+1 where [Indice Message]=7"));
        // The other workstation's share is recorded under IdNumber 999 as well as in the counter,
        // bringing the opening count to 2 and the shares to 3.
        sgbd->ExecuterRequete(
            QStringLiteral("insert into DmdInterProcess (IdNumber,Dmd,Param1,Param2,Destination,Infos) "
                           "values (999,%1,7,0,%2,'other')")
                .arg(int(PartOuvertureMessage))
                .arg(int(DestinationPartCompteur)));
    }

    DemarragePoste(*sgbd, module).Executer();
    // The dead program's opening is taken off, 2 to 1, and its two shares go, 3 to 1; the one left
    // belongs to 999.
    QCOMPARE(lire(ouvert), multi ? 1 : 0);
    QCOMPARE(lire(selection), 0);
    QCOMPARE(lire(parts), multi ? 1 : 0);
    QCOMPARE(lire(parts + QStringLiteral(" and IdNumber=999")), multi ? 1 : 0);
    // The chooser shown again counts once.
    compteursAppli->IncrementerSelection();
    QCOMPARE(lire(selection), multi ? 1 : 0);
    // Releasing the shared objects gives back the selection just counted, as a normal exit would.
    LibererObjetsPartages();
    QCOMPARE(lire(selection), 0);
}
