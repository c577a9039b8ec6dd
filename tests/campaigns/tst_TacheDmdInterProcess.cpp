#include "database/ContratClientEnvoi.h"
#include "campaigns/TacheDmdInterProcess.h"
#include "support/BaseDemandesTest.h"

#include "database/SGBD.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QTest>

#include <stdexcept>

namespace {

constexpr int MonPoste = 7;
constexpr int AutrePoste = 8;

// What the notices asked of the GUI thread, and whether every call came on it.
struct Appels
{
    QMap<int, int> rafraichissements; // notice code -> count
    QStringList lignes;
    bool horsThreadGui = false;
    // Lets a test make one refresh fail.
    QString erreurFileEnvoi;

    RafraichissementsDemandes cibles()
    {
        auto compter = [this](int code) {
            return [this, code] {
                horsThreadGui |= QThread::currentThread() != QCoreApplication::instance()->thread();
                ++rafraichissements[code];
            };
        };
        RafraichissementsDemandes r;
        r.listeRouge = compter(AvisListeRouge);
        r.listeRougeDossier = compter(AvisListeRougeDossier);
        r.hardBounces = compter(AvisHardBounces);
        r.historique = compter(AvisHistorique);
        r.fileEnvoi = [this, compte = compter(AvisFileEnvoi)] {
            compte();
            if (!erreurFileEnvoi.isEmpty())
                throw std::runtime_error(erreurFileEnvoi.toStdString());
        };
        r.parametresPoste = compter(AvisParametresPoste);
        r.ajouterLigneLog = [this](const QString& infos) {
            horsThreadGui |= QThread::currentThread() != QCoreApplication::instance()->thread();
            lignes << infos;
        };
        return r;
    }
};

} // namespace

class tst_TacheDmdInterProcess : public QObject
{
    Q_OBJECT

    std::unique_ptr<BaseDemandesTest> m_base;
    Appels m_appels;
    std::unique_ptr<TacheDmdInterProcess> m_tache;

    BaseDemandesTest& base() { return *m_base; }

    // A listener whose first pass runs at once and the next ones after intervalleMs.
    TacheDmdInterProcess& demarrer(int intervalleMs = 60000)
    {
        m_tache = std::make_unique<TacheDmdInterProcess>(base().sgbd(), MonPoste, m_appels.cibles());
        m_tache->DefinirIntervalle(intervalleMs);
        m_tache->Demarrer();
        return *m_tache;
    }
    // Serves the listener's synchronised calls until it has ended that many passes.
    bool attendrePasses(int reussies, int echouees = 0)
    {
        return QTest::qWaitFor(
            [&] { return m_tache->PassesReussies() >= reussies && m_tache->PassesEchouees() >= echouees; },
            10000);
    }
    int compter(const QString& condition) { return base().Compter(condition); }

private Q_SLOTS:
    void init()
    {
        m_base = std::make_unique<BaseDemandesTest>(BaseDemandesTest::Genre::SQLite);
        QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
        m_appels = {};
    }
    void cleanup()
    {
        if (m_tache)
            m_tache->ArreterEtAttendre();
        m_tache.reset();
        m_base.reset();
    }

    void avisRafraichitUneFois_data()
    {
        QTest::addColumn<int>("code");
        for (const int code : {AvisListeRouge, AvisHistorique, AvisFileEnvoi, AvisListeRougeDossier,
                               AvisHardBounces, AvisParametresPoste})
            QTest::addRow("%d", code) << code;
    }
    // Three notices of a code: one delete takes them all and one refresh runs, on the GUI thread.
    // The same code for another installation, and demands for the client, are left alone.
    void avisRafraichitUneFois()
    {
        QFETCH(int, code);
        for (int i = 0; i < 3; ++i)
            base().InsererDemande(MonPoste, code, DestinationProgramme);
        base().InsererDemande(AutrePoste, code, DestinationProgramme);
        base().InsererDemande(MonPoste, code, DestinationClientEnvoi);

        demarrer();
        QVERIFY(attendrePasses(1));
        QCOMPARE(m_appels.rafraichissements.value(code), 1);
        QCOMPARE(m_appels.rafraichissements.size(), 1);
        QVERIFY(!m_appels.horsThreadGui);
        QCOMPARE(compter(QStringLiteral("Destination=2 and IdNumber=%1").arg(MonPoste)), 0);
        QCOMPARE(compter(QStringLiteral("Destination=2 and IdNumber=%1").arg(AutrePoste)), 1);
        QCOMPARE(compter(QStringLiteral("Destination=1 and IdNumber=%1").arg(MonPoste)), 1);
    }

    // Each log notice is one line, in the order the rows were read, and is deleted.
    void lignesDuJournal()
    {
        const QStringList textes{QStringLiteral("Campaign 12 started"), QStringLiteral("l'envoi « 2 »"),
                                 QStringLiteral("third"), QStringLiteral("fourth"), QStringLiteral("fifth")};
        for (const QString& texte : textes)
            base().InsererDemande(MonPoste, AvisLigneLog, DestinationProgramme, texte);
        base().InsererDemande(AutrePoste, AvisLigneLog, DestinationProgramme, QStringLiteral("not mine"));

        demarrer();
        QVERIFY(attendrePasses(1));
        QCOMPARE(m_appels.lignes, textes);
        QVERIFY(!m_appels.horsThreadGui);
        QCOMPARE(compter(QStringLiteral("IdNumber=%1").arg(MonPoste)), 0);
        QCOMPARE(compter(QStringLiteral("IdNumber=%1").arg(AutrePoste)), 1);
    }

    // A code the program does not know stays across passes.
    void codeInconnuReste()
    {
        base().InsererDemande(MonPoste, 99, DestinationProgramme);
        base().InsererDemande(MonPoste, AvisFileEnvoi, DestinationProgramme);
        demarrer(20);
        QVERIFY(attendrePasses(3));
        QCOMPARE(compter(QStringLiteral("Dmd=99")), 1);
        QCOMPARE(compter(QStringLiteral("Dmd=4")), 0);
        QCOMPARE(m_appels.rafraichissements.value(AvisFileEnvoi), 1);
    }

    // At its start the listener deletes every row older than two days, whoever it is for.
    void purgeDesVieillesDemandes()
    {
        base().InsererDemande(AutrePoste, DemandeSynchroFtp, DestinationClientEnvoi, {}, 3);
        base().InsererDemande(MonPoste, 99, DestinationProgramme, {}, 2.1);
        base().InsererDemande(AutrePoste, AvisFileEnvoi, DestinationProgramme, {}, 5);
        base().InsererDemande(AutrePoste, DemandeSynchroFtp, DestinationClientEnvoi, {}, 1.9);
        base().InsererDemande(MonPoste, 99, DestinationProgramme, {}, 1);
        demarrer();
        QVERIFY(attendrePasses(1));
        QCOMPARE(compter({}), 2);
        QCOMPARE(compter(QStringLiteral("IdNumber=%1 and Dmd=%2").arg(AutrePoste).arg(DemandeSynchroFtp)), 1);
        QCOMPARE(compter(QStringLiteral("IdNumber=%1 and Dmd=99").arg(MonPoste)), 1);
    }

    // A notice that arrives while the listener pauses is handled at its next pass.
    void passesSuivantes()
    {
        demarrer(50);
        QVERIFY(attendrePasses(1));
        base().InsererDemande(MonPoste, AvisHistorique, DestinationProgramme);
        QTRY_COMPARE(m_appels.rafraichissements.value(AvisHistorique), 1);
        base().InsererDemande(MonPoste, AvisHistorique, DestinationProgramme);
        QTRY_COMPARE(m_appels.rafraichissements.value(AvisHistorique), 2);
    }

    void arretRapide_data()
    {
        QTest::addColumn<bool>("parInterruption");
        QTest::newRow("DemanderArret") << false;
        QTest::newRow("requestInterruption") << true;
    }
    // Stopping during the 3000 ms pause returns well within a second.
    void arretRapide()
    {
        QFETCH(bool, parInterruption);
        TacheDmdInterProcess& tache = demarrer(TacheDmdInterProcess::IntervalleParDefautMs);
        QVERIFY(attendrePasses(1));
        QTest::qWait(100);
        QElapsedTimer chrono;
        chrono.start();
        if (parInterruption) {
            // As the main window stops it: a request, then a wait that serves queued calls.
            tache.requestInterruption();
            QVERIFY(QTest::qWaitFor([&] { return tache.isFinished(); }, 1000));
        } else {
            tache.ArreterEtAttendre();
        }
        QVERIFY2(chrono.elapsed() < 1000, qPrintable(QString::number(chrono.elapsed())));
        QVERIFY(tache.isFinished());
        QCOMPARE(tache.PassesReussies(), 1);
    }

    // The main thread stops the listener while the listener waits for it in a synchronised call:
    // the stop serves the call, the refresh runs and the thread ends.
    void arretPendantAppelSynchronise()
    {
        base().InsererDemande(MonPoste, AvisFileEnvoi, DestinationProgramme);
        TacheDmdInterProcess& tache = demarrer();
        // Busy without serving events: the listener's call is left pending meanwhile.
        QThread::msleep(500);
        QVERIFY(tache.isRunning());
        QCOMPARE(m_appels.rafraichissements.value(AvisFileEnvoi), 0);
        tache.ArreterEtAttendre();
        QVERIFY(tache.isFinished());
        QCOMPARE(m_appels.rafraichissements.value(AvisFileEnvoi), 1);
    }

    // A pass whose query fails is reported in the log once, however often it fails; the listener
    // goes on and, once the table is back, handles the notices.
    void passeEnEchecSignaleeUneFois()
    {
        base().Executer(QStringLiteral("alter table DmdInterProcess rename to DmdInterProcessAbsente"));
        demarrer(20);
        QVERIFY(attendrePasses(0, 4));
        QCOMPARE(m_appels.lignes.size(), 1);
        QVERIFY2(m_appels.lignes.constFirst().startsWith(QLatin1String("Demand listener: ")),
                 qPrintable(m_appels.lignes.constFirst()));
        QVERIFY(m_appels.lignes.constFirst().contains(QLatin1String("DmdInterProcess")));

        base().Executer(QStringLiteral("alter table DmdInterProcessAbsente rename to DmdInterProcess"));
        base().InsererDemande(MonPoste, AvisFileEnvoi, DestinationProgramme);
        base().InsererDemande(MonPoste, AvisLigneLog, DestinationProgramme, QStringLiteral("back"));
        QTRY_COMPARE(m_appels.rafraichissements.value(AvisFileEnvoi), 1);
        QTRY_COMPARE(m_appels.lignes.size(), 2);
        QCOMPARE(m_appels.lignes.at(1), QStringLiteral("back"));
        QVERIFY(m_tache->isRunning());
    }

    // A refresh that throws is reported once too; the next notices still reach it.
    void rafraichissementEnEchec()
    {
        m_appels.erreurFileEnvoi = QStringLiteral("queue unavailable");
        base().InsererDemande(MonPoste, AvisFileEnvoi, DestinationProgramme);
        demarrer(20);
        QVERIFY(attendrePasses(0, 1));
        base().InsererDemande(MonPoste, AvisFileEnvoi, DestinationProgramme);
        QTRY_COMPARE(m_appels.rafraichissements.value(AvisFileEnvoi), 2);
        QVERIFY(attendrePasses(0, 2));
        QCOMPARE(m_appels.lignes, QStringList{QStringLiteral("Demand listener: queue unavailable")});

        m_appels.erreurFileEnvoi.clear();
        base().InsererDemande(MonPoste, AvisHistorique, DestinationProgramme);
        QTRY_COMPARE(m_appels.rafraichissements.value(AvisHistorique), 1);
        QCOMPARE(compter({}), 0);
    }
};

QTEST_GUILESS_MAIN(tst_TacheDmdInterProcess)
#include "tst_TacheDmdInterProcess.moc"
