#pragma once

#include "campaigns/DemandesClient.h"
#include "campaigns/TacheDmdInterProcess.h"
#include "database/ContratClientEnvoi.h"
#include "database/SGBD.h"
#include "support/BaseDemandesTest.h"
#include "support/HorlogeManuelle.h"

#include <QCoreApplication>
#include <QMap>
#include <QScopeGuard>
#include <QTest>

#include <memory>
#include <stdexcept>

// What the notices asked of the GUI thread, and whether every call came on it.
struct AppelsListener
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

// The demand listener's cases, run on each database kind by a suite that names it. The clock is
// moved by hand: a pass after the first runs only when a case moves it past the pause.
class SuiteTacheDmdInterProcess : public QObject
{
    Q_OBJECT

protected:
    static constexpr int MonPoste = 7;
    static constexpr int AutrePoste = 8;

    virtual BaseDemandesTest::Genre genre() const = 0;

private:
    std::unique_ptr<BaseDemandesTest> m_base;
    std::unique_ptr<HorlogeManuelle> m_horloge;
    AppelsListener m_appels;
    std::unique_ptr<TacheDmdInterProcess> m_tache;

    BaseDemandesTest& base() { return *m_base; }

    // A listener whose first pass runs at once and the next ones after intervalleMs of the clock.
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
    // Moves the clock past the pause once the listener waits, and waits for that one more pass.
    bool passeSuivante()
    {
        const int avant = m_tache->PassesReussies() + m_tache->PassesEchouees();
        if (!m_horloge->AvancerApresAttente(m_tache->Intervalle()))
            return false;
        return QTest::qWaitFor([&] { return m_tache->PassesReussies() + m_tache->PassesEchouees() > avant; },
                               10000);
    }
    int compter(const QString& condition) { return base().Compter(condition); }

private Q_SLOTS:
    void init()
    {
        m_base = std::make_unique<BaseDemandesTest>(genre());
        QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
        m_appels = {};
        m_horloge = std::make_unique<HorlogeManuelle>();
    }
    void cleanup()
    {
        if (m_tache)
            m_tache->ArreterEtAttendre();
        m_tache.reset();
        m_horloge.reset();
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
        demarrer();
        QVERIFY(attendrePasses(1));
        QVERIFY(passeSuivante());
        QVERIFY(passeSuivante());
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
        demarrer();
        QVERIFY(attendrePasses(1));
        base().InsererDemande(MonPoste, AvisHistorique, DestinationProgramme);
        // Not before the pause has passed.
        QVERIFY(m_horloge->AvancerApresAttente(m_tache->Intervalle() - 1));
        QVERIFY(m_horloge->AvancerApresAttente(0));
        QCOMPARE(m_tache->PassesReussies(), 1);
        QCOMPARE(m_appels.rafraichissements.value(AvisHistorique), 0);
        QVERIFY(m_horloge->AvancerApresAttente(1));
        QVERIFY(attendrePasses(2));
        QCOMPARE(m_appels.rafraichissements.value(AvisHistorique), 1);
        base().InsererDemande(MonPoste, AvisHistorique, DestinationProgramme);
        QVERIFY(passeSuivante());
        QCOMPARE(m_appels.rafraichissements.value(AvisHistorique), 2);
    }

    void arretRapide_data()
    {
        QTest::addColumn<bool>("parInterruption");
        QTest::newRow("DemanderArret") << false;
        QTest::newRow("requestInterruption") << true;
    }
    // Stopping during the pause ends the listener without waiting for the pause: the clock never
    // moves here.
    void arretRapide()
    {
        QFETCH(bool, parInterruption);
        TacheDmdInterProcess& tache = demarrer(TacheDmdInterProcess::IntervalleParDefautMs);
        QVERIFY(attendrePasses(1));
        const qint64 debut = m_horloge->MaintenantMs();
        QVERIFY(m_horloge->AvancerApresAttente(0)); // it is in its pause
        if (parInterruption) {
            // As the main window stops it: a request, then a wait that serves queued calls.
            tache.requestInterruption();
            QVERIFY(QTest::qWaitFor([&] { return tache.isFinished(); }, 10000));
        } else {
            tache.ArreterEtAttendre();
        }
        QVERIFY(tache.isFinished());
        QCOMPARE(m_horloge->MaintenantMs(), debut);
        QCOMPARE(tache.PassesReussies(), 1);
    }

    // MariaDB: the listener's statement waits on a table another session holds locked (as on a
    // server that does not answer, for as long as the lock stays). The stop ends it all the same:
    // its statement is stopped on the server.
    void arretPendantUneLectureRetenue()
    {
        if (genre() != BaseDemandesTest::Genre::MariaDB)
            QSKIP("a statement stopped on the server: MariaDB only");
        const std::unique_ptr<SGBD> verrou = base().NouveauPoste();
        verrou->ExecuterRequete(QStringLiteral("LOCK TABLES DmdInterProcess WRITE"));
        const auto liberer =
            qScopeGuard([&verrou] { verrou->ExecuterRequete(QStringLiteral("UNLOCK TABLES")); });
        const std::unique_ptr<SGBD> observateur = base().NouveauPoste();
        TacheDmdInterProcess& tache = demarrer();
        const auto attend = [&observateur] {
            int sessions = 0;
            observateur->LireEntier(sessions,
                                    QStringLiteral("select count(*) from information_schema.PROCESSLIST "
                                                   "where DB = database() and STATE like 'Waiting%lock%'"));
            return sessions > 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(attend(), 10000);
        tache.DemanderArret();
        QTRY_VERIFY_WITH_TIMEOUT(tache.isFinished(), 10000);
        QCOMPARE(tache.PassesReussies(), 0);
        // Not a failure the log tells.
        QCOMPARE(m_appels.lignes, QStringList());
        QVERIFY(!attend());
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
        demarrer();
        QVERIFY(attendrePasses(0, 1));
        for (int passe = 2; passe <= 4; ++passe)
            QVERIFY(passeSuivante());
        QCOMPARE(m_appels.lignes.size(), 1);
        QVERIFY2(m_appels.lignes.constFirst().startsWith(QLatin1String("Demand listener: ")),
                 qPrintable(m_appels.lignes.constFirst()));
        QVERIFY(m_appels.lignes.constFirst().contains(QLatin1String("DmdInterProcess")));

        base().Executer(QStringLiteral("alter table DmdInterProcessAbsente rename to DmdInterProcess"));
        base().InsererDemande(MonPoste, AvisFileEnvoi, DestinationProgramme);
        base().InsererDemande(MonPoste, AvisLigneLog, DestinationProgramme, QStringLiteral("back"));
        QVERIFY(passeSuivante());
        QCOMPARE(m_appels.rafraichissements.value(AvisFileEnvoi), 1);
        QCOMPARE(m_appels.lignes.size(), 2);
        QCOMPARE(m_appels.lignes.at(1), QStringLiteral("back"));
        QVERIFY(m_tache->isRunning());
    }

    // A refresh that throws is reported once too; the next notices still reach it.
    void rafraichissementEnEchec()
    {
        // The next pass runs only when the test moves the clock: no empty pass can come between
        // the two failing ones.
        m_appels.erreurFileEnvoi = QStringLiteral("queue unavailable");
        base().InsererDemande(MonPoste, AvisFileEnvoi, DestinationProgramme);
        demarrer();
        QVERIFY(attendrePasses(0, 1));
        base().InsererDemande(MonPoste, AvisFileEnvoi, DestinationProgramme);
        QVERIFY(passeSuivante());
        QCOMPARE(m_appels.rafraichissements.value(AvisFileEnvoi), 2);
        QCOMPARE(m_tache->PassesEchouees(), 2);
        QCOMPARE(m_appels.lignes, QStringList{QStringLiteral("Demand listener: queue unavailable")});

        m_appels.erreurFileEnvoi.clear();
        base().InsererDemande(MonPoste, AvisHistorique, DestinationProgramme);
        QVERIFY(passeSuivante());
        QCOMPARE(m_appels.rafraichissements.value(AvisHistorique), 1);
        QCOMPARE(compter({}), 0);
    }

    // Every kind of row at once: one pass handles this station's notices, in the kind's dialect.
    void passeMelee()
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
        QVERIFY(m_horloge->AvancerApresAttente(0)); // it is in its pause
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
