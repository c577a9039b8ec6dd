/*
 * Posts demands through the functions of DemandesClient and reads back the rows they leave in
 * DmdInterProcess. Each test starts on a test database built by init, calls one or more posting
 * functions, then compares what lignes() returns. Most tests pass the database and the client
 * number explicitly; formesDuProgramme goes through the global ::sgbd and varGlob() instead, which
 * is why cleanup has to detach the global pointer.
 */
#include "campaigns/DemandesClient.h"
#include "database/ContratClientEnvoi.h"
#include "support/BaseDemandesTest.h"

#include "core/VarGlob.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"

#include <QDateTime>
#include <QTest>

#include <functional>

using Poster = std::function<void(SGBD&)>;
// Makes the callable a metatype, so that demandes_data can store it in a column and demandes can
// fetch it.
Q_DECLARE_METATYPE(Poster)

class tst_DemandesClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<BaseDemandesTest> m_base;

    // The order of the members matters: lignes() fills them by position, and two swapped integers
    // would still compile.
    struct Ligne
    {
        int idNumber, dmd, param1, param2, destination;
        QDateTime date;
    };
    QList<Ligne> lignes()
    {
        QList<Ligne> resultat;
        SGBD& s = m_base->sgbd();
        // Sorting by IdAuto gives the rows a fixed order, which the tests rely on when they
        // compare l[0] and l[1].
        RequeteLiberee r = s.OuvrirRequete(QStringLiteral("select * from DmdInterProcess order by IdAuto"));
        for (; !r->Eof(); r->Suivant())
            resultat.append(
                {r->Valeur(QStringLiteral("IdNumber")).toInt(), r->Valeur(QStringLiteral("Dmd")).toInt(),
                 r->Valeur(QStringLiteral("Param1")).toInt(), r->Valeur(QStringLiteral("Param2")).toInt(),
                 r->Valeur(QStringLiteral("Destination")).toInt(),
                 r->Valeur(QStringLiteral("Date")).toDateTime()});
        return resultat;
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test calls init before each test function and each data row, so one row's demand is
        // not counted in the next. If the check below fails, the test is not run.
        m_base = std::make_unique<BaseDemandesTest>(BaseDemandesTest::Genre::SQLite);
        QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
    }
    // The global pointer is cleared before the base goes, because formesDuProgramme aims it at the
    // SGBD reached through m_base and it would otherwise dangle.
    void cleanup()
    {
        ::sgbd = nullptr;
        m_base.reset();
    }

    void demandes_data()
    {
        QTest::addColumn<Poster>("poster");
        QTest::addColumn<int>("dmd");
        QTest::addColumn<int>("param1");
        QTest::addColumn<int>("param2");
        QTest::newRow("pause") << Poster([](SGBD& s) { DemanderCommandeCampagne(s, 42, 310, CommandePause); })
                               << int(DemandeCommandeCampagne) << 310 << int(CommandePause);
        QTest::newRow("cancel") << Poster(
                                       [](SGBD& s) { DemanderCommandeCampagne(s, 42, 311, CommandeAnnuler); })
                                << int(DemandeCommandeCampagne) << 311 << int(CommandeAnnuler);
        QTest::newRow("resume") << Poster([](SGBD& s) {
            DemanderCommandeCampagne(s, 42, 312, CommandeReprendre);
        }) << int(DemandeCommandeCampagne)
                                << 312 << int(CommandeReprendre);
        QTest::newRow("quit") << Poster([](SGBD& s) { DemanderArretClient(s, 42); }) << int(DemandeQuitter)
                              << 0 << 0;
        QTest::newRow("online copy") << Poster([](SGBD& s) { DemanderSynchroFtp(s, 42, 77); })
                                     << int(DemandeSynchroFtp) << 77 << 0;
        QTest::newRow("settings") << Poster([](SGBD& s) { SignalerParametresModifies(s, 42); })
                                  << int(DemandeParametresPosteModifies) << 0 << 0;
    }
    // One row for the client of this installation, stamped with the current moment.
    void demandes()
    {
        QFETCH(Poster, poster);
        QFETCH(int, dmd);
        QFETCH(int, param1);
        QFETCH(int, param2);
        // The second of margin on both sides allows for a stored date that loses its fraction: a
        // demand posted at 12:00:00.900 and read back as 12:00:00 still lies after 11:59:59.900.
        const QDateTime avant = QDateTime::currentDateTime().addSecs(-1);
        poster(m_base->sgbd());
        const QDateTime apres = QDateTime::currentDateTime().addSecs(1);
        const QList<Ligne> l = lignes();
        // A failed comparison leaves the function, so l[0] is read only when the row exists.
        QCOMPARE(l.size(), 1);
        QCOMPARE(l[0].idNumber, 42);
        QCOMPARE(l[0].dmd, dmd);
        QCOMPARE(l[0].param1, param1);
        QCOMPARE(l[0].param2, param2);
        QCOMPARE(l[0].destination, int(DestinationClientEnvoi));
        QVERIFY2(l[0].date >= avant && l[0].date <= apres, qPrintable(l[0].date.toString(Qt::ISODate)));
    }

    // The forms without arguments use the program's database object and state.
    void formesDuProgramme()
    {
        // This has to come before ::sgbd is set: without a database object the short form must
        // throw rather than return quietly.
        QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, DemanderSynchroFtp());
        ::sgbd = &m_base->sgbd();
        // The two values differ from each other and from the 42 used elsewhere, so the rows show
        // where each was taken from: 9 as the installation, 55 as Param1 of the copy demand.
        varGlob().IdNumber = 9;
        varGlob().IndiceMessage = 55;
        DemanderSynchroFtp();
        SignalerParametresModifies();
        const QList<Ligne> l = lignes();
        QCOMPARE(l.size(), 2);
        QCOMPARE(l[0].idNumber, 9);
        QCOMPARE(l[0].dmd, int(DemandeSynchroFtp));
        QCOMPARE(l[0].param1, 55);
        QCOMPARE(l[1].idNumber, 9);
        QCOMPARE(l[1].dmd, int(DemandeParametresPosteModifies));
    }

    // Only this installation's quit demands go; its other demands and other installations' stay.
    void suppressionDesDemandesArret()
    {
        SGBD& s = m_base->sgbd();
        DemanderArretClient(s, 42);
        DemanderArretClient(s, 42);
        DemanderArretClient(s, 43);
        SignalerParametresModifies(s, 42);
        // Four rows exist here. Both quit demands of 42 go, duplicates included, which leaves the
        // quit demand of 43 first and the settings demand of 42 second.
        SupprimerDemandesArret(s, 42);
        const QList<Ligne> l = lignes();
        QCOMPARE(l.size(), 2);
        QCOMPARE(l[0].idNumber, 43);
        QCOMPARE(l[0].dmd, int(DemandeQuitter));
        QCOMPARE(l[1].dmd, int(DemandeParametresPosteModifies));
    }

    void echecRemonte()
    {
        // With the table gone the insertion cannot succeed, and the error must reach the caller as
        // an exception.
        m_base->Executer(QStringLiteral("drop table DmdInterProcess"));
        QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, DemanderArretClient(m_base->sgbd(), 42));
    }
};

QTEST_GUILESS_MAIN(tst_DemandesClient)
#include "tst_DemandesClient.moc"
