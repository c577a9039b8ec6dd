// ctest-labels: mariadb
#include "campaigns/SuppressionSuivis.h"

#include "database/SGBD.h"
#include "support/BaseDeTest.h"

#include <QTest>

// Registers the enum with Qt's metatype system, through which addColumn and QFETCH carry the genre
// column.
Q_DECLARE_METATYPE(BaseDeTest::Genre)

class tst_SuppressionSuivis : public QObject
{
    Q_OBJECT

    std::unique_ptr<BaseDeTest> m_base;

    // Dereferences m_base, so it is valid only between Preparer() and cleanup().
    SGBD& s() { return m_base->sgbd(); }

    // Both recipient tables are created whatever the deleted flag, so that a test can tell which
    // of the two a deletion took. Each index can be used once per database, since the table names
    // carry it.
    void Message(int indice, bool supprime)
    {
        s().ExecuterRequeteFormat(
            QStringLiteral("insert into Messages ([Indice Message],[Indice Dossier],Message,Deleted) "
                           "values (%d,1,'M',%s)"),
            indice, s().FormaterBooleenSQL(supprime));
        for (const char* prefixe : {"Destinataires", "DestinatairesTest"})
            s().ExecuterRequeteFormat(
                QStringLiteral("create table %s%d ([Indice Auto] integer, Email varchar(255))"),
                QLatin1String(prefixe), indice);
    }

    // A campaign is a header row, a DetStat table bearing its number and a link row whose key
    // repeats that number. The default status 10 is the one periode() expects to be deletable.
    void Campagne(int indiceSuivi, int indiceMessage, const QDateTime& date, const QString& poste = "alice",
                  bool test = false, int status = 10)
    {
        s().ExecuterRequeteFormat(
            QStringLiteral("insert into Ent_Suivis ([Indice Suivi],[Indice Message],Poste,"
                           "Status,Test,[Date Heure]) values (%d,%d,%s,%d,%s,%s)"),
            indiceSuivi, indiceMessage, s().FormaterTexteSQL(poste), status, s().FormaterBooleenSQL(test),
            s().FormaterDateHeureSQL(date));
        s().ExecuterRequeteFormat(QStringLiteral("create table DetStat%d ([Indice Email] integer)"),
                                  indiceSuivi);
        s().ExecuterRequeteFormat(
            QStringLiteral("insert into EntSuivisLiens ([Indice Suivi Lien],[Indice Suivi],NbClic) "
                           "values (%d,%d,0)"),
            indiceSuivi, indiceSuivi);
    }

    int Compter(const QString& table, const QString& condition = {})
    {
        return s().CompterEnregistrements(table, condition);
    }

    static void Genres()
    {
        QTest::addColumn<BaseDeTest::Genre>("genre");
        QTest::newRow("SQLite") << BaseDeTest::Genre::SQLite;
        QTest::newRow("MariaDB") << BaseDeTest::Genre::MariaDB;
    }

    // QFETCH reads the current data row, so the calling test needs a _data function that goes
    // through Genres().
    void Preparer()
    {
        QFETCH(BaseDeTest::Genre, genre);
        m_base = std::make_unique<BaseDeTest>(genre);
        QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
    }

private Q_SLOTS:
    // Runs after each data row, passed or failed, so the next genre starts on a database of its
    // own.
    void cleanup() { m_base.reset(); }

    void campagne_data() { Genres(); }
    // A campaign's detail and links go with it; the recipient table of a deleted message goes with
    // its last campaign, that of a message that still exists never.
    void campagne()
    {
        Preparer();
        Message(1, true);
        Message(2, false);
        const QDateTime date = QDateTime::currentDateTime();
        Campagne(1, 1, date);
        // Same message as campaign 1 but flagged as a test: this one leads to DestinatairesTest1,
        // the other to Destinataires1.
        Campagne(2, 1, date, "alice", true);
        Campagne(3, 2, date);
        SuppressionSuivis suppression(s());
        // Campaign 1 still refers to message 1, so the message's recipient tables must survive
        // this call.
        suppression.SupprimerCampagne(2, 1, true);
        QVERIFY(!s().VerifierExistenceTable(QStringLiteral("DetStat2")));
        QCOMPARE(Compter(QStringLiteral("EntSuivisLiens"), QStringLiteral("[Indice Suivi]=2")), 0);
        QVERIFY(s().VerifierExistenceTable(QStringLiteral("DestinatairesTest1")));
        suppression.SupprimerCampagne(1, 1, false);
        QVERIFY(!s().VerifierExistenceTable(QStringLiteral("Destinataires1")));
        // The test table of that message is another campaign kind's: left alone.
        QVERIFY(s().VerifierExistenceTable(QStringLiteral("DestinatairesTest1")));
        // Message 2 is not deleted, so losing its last campaign does not cost it its table.
        suppression.SupprimerCampagne(3, 2, false);
        QVERIFY(s().VerifierExistenceTable(QStringLiteral("Destinataires2")));
        QCOMPARE(Compter(QStringLiteral("Ent_Suivis")), 0);
    }

    void periode_data() { Genres(); }
    // Whole days from the first to the last (midnight after the end excluded), ended campaigns only,
    // of the chosen station only; a station name is a literal.
    void periode()
    {
        Preparer();
        Message(1, false);
        const QDate jour(2026, 3, 10);
        // Campaigns 1 to 3 sit on the edges of the range 10 to 12 March: its first instant, its
        // last second, and midnight of the 13th.
        Campagne(1, 1, QDateTime(jour, QTime(0, 0)));
        Campagne(2, 1, QDateTime(jour.addDays(2), QTime(23, 59, 59)));
        Campagne(3, 1, QDateTime(jour.addDays(3), QTime(0, 0)));
        Campagne(4, 1, QDateTime(jour.addDays(1), QTime(12, 0)), "bob");
        // Inside the range and on the right station, but status 9 keeps it out of every deletion
        // below.
        Campagne(5, 1, QDateTime(jour.addDays(1), QTime(12, 0)), "alice", false, 9);
        Campagne(6, 1, QDateTime(jour.addDays(1), QTime(12, 0)), "x' or '1'='1");
        SuppressionSuivis suppression(s());
        // Campaigns 1 and 2 go. Campaign 3 is too late, 4 and 6 belong to other stations, and 5
        // has status 9.
        QCOMPARE(suppression.SupprimerSurPeriode(jour, jour.addDays(2), QStringLiteral("alice")), 2);
        QCOMPARE(Compter(QStringLiteral("Ent_Suivis"), QStringLiteral("[Indice Suivi] in (1,2)")), 0);
        QVERIFY(!s().VerifierExistenceTable(QStringLiteral("DetStat1")));
        QCOMPARE(Compter(QStringLiteral("Ent_Suivis")), 4);
        // Only campaign 6 bears this name. Were its quotes read as SQL, campaign 4 of the same
        // days could match too.
        QCOMPARE(suppression.SupprimerSurPeriode(jour, jour.addDays(2), QStringLiteral("x' or '1'='1")), 1);
        // An empty station lifts the station filter, and the end moves to 15 March, which now
        // takes in campaign 3 along with campaign 4.
        QCOMPARE(suppression.SupprimerSurPeriode(jour, jour.addDays(5), QString()), 2);
        // The queued campaign stays.
        QCOMPARE(Compter(QStringLiteral("Ent_Suivis")), 1);
        QCOMPARE(Compter(QStringLiteral("Ent_Suivis"), QStringLiteral("[Indice Suivi]=5")), 1);
        // Message 1 is not deleted and campaign 5 still refers to it, so its recipient table
        // remains.
        QVERIFY(s().VerifierExistenceTable(QStringLiteral("Destinataires1")));
    }
};

QTEST_GUILESS_MAIN(tst_SuppressionSuivis)
#include "tst_SuppressionSuivis.moc"
