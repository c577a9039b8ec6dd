// Long work of statements off the caller's thread: done and committed, or stopped while a statement
// runs (a lock another session holds on MariaDB, an endless statement on SQLite), the statement
// stopped on the server and the work rolled back before its end is reported.
// ctest-labels: mariadb

#include "database/TacheInstructions.h"

#include "core/PassageEntreFils.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "support/BaseDeTest.h"

#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Never ends by itself on SQLite: only an interrupt stops it.
const QString SansFinSQLite =
    QStringLiteral("DELETE FROM Travail WHERE id IN (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                   "FROM c) SELECT x FROM c WHERE x < 0)");
// Waits on the row another session holds.
const QString BloqueeMariaDB = QStringLiteral("UPDATE Verrou SET v = v + 1 WHERE id = 1");

} // namespace

class tst_TacheInstructions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void faite_data();
    void faite();
    void arreteePendantUneInstruction_data();
    void arreteePendantUneInstruction();
    void lectureArretee_data();
    void lectureArretee();
    void arreteeAvantDeCommencer_data();
    void arreteeAvantDeCommencer();
    void lotsValidesGardes_data();
    void lotsValidesGardes();
    void echecAnnule_data();
    void echecAnnule();

private:
    void Genres();
    bool Preparer();
    // MariaDB: the other session holds the row of Verrou in a transaction, until its rollback.
    bool TenirVerrou();
    int Lignes();
    // The statement the other session blocks, or the endless one, under way: true once it runs.
    bool AttendreInstruction(QSemaphore& avant);
    int InstructionsDuTravail();
    // The server answers a stopped statement before it clears it from its list: the list is read
    // until it does, while the other session still holds the row, so that a statement left running
    // (waiting on that row for the server's 50 s) stays listed and fails the check.
    static bool PlusListee(const std::function<int()>& listees);

    std::unique_ptr<BaseDeTest> m_base;
    std::unique_ptr<SGBD> m_autre;
    bool m_mariaDB = false;
};

void tst_TacheInstructions::init()
{
    m_autre.reset();
    m_base.reset();
}

void tst_TacheInstructions::Genres()
{
    QTest::addColumn<bool>("mariaDB");
    QTest::newRow("SQLite") << false;
    QTest::newRow("MariaDB") << true;
}

bool tst_TacheInstructions::Preparer()
{
    QFETCH(bool, mariaDB);
    m_mariaDB = mariaDB;
    m_base = std::make_unique<BaseDeTest>(mariaDB ? BaseDeTest::Genre::MariaDB : BaseDeTest::Genre::SQLite);
    if (!m_base->Erreur().isEmpty()) {
        qWarning("%s", qPrintable(m_base->Erreur()));
        return false;
    }
    m_base->Executer(QStringLiteral("create table Travail (id integer primary key, v integer)"));
    m_base->Executer(QStringLiteral("create table Verrou (id integer primary key, v integer)"));
    m_base->Executer(QStringLiteral("insert into Verrou (id, v) values (1, 0)"));
    m_autre = m_base->NouveauPoste();
    return true;
}

bool tst_TacheInstructions::TenirVerrou()
{
    if (!m_mariaDB)
        return true;
    QSqlDatabase autre = m_autre->Connexion();
    QSqlQuery verrou(autre);
    if (autre.transaction() && verrou.exec(QStringLiteral("select * from Verrou where id = 1 for update")))
        return true;
    qWarning("%s", qPrintable(verrou.lastError().text()));
    return false;
}

int tst_TacheInstructions::Lignes()
{
    return m_base->Lire(QStringLiteral("select count(*) from Travail")).toInt();
}

int tst_TacheInstructions::InstructionsDuTravail()
{
    return m_base
        ->Lire(QStringLiteral("select count(*) from information_schema.processlist where db = database() and "
                              "info like 'UPDATE Verrou%'"))
        .toInt();
}

bool tst_TacheInstructions::PlusListee(const std::function<int()>& listees)
{
    return QTest::qWaitFor([&] { return listees() == 0; }, 10000);
}

bool tst_TacheInstructions::AttendreInstruction(QSemaphore& avant)
{
    if (!avant.tryAcquire(1, 60000))
        return false;
    // MariaDB: the server shows the statement waiting on the row.
    return !m_mariaDB || QTest::qWaitFor([this] { return InstructionsDuTravail() == 1; }, 60000);
}

void tst_TacheInstructions::faite_data()
{
    Genres();
}

void tst_TacheInstructions::faite()
{
    QVERIFY(Preparer());
    int vues = -1;
    QVariant plusGrand;
    QVariant aucune = 0;
    TacheInstructions tache(m_base->sgbd(), [&](TacheInstructions::Contexte& contexte) {
        for (int i = 1; i <= 3; ++i)
            contexte.Executer(QStringLiteral("insert into Travail (id, v) values (%1, 0)").arg(i));
        vues = contexte.Compter(QStringLiteral("select * from Travail"));
        plusGrand = contexte.Lire(QStringLiteral("select max(id) from Travail"));
        aucune = contexte.Lire(QStringLiteral("select v from Travail where id < 0"));
    });
    tache.Lancer(QStringLiteral("Work"));
    QCOMPARE(tache.Resultat(), TacheInstructions::Issue::Faite);
    QCOMPARE(vues, 3);
    QCOMPARE(plusGrand.toInt(), 3);
    // No row: a null value.
    QVERIFY(aucune.isNull());
    QCOMPARE(Lignes(), 3);
    QCOMPARE(tache.TexteIssue(QStringLiteral("The work")), QStringLiteral("The work is done."));
}

void tst_TacheInstructions::arreteePendantUneInstruction_data()
{
    Genres();
}

void tst_TacheInstructions::arreteePendantUneInstruction()
{
    QVERIFY(Preparer());
    // MariaDB: another session holds the row the work's last statement updates.
    QVERIFY(TenirVerrou());
    QSqlDatabase autre = m_autre->Connexion();
    QSemaphore avant;
    TacheInstructions tache(m_base->sgbd(), [&](TacheInstructions::Contexte& contexte) {
        contexte.Executer(QStringLiteral("insert into Travail (id, v) values (1, 0)"));
        avant.release();
        contexte.Executer(m_mariaDB ? BloqueeMariaDB : SansFinSQLite);
    });
    tache.start();
    QVERIFY(AttendreInstruction(avant));
    tache.Arreter();
    QVERIFY(PassageEntreFils::Attendre(tache, QDeadlineTimer(60000)));
    QCOMPARE(tache.Resultat(), TacheInstructions::Issue::Annulee);
    QVERIFY(tache.Erreur().isEmpty());
    QCOMPARE(tache.TexteIssue(QStringLiteral("The work")),
             QStringLiteral("The work was cancelled: nothing was changed."));
    // Rolled back, and nothing of the work left running on the server.
    QCOMPARE(Lignes(), 0);
    if (m_mariaDB) {
        QVERIFY(PlusListee([this] { return InstructionsDuTravail(); }));
        // The other session's row was never reached.
        QVERIFY(autre.rollback());
        QCOMPARE(m_base->Lire(QStringLiteral("select v from Verrou where id = 1")).toInt(), 0);
    }
}

void tst_TacheInstructions::lectureArretee_data()
{
    Genres();
}

// A read before a question (work without a transaction of its own), stopped while the server runs
// it: cancelled, nothing changed, nothing left running.
void tst_TacheInstructions::lectureArretee()
{
    QVERIFY(Preparer());
    QVERIFY(TenirVerrou());
    QSqlDatabase autre = m_autre->Connexion();
    const QString lecture =
        m_mariaDB
            ? QStringLiteral("select v from Verrou where id = 1 lock in share mode")
            : QStringLiteral("select count(*) from (with recursive c(x) as (select 1 union all select x + 1 "
                             "from c) select x from c where x < 0)");
    QSemaphore avant;
    bool lue = false;
    TacheInstructions tache(
        m_base->sgbd(),
        [&](TacheInstructions::Contexte& contexte) {
            avant.release();
            contexte.Lire(lecture);
            lue = true;
        },
        false);
    tache.start();
    QVERIFY(avant.tryAcquire(1, 60000));
    const auto enCours = [this] {
        return m_base
            ->Lire(QStringLiteral("select count(*) from information_schema.processlist where db = database() "
                                  "and info like 'select v from Verrou%'"))
            .toInt();
    };
    if (m_mariaDB)
        QVERIFY(QTest::qWaitFor([&] { return enCours() == 1; }, 60000));
    tache.Arreter();
    QVERIFY(PassageEntreFils::Attendre(tache, QDeadlineTimer(60000)));
    QCOMPARE(tache.Resultat(), TacheInstructions::Issue::Annulee);
    QVERIFY(!lue);
    QCOMPARE(tache.TexteIssue(QStringLiteral("The count")),
             QStringLiteral("The count was cancelled: nothing was changed."));
    if (m_mariaDB) {
        QVERIFY(PlusListee(enCours));
        QVERIFY(autre.rollback());
    }
}

void tst_TacheInstructions::arreteeAvantDeCommencer_data()
{
    Genres();
}

void tst_TacheInstructions::arreteeAvantDeCommencer()
{
    QVERIFY(Preparer());
    bool commencee = false;
    TacheInstructions tache(m_base->sgbd(), [&](TacheInstructions::Contexte& contexte) {
        commencee = true;
        contexte.Executer(QStringLiteral("insert into Travail (id, v) values (1, 0)"));
    });
    tache.Arreter();
    tache.Lancer(QStringLiteral("Work"));
    QCOMPARE(tache.Resultat(), TacheInstructions::Issue::Annulee);
    QVERIFY(!commencee);
    QCOMPARE(Lignes(), 0);
}

void tst_TacheInstructions::lotsValidesGardes_data()
{
    Genres();
}

// Work in batches: those committed before the stop stay and are counted; the batch under way goes.
void tst_TacheInstructions::lotsValidesGardes()
{
    QVERIFY(Preparer());
    QVERIFY(TenirVerrou());
    QSqlDatabase autre = m_autre->Connexion();
    QSemaphore avant;
    TacheInstructions tache(
        m_base->sgbd(),
        [&](TacheInstructions::Contexte& contexte) {
            for (int lot = 0; lot < 2; ++lot) {
                contexte.Lot([&] {
                    for (int i = 1; i <= 5; ++i)
                        contexte.Executer(
                            QStringLiteral("insert into Travail (id, v) values (%1, 0)").arg(lot * 5 + i));
                });
                contexte.AjouterCommittees(5);
            }
            contexte.Lot([&] {
                contexte.Executer(QStringLiteral("insert into Travail (id, v) values (11, 0)"));
                avant.release();
                contexte.Executer(m_mariaDB ? BloqueeMariaDB : SansFinSQLite);
            });
        },
        false);
    tache.start();
    QVERIFY(AttendreInstruction(avant));
    tache.Arreter();
    QVERIFY(PassageEntreFils::Attendre(tache, QDeadlineTimer(60000)));
    QCOMPARE(tache.Resultat(), TacheInstructions::Issue::Annulee);
    QCOMPARE(tache.Committees(), 10.0);
    QCOMPARE(Lignes(), 10);
    QVERIFY(
        tache.TexteIssue(QStringLiteral("The work")).contains(QLatin1String("10 rows were already done")));
    if (m_mariaDB) {
        QVERIFY(PlusListee([this] { return InstructionsDuTravail(); }));
        QVERIFY(autre.rollback());
    }
}

void tst_TacheInstructions::echecAnnule_data()
{
    Genres();
}

void tst_TacheInstructions::echecAnnule()
{
    QVERIFY(Preparer());
    TacheInstructions tache(m_base->sgbd(), [](TacheInstructions::Contexte& contexte) {
        contexte.Executer(QStringLiteral("insert into Travail (id, v) values (1, 0)"));
        contexte.Executer(QStringLiteral("insert into Absente (id) values (1)"));
    });
    tache.Lancer(QStringLiteral("Work"));
    QCOMPARE(tache.Resultat(), TacheInstructions::Issue::Echouee);
    QVERIFY(!tache.Erreur().isEmpty());
    QVERIFY2(tache.TexteIssue(QStringLiteral("The work"))
                 .startsWith(QLatin1String("The work failed, nothing was changed: ")),
             qPrintable(tache.TexteIssue(QStringLiteral("The work"))));
    QCOMPARE(Lignes(), 0);
}

QTEST_GUILESS_MAIN(tst_TacheInstructions)
#include "tst_TacheInstructions.moc"
