/*
 * Checks the messages left in the database for a client installation: demands, stop requests,
 * notices and log lines. Each test opens its own SQLite installation, posts through the helper
 * functions, then reads back through LireDemandes and QuitterDemande or by plain SQL. The
 * installation number given with each post decides who sees it, and a stop request can be narrowed
 * further to one process.
 */
#include "campaigns/DemandesClient.h"
#include "client/FileDemandes.h"
#include "database/ContratClientEnvoi.h"
#include "support/InstallationClient.h"

#include <QCoreApplication>
#include <QTest>

class TestFileDemandes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void seulementLesDemandesDeCetteInstallation();
    void quitter();
    void avisEtLignesDeLog();
};

namespace {

// The SQL in avisEtLignesDeLog() spells this number out as IdNumber=7, so the two must change
// together.
constexpr int Moi = 7;
constexpr int Autre = 8;

} // namespace

void TestFileDemandes::seulementLesDemandesDeCetteInstallation()
{
    InstallationClient installation(InstallationClient::Genre::SQLite);
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    SGBD& sgbd = installation.sgbd();
    DemanderCommandeCampagne(sgbd, Moi, 12, CommandePause);
    DemanderCommandeCampagne(sgbd, Autre, 13, CommandeAnnuler);
    DemanderSynchroFtp(sgbd, Moi, 4);
    PosterAvis(sgbd, Moi, AvisFileEnvoi); // a notice to the program, not a demand
    SignalerParametresModifies(sgbd, Moi);

    // Of the five posts, one is for Autre and one is a notice, which leaves three. The indexes
    // below also require them to come back in the order they were posted.
    const QList<Demande> demandes = LireDemandes(sgbd, Moi);
    QCOMPARE(demandes.size(), 3);
    QCOMPARE(demandes.at(0).dmd, static_cast<int>(DemandeCommandeCampagne));
    QCOMPARE(demandes.at(0).param1, 12);
    QCOMPARE(demandes.at(0).param2, static_cast<int>(CommandePause));
    QCOMPARE(demandes.at(1).dmd, static_cast<int>(DemandeSynchroFtp));
    QCOMPARE(demandes.at(1).param1, 4);
    QCOMPARE(demandes.at(2).dmd, static_cast<int>(DemandeParametresPosteModifies));

    // idAuto picks out a single row: Moi goes from three demands to two, and Autre keeps its one.
    SupprimerDemande(sgbd, demandes.at(0).idAuto);
    QCOMPARE(LireDemandes(sgbd, Moi).size(), 2);
    QCOMPARE(LireDemandes(sgbd, Autre).size(), 1);
}

void TestFileDemandes::quitter()
{
    InstallationClient installation(InstallationClient::Genre::SQLite);
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    SGBD& sgbd = installation.sgbd();
    DemanderArretClient(sgbd, Autre);
    QVERIFY(!QuitterDemande(sgbd, Moi));
    DemanderArretClient(sgbd, Moi);
    QVERIFY(QuitterDemande(sgbd, Moi));
    SupprimerDemandesQuitter(sgbd, Moi);
    QVERIFY(!QuitterDemande(sgbd, Moi));
    QVERIFY(QuitterDemande(sgbd, Autre));

    // Addressed to another client of this installation (another program's): left to it.
    const qint64 moi = QCoreApplication::applicationPid();
    DemanderArretClient(sgbd, Moi, moi + 1);
    QVERIFY(!QuitterDemande(sgbd, Moi));
    // The row is still there, so the refusal above comes from the process it names and not from an
    // empty table.
    QCOMPARE(LireDemandes(sgbd, Moi).size(), 1);
    QVERIFY(!QuitterPourCeProcessus(LireDemandes(sgbd, Moi).first()));
    DemanderArretClient(sgbd, Moi, moi);
    QVERIFY(QuitterDemande(sgbd, Moi));
    QVERIFY(QuitterPourCeProcessus(LireDemandes(sgbd, Moi).last()));
    // Both pending requests are for Moi, but just the one naming this process may go; removing the
    // other would lose a stop meant for another program.
    SupprimerDemandesQuitter(sgbd, Moi);
    QVERIFY(!QuitterDemande(sgbd, Moi));
    const QList<Demande> restantes = LireDemandes(sgbd, Moi);
    QCOMPARE(restantes.size(), 1);
    // param1 carries the process id as an int, hence the cast from qint64.
    QCOMPARE(restantes.first().param1, static_cast<int>(moi + 1));
}

void TestFileDemandes::avisEtLignesDeLog()
{
    InstallationClient installation(InstallationClient::Genre::SQLite);
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    SGBD& sgbd = installation.sgbd();
    PosterAvis(sgbd, Moi, AvisHistorique);
    // 12 + 400 + 6 = 418 characters. The expected text is cut with left(), which returns the whole
    // string if the limit is longer than that.
    const QString longue =
        QStringLiteral("Campaign 1: ") + QString(400, QLatin1Char('x')) + QStringLiteral(" l'été");
    PosterLigneLog(sgbd, Moi, longue);
    // Raw numbers pin what is stored: a new value for AvisHistorique makes this fail even if the
    // posting and reading code still agree.
    QCOMPARE(installation
                 .Lire(QStringLiteral("select count(*) from DmdInterProcess where Destination=2 and "
                                      "IdNumber=7 and Dmd=3"))
                 .toInt(),
             1);
    QCOMPARE(installation.Lire(QStringLiteral("select Infos from DmdInterProcess where Dmd=6")).toString(),
             longue.left(LongueurMaxInfosAvis));
    QVERIFY(installation.Lire(QStringLiteral("select [Date] from DmdInterProcess where Dmd=6")).isValid());
}

QTEST_GUILESS_MAIN(TestFileDemandes)
#include "tst_FileDemandes.moc"
