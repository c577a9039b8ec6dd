// ctest-labels: mariadb
#include "database/ContratClientEnvoi.h"
#include "campaigns/DemandesClient.h"
#include "campaigns/TacheDmdInterProcess.h"
#include "support/BaseDemandesTest.h"

#include "database/SGBD.h"

#include <QCoreApplication>
#include <QMap>
#include <QTest>

namespace {

constexpr int MonPoste = 31;
constexpr int AutrePoste = 32;

} // namespace

// The listener on a shared server: its clone connects on its own, the purge and the statements
// run in the server's dialect, and two workstations' rows stay apart.
class tst_TacheDmdInterProcessMariaDB : public QObject
{
    Q_OBJECT

    std::unique_ptr<BaseDemandesTest> m_base;

    BaseDemandesTest& base() { return *m_base; }
    int compter(const QString& condition) { return base().Compter(condition); }

private Q_SLOTS:
    void init()
    {
        m_base = std::make_unique<BaseDemandesTest>(BaseDemandesTest::Genre::MariaDB);
        if (!m_base->Erreur().isEmpty())
            QFAIL(qPrintable(m_base->Erreur()));
    }
    void cleanup() { m_base.reset(); }

    void passe()
    {
        for (int i = 0; i < 3; ++i)
            base().InsererDemande(MonPoste, AvisFileEnvoi, DestinationProgramme);
        base().InsererDemande(MonPoste, AvisHistorique, DestinationProgramme);
        base().InsererDemande(MonPoste, AvisParametresPoste, DestinationProgramme);
        base().InsererDemande(MonPoste, AvisLigneLog, DestinationProgramme,
                              QStringLiteral("Campaign 5: 10 sent"));
        base().InsererDemande(MonPoste, AvisLigneLog, DestinationProgramme,
                              QStringLiteral("Campaign 5 finished"));
        base().InsererDemande(MonPoste, 99, DestinationProgramme);
        base().InsererDemande(AutrePoste, AvisFileEnvoi, DestinationProgramme);
        base().InsererDemande(AutrePoste, AvisLigneLog, DestinationProgramme,
                              QStringLiteral("other station"));
        DemanderCommandeCampagne(base().sgbd(), MonPoste, 12, CommandePause);
        // Old rows of any station and destination go at the start.
        base().InsererDemande(AutrePoste, DemandeSynchroFtp, DestinationClientEnvoi, {}, 3);
        base().InsererDemande(MonPoste, AvisFileEnvoi, DestinationProgramme, {}, 2.5);

        QMap<int, int> rafraichis;
        QStringList lignes;
        bool horsThreadGui = false;
        auto compte = [&](int code) {
            return [&, code] {
                horsThreadGui |= QThread::currentThread() != QCoreApplication::instance()->thread();
                ++rafraichis[code];
            };
        };
        RafraichissementsDemandes cibles;
        cibles.historique = compte(AvisHistorique);
        cibles.fileEnvoi = compte(AvisFileEnvoi);
        cibles.parametresPoste = compte(AvisParametresPoste);
        cibles.ajouterLigneLog = [&](const QString& infos) { lignes << infos; };

        TacheDmdInterProcess tache(base().sgbd(), MonPoste, cibles);
        tache.DefinirIntervalle(60000);
        tache.Demarrer();
        QVERIFY(QTest::qWaitFor([&] { return tache.PassesReussies() + tache.PassesEchouees() >= 1; }, 10000));
        tache.ArreterEtAttendre();

        QCOMPARE(tache.PassesReussies(), 1);
        QCOMPARE(rafraichis.value(AvisFileEnvoi), 1);
        QCOMPARE(rafraichis.value(AvisHistorique), 1);
        QCOMPARE(rafraichis.value(AvisParametresPoste), 1);
        QVERIFY(!horsThreadGui);
        QCOMPARE(lignes,
                 (QStringList{QStringLiteral("Campaign 5: 10 sent"), QStringLiteral("Campaign 5 finished")}));
        QCOMPARE(compter(QStringLiteral("IdNumber=%1 and Destination=2").arg(MonPoste)), 1);
        QCOMPARE(compter(QStringLiteral("IdNumber=%1 and Destination=2 and Dmd=99").arg(MonPoste)), 1);
        QCOMPARE(compter(QStringLiteral("IdNumber=%1 and Destination=1").arg(MonPoste)), 1);
        QCOMPARE(compter(QStringLiteral("IdNumber=%1").arg(AutrePoste)), 2);
        QCOMPARE(compter({}), 4);
    }
};

QTEST_GUILESS_MAIN(tst_TacheDmdInterProcessMariaDB)
#include "tst_TacheDmdInterProcessMariaDB.moc"
