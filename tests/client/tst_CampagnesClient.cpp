/*
 * Tests how a sending client takes campaigns from Ent_Suivis: it reserves the waiting rows of its
 * installation, prepares their detail tables, obeys pause, resume and cancel commands, and picks
 * the next campaign to send. Ownership rests on IdSuiviASP and progress on Status, and both decide
 * what each function may touch. The tests reach the state they need by launching campaigns and
 * then, where necessary, overwriting these columns directly. Each test builds its own SQLite
 * installation, so none depends on rows left by another.
 */
#include "campaigns/InstallationCampagne.h"
#include "client/CampagnesClient.h"
#include "database/CompteursIdentifiants.h"
#include "database/ContratClientEnvoi.h"
#include "database/SGBD.h"
#include "support/InstallationClient.h"

#include <QSet>
#include <QSqlRecord>
#include <QTest>

#include <thread>

class TestCampagnesClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reserverLesCampagnesDeSonInstallation();
    void deuxClientsNeReserventJamaisLaMemeLigne();
    void preparerCreeLeDetail();
    // Qt Test pairs this function with commandes() by the _data suffix and runs commandes() once
    // for each row it adds.
    void commandes_data();
    void commandes();
    void commandeSurLaCampagneDUnAutre();
    void prochaineCampagne();
};

namespace {

// Installation numbers as stored in IdSuiviASP; the tests need only that the two differ.
constexpr int Moi = 7;
constexpr int Autre = 8;

int statut(InstallationClient& installation, int indiceSuivi)
{
    return installation
        .Lire(QStringLiteral("select Status from Ent_Suivis where [Indice Suivi]=%1").arg(indiceSuivi))
        .toInt();
}

} // namespace

// A campaign belongs to the installation that launched it, whatever its user's name.
void TestCampagnesClient::reserverLesCampagnesDeSonInstallation()
{
    InstallationClient installation(InstallationClient::Genre::SQLite);
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    // A launched row starts out waiting for its client, with the last argument here stored as its
    // installation.
    installation.LancerCampagne(1, 1, 1, 10, QStringLiteral("alice"), Moi);
    installation.LancerCampagne(2, 1, 1, 10, QStringLiteral("bob"), Autre);
    installation.LancerCampagne(3, 1, 1, 10, QStringLiteral("alice"), Moi);
    // 10 is the finished status, so campaign 3 belongs to Moi but is no longer waiting.
    installation.Executer(QStringLiteral("update Ent_Suivis set Status=10 where [Indice Suivi]=3"));
    installation.LancerCampagne(4, 1, 1, 10, QStringLiteral("o'brien"), Autre);
    // The same user name on another computer.
    installation.LancerCampagne(5, 1, 1, 10, QStringLiteral("alice"), Autre);
    // A row whose launch recorded no installation is nobody's.
    installation.LancerCampagne(6, 1, 1, 10, QStringLiteral("alice"), Moi);
    installation.Executer(QStringLiteral("update Ent_Suivis set IdSuiviASP=NULL where [Indice Suivi]=6"));

    // Of the three campaigns launched for Moi, only 1 qualifies: 3 is finished and 6 has lost its
    // installation. Campaign 5 has the same user name but another installation.
    QCOMPARE(ReserverCampagnes(installation.sgbd(), Moi), QList<int>{1});
    QCOMPARE(statut(installation, 1), static_cast<int>(StatutCampagneTransfert));
    QCOMPARE(
        installation.Lire(QStringLiteral("select IdSuiviASP from Ent_Suivis where [Indice Suivi]=1")).toInt(),
        Moi);
    QCOMPARE(statut(installation, 2), static_cast<int>(StatutCampagneAttenteTransfert));
    QCOMPARE(statut(installation, 3), static_cast<int>(StatutCampagneTerminee));
    QCOMPARE(statut(installation, 5), static_cast<int>(StatutCampagneAttenteTransfert));
    // Taken once only.
    QVERIFY(ReserverCampagnes(installation.sgbd(), Moi).isEmpty());
    // The list is compared in order, so the numbers must come back ascending.
    QCOMPARE(ReserverCampagnes(installation.sgbd(), Autre), (QList<int>{2, 4, 5}));
    QCOMPARE(statut(installation, 6), static_cast<int>(StatutCampagneAttenteTransfert));
    // Only a campaign still waiting for its client is given an installation.
    QVERIFY(!EnregistrerInstallationCampagne(installation.sgbd(), 1, Autre));
    // Campaign 6 was passed over until now; once it has an installation, the next reservation
    // takes it. Campaign 1, already reserved, could not be given to another.
    QVERIFY(EnregistrerInstallationCampagne(installation.sgbd(), 6, Moi));
    QCOMPARE(ReserverCampagnes(installation.sgbd(), Moi), QList<int>{6});
}

// Two takers of one installation (a client started twice slips through the workstation claim only
// in a race): each row is taken once.
void TestCampagnesClient::deuxClientsNeReserventJamaisLaMemeLigne()
{
    InstallationClient installation(InstallationClient::Genre::SQLite);
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    constexpr int nombre = 300;
    for (int i = 1; i <= nombre; ++i)
        installation.LancerCampagne(i, 1, 1, 10, QStringLiteral("alice"), Moi);

    // Each thread writes only to the entry of its own number, and the test reads them after both
    // joins, so no lock is needed.
    QList<int> prises[2];
    QString erreurs[2];
    auto client = [&](int numero) {
        // An exception leaving a thread's function would end the whole program, so its text is
        // kept and checked in the main thread.
        try {
            // A Qt SQL connection may be used only in the thread that created it, so each taker
            // opens its own here.
            std::unique_ptr<SGBD> sgbd = installation.NouvelleConnexion();
            // One call need not take every row while the other thread is at work; the results of
            // twenty calls are added up.
            for (int tour = 0; tour < 20; ++tour)
                prises[numero] += ReserverCampagnes(*sgbd, Moi);
        } catch (const std::exception& e) {
            erreurs[numero] = QString::fromUtf8(e.what());
        }
    };
    std::thread premier(client, 0);
    std::thread second(client, 1);
    premier.join();
    second.join();
    QVERIFY2(erreurs[0].isEmpty() && erreurs[1].isEmpty(), qPrintable(erreurs[0] + erreurs[1]));
    const QSet<int> a(prises[0].cbegin(), prises[0].cend());
    const QSet<int> b(prises[1].cbegin(), prises[1].cend());
    // The three checks complete each other. The lists must total 300, and the sets too, which
    // excludes a row taken twice by one thread. If both threads took row 7 and nobody took row 8,
    // both totals would still be 300; only the intersection shows it.
    QCOMPARE(prises[0].size() + prises[1].size(), nombre);
    QCOMPARE(a.size() + b.size(), nombre);
    QVERIFY(!a.intersects(b));
    // The database must agree with what the calls returned: all 300 rows have moved to the
    // transfer status.
    QCOMPARE(installation
                 .Lire(QStringLiteral("select count(*) from Ent_Suivis where Status=%1")
                           .arg(static_cast<int>(StatutCampagneTransfert)))
                 .toInt(),
             nombre);
}

void TestCampagnesClient::preparerCreeLeDetail()
{
    InstallationClient installation(InstallationClient::Genre::SQLite);
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    installation.LancerCampagne(5, 1, 1, 10, QStringLiteral("alice"), Moi);
    installation.LancerCampagne(6, 1, 1, 10, QStringLiteral("bob"), Autre);
    CompteursIdentifiants compteurs(installation.sgbd());
    // Both campaigns are reserved first, so that 6 differs from 5 only by its installation when
    // Moi prepares its own.
    ReserverCampagnes(installation.sgbd(), Moi);
    ReserverCampagnes(installation.sgbd(), Autre);
    QCOMPARE(PreparerCampagnes(installation.sgbd(), compteurs, Moi), QList<int>{5});
    // The detail table is named after the campaign number: DetStat5 for campaign 5.
    QVERIFY(installation.sgbd().VerifierExistenceTable(QStringLiteral("DetStat5")));
    QVERIFY(!installation.sgbd().VerifierExistenceTable(QStringLiteral("DetStat6")));
    QCOMPARE(statut(installation, 5), static_cast<int>(StatutCampagnePrete));
    QCOMPARE(statut(installation, 6), static_cast<int>(StatutCampagneTransfert));
    // Reads the columns of the table actually created and names the first one missing.
    for (const QLatin1String colonne : ColonnesDetStat)
        QVERIFY2(installation.sgbd().Connexion().record(QStringLiteral("DetStat5")).contains(colonne),
                 colonne.data());
}

// Each row gives the status before, the command, the status expected after, and whether the call
// must report a change. The column names must match those fetched in commandes().
void TestCampagnesClient::commandes_data()
{
    QTest::addColumn<int>("avant");
    QTest::addColumn<int>("commande");
    QTest::addColumn<int>("apres");
    QTest::addColumn<bool>("change");
    QTest::newRow("pause while running")
        << static_cast<int>(StatutCampagneEnCours) << static_cast<int>(CommandePause)
        << static_cast<int>(StatutCampagneEnPause) << true;
    QTest::newRow("pause while ready")
        << static_cast<int>(StatutCampagnePrete) << static_cast<int>(CommandePause)
        << static_cast<int>(StatutCampagneEnPause) << true;
    QTest::newRow("pause of a finished one")
        << static_cast<int>(StatutCampagneTerminee) << static_cast<int>(CommandePause)
        << static_cast<int>(StatutCampagneTerminee) << false;
    // Resuming puts the campaign back to waiting, not straight to running.
    QTest::newRow("resume a paused one")
        << static_cast<int>(StatutCampagneEnPause) << static_cast<int>(CommandeReprendre)
        << static_cast<int>(StatutCampagneEnAttente) << true;
    QTest::newRow("resume a running one")
        << static_cast<int>(StatutCampagneEnCours) << static_cast<int>(CommandeReprendre)
        << static_cast<int>(StatutCampagneEnCours) << false;
    QTest::newRow("cancel a paused one")
        << static_cast<int>(StatutCampagneEnPause) << static_cast<int>(CommandeAnnuler)
        << static_cast<int>(StatutCampagneAnnulee) << true;
    QTest::newRow("cancel a running one")
        << static_cast<int>(StatutCampagneEnCours) << static_cast<int>(CommandeAnnuler)
        << static_cast<int>(StatutCampagneAnnulee) << true;
    QTest::newRow("cancel a finished one")
        << static_cast<int>(StatutCampagneTerminee) << static_cast<int>(CommandeAnnuler)
        << static_cast<int>(StatutCampagneTerminee) << false;
    // 4 is used as a number that matches no command: the status must stay and the call must return
    // false.
    QTest::newRow("unknown command") << static_cast<int>(StatutCampagneEnCours) << 4
                                     << static_cast<int>(StatutCampagneEnCours) << false;
}

void TestCampagnesClient::commandes()
{
    QFETCH(int, avant);
    QFETCH(int, commande);
    QFETCH(int, apres);
    QFETCH(bool, change);
    InstallationClient installation(InstallationClient::Genre::SQLite);
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    installation.LancerCampagne(1, 1, 1, 10, QStringLiteral("alice"), Moi);
    // Sets the starting status directly, with an error code that shows afterwards whether the
    // command cleared it.
    installation.Executer(QStringLiteral("update Ent_Suivis set Status=%1, IdSuiviASP=%2, [Code Erreur]=421")
                              .arg(avant)
                              .arg(Moi));
    QCOMPARE(AppliquerCommandeCampagne(installation.sgbd(), Moi, 1, commande), change);
    QCOMPARE(statut(installation, 1), apres);
    // A resumed campaign no longer shows the error of its pause.
    const QVariant code = installation.Lire(QStringLiteral("select [Code Erreur] from Ent_Suivis"));
    // Only a resume that took effect clears the code. A pause or a cancel keeps 421 even when it
    // succeeds, and so does a resume refused because the campaign was not paused.
    if (commande == CommandeReprendre && change)
        QVERIFY2(code.isNull(), qPrintable(code.toString()));
    else
        QCOMPARE(code.toInt(), 421);
}

void TestCampagnesClient::commandeSurLaCampagneDUnAutre()
{
    InstallationClient installation(InstallationClient::Genre::SQLite);
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    installation.LancerCampagne(1, 1, 1, 10, QStringLiteral("alice"), Moi);
    // Status 1 is running, a state in which commandes() shows that a cancel succeeds for the
    // owner; the refusal here can come only from the installation.
    installation.Executer(QStringLiteral("update Ent_Suivis set Status=1, IdSuiviASP=%1").arg(Autre));
    QVERIFY(!AppliquerCommandeCampagne(installation.sgbd(), Moi, 1, CommandeAnnuler));
    QCOMPARE(statut(installation, 1), static_cast<int>(StatutCampagneEnCours));
}

void TestCampagnesClient::prochaineCampagne()
{
    InstallationClient installation(InstallationClient::Genre::SQLite);
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    const QDateTime maintenant = QDateTime::currentDateTime();
    installation.LancerCampagne(1, 1, 1, 10, QStringLiteral("alice"), Moi, false, false,
                                maintenant.addSecs(3600));
    installation.LancerCampagne(2, 1, 1, 10, QStringLiteral("alice"), Moi);
    installation.LancerCampagne(3, 1, 1, 10, QStringLiteral("alice"), Moi);
    installation.LancerCampagne(4, 1, 1, 10, QStringLiteral("alice"), Moi);
    // Gives every campaign the same owner and the same waiting status; the next two updates then
    // set 2 and 3 apart. Campaign 1 is planned an hour ahead, which leaves 4 as the only one due.
    installation.Executer(QStringLiteral("update Ent_Suivis set IdSuiviASP=%1, Status=0").arg(Moi));
    installation.Executer(QStringLiteral("update Ent_Suivis set Status=9 where [Indice Suivi]=2"));
    installation.Executer(
        QStringLiteral("update Ent_Suivis set IdSuiviASP=%1 where [Indice Suivi]=3").arg(Autre));
    // Paused and others' campaigns are not taken; the oldest due one is.
    QCOMPARE(ProchaineCampagne(installation.sgbd(), Moi, maintenant.addSecs(1)), std::optional<int>(4));
    // With 4 finished, only campaign 1 is left, planned at +3600 seconds: asking at +1 finds
    // nothing, asking at +7200 finds it.
    installation.Executer(QStringLiteral("update Ent_Suivis set Status=10 where [Indice Suivi]=4"));
    // The planned campaign waits for its moment.
    QCOMPARE(ProchaineCampagne(installation.sgbd(), Moi, maintenant.addSecs(1)), std::nullopt);
    QCOMPARE(ProchaineCampagne(installation.sgbd(), Moi, maintenant.addSecs(7200)), std::optional<int>(1));
    // One left running by a stopped client comes first.
    installation.Executer(QStringLiteral("update Ent_Suivis set Status=1 where [Indice Suivi]=3"));
    // Campaign 3 is marked running too, but for the other installation. At +7200 campaign 1 is due
    // as well, so getting 2 shows that a running campaign goes before a waiting one.
    installation.Executer(
        QStringLiteral("update Ent_Suivis set Status=1, IdSuiviASP=%1 where [Indice Suivi]=2").arg(Moi));
    QCOMPARE(ProchaineCampagne(installation.sgbd(), Moi, maintenant.addSecs(7200)), std::optional<int>(2));
}

QTEST_GUILESS_MAIN(TestCampagnesClient)
#include "tst_CampagnesClient.moc"
