// A deletion over a period killed half-way: the real deletion runs in a child process (this test
// program started again) and is killed with SIGKILL while it waits to drop the third campaign's
// detail table, which another workstation is reading. The database stays whole, the campaigns stay
// in the history (their rows go last), and the same deletion run again completes the work.
// MariaDB only: the point is chosen by a server lock that makes the drop wait; SQLite would give
// up with an error after its busy time-out instead of waiting at that point.
// ctest-labels: mariadb

#include "campaigns/SuppressionSuivis.h"

#include "database/SGBD.h"
#include "support/BaseDeTest.h"
#include "support/EnfantTue.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <cstdio>
#include <memory>

namespace {

const QDate Jour(2026, 3, 10);

// The child: the database's three arguments; deletes the period's campaigns.
int SupprimerSurPeriode(const QStringList& arguments)
{
    const std::unique_ptr<SGBD> sgbd = EnfantTue::Connecter(arguments.mid(1, 3));
    if (!sgbd)
        return 4;
    std::fputs("READY\n", stdout); // the test chooses its point from the server's side
    std::fflush(stdout);
    SuppressionSuivis(*sgbd).SupprimerSurPeriode(Jour, Jour, {});
    return 0;
}

} // namespace

class tst_SuppressionSuivisInterrompue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tueeEnAttenteDUnDetail();

private:
    void Campagne(int indiceSuivi, int indiceMessage);
    int Compter(const QString& sql);

    std::unique_ptr<BaseDeTest> m_base;
};

void tst_SuppressionSuivisInterrompue::Campagne(int indiceSuivi, int indiceMessage)
{
    SGBD& s = m_base->sgbd();
    s.ExecuterRequeteFormat(
        QStringLiteral("insert into Ent_Suivis ([Indice Suivi],[Indice Message],Poste,Status,"
                       "Test,[Date Heure]) values (%d,%d,'alice',10,%s,%s)"),
        indiceSuivi, indiceMessage, s.FormaterBooleenSQL(false),
        s.FormaterDateHeureSQL(QDateTime(Jour, QTime(9, 0))));
    s.ExecuterRequeteFormat(QStringLiteral("create table DetStat%d ([Indice Email] integer)"), indiceSuivi);
    s.ExecuterRequeteFormat(QStringLiteral("insert into DetStat%d ([Indice Email]) values (1)"), indiceSuivi);
    s.ExecuterRequeteFormat(
        QStringLiteral("insert into EntSuivisLiens ([Indice Suivi Lien],[Indice Suivi],NbClic) "
                       "values (%d,%d,0)"),
        indiceSuivi, indiceSuivi);
}

int tst_SuppressionSuivisInterrompue::Compter(const QString& sql)
{
    return m_base->Lire(sql).toInt();
}

void tst_SuppressionSuivisInterrompue::tueeEnAttenteDUnDetail()
{
    m_base = std::make_unique<BaseDeTest>(BaseDeTest::Genre::MariaDB);
    QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
    SGBD& s = m_base->sgbd();
    // A deleted message whose recipient table goes with its last campaign.
    s.ExecuterRequeteFormat(QStringLiteral("insert into Messages ([Indice Message],[Indice Dossier],Message,"
                                           "Deleted) values (1,1,'M',%s)"),
                            s.FormaterBooleenSQL(true));
    s.ExecuterRequete(
        QStringLiteral("create table Destinataires1 ([Indice Auto] integer, Email varchar(255))"));
    for (int i = 1; i <= 5; ++i)
        Campagne(i, 1);

    // Another workstation reads campaign 3's detail inside a transaction: its drop must wait.
    const std::unique_ptr<SGBD> lecteur = m_base->NouveauPoste();
    QSqlDatabase connexionLecteur = lecteur->Connexion();
    QVERIFY(connexionLecteur.transaction());
    QSqlQuery lecture(connexionLecteur);
    QVERIFY2(lecture.exec(QStringLiteral("select * from DetStat3")), qPrintable(lecture.lastError().text()));

    QProcess enfant;
    QString erreur;
    QVERIFY2(EnfantTue::LancerJusquAuPoint(enfant, EnfantTue::ArgumentsBase(s), erreur), qPrintable(erreur));
    const QString attente =
        QStringLiteral("select count(*) from information_schema.processlist where info like "
                       "'%DetStat3%' and state like '%metadata lock%'");
    QVERIFY2(QTest::qWaitFor([&] { return Compter(attente) == 1; }, 60000), "the deletion never waited");
    // Its point: the details met before campaign 3 are gone, every campaign row is still there.
    const int detailsRestants = Compter(
        QStringLiteral("select count(*) from information_schema.tables where table_schema = database() and "
                       "table_name like 'DetStat%'"));
    QVERIFY(detailsRestants < 5);
    QCOMPARE(Compter(QStringLiteral("select count(*) from Ent_Suivis")), 5);

    enfant.kill();
    QVERIFY(enfant.waitForFinished());
    QCOMPARE(enfant.exitStatus(), QProcess::CrashExit);
    QVERIFY(connexionLecteur.rollback());
    // The server may still end the drop it was waiting for: the dead client's statement is over
    // only once its thread has gone.
    const QString enCours =
        QStringLiteral("select count(*) from information_schema.processlist where info like "
                       "'drop table DetStat%'");
    QVERIFY2(QTest::qWaitFor([&] { return Compter(enCours) == 0; }, 60000), "the drop never ended");
    for (const QString& table : {QStringLiteral("Ent_Suivis"), QStringLiteral("EntSuivisLiens")})
        QCOMPARE(EnfantTue::Integrite(s, table), QStringLiteral("ok"));
    QCOMPARE(Compter(QStringLiteral("select count(*) from Ent_Suivis")), 5);

    // The same deletion again (after the restart) completes it.
    QCOMPARE(SuppressionSuivis(s).SupprimerSurPeriode(Jour, Jour, {}), 5);
    QCOMPARE(Compter(QStringLiteral("select count(*) from Ent_Suivis")), 0);
    QCOMPARE(Compter(QStringLiteral("select count(*) from EntSuivisLiens")), 0);
    QCOMPARE(Compter(QStringLiteral("select count(*) from information_schema.tables where table_schema = "
                                    "database() and table_name like 'DetStat%'")),
             0);
    QVERIFY(!s.VerifierExistenceTable(QStringLiteral("Destinataires1")));
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (EnfantTue::EstEnfant())
        return SupprimerSurPeriode(application.arguments());
    tst_SuppressionSuivisInterrompue test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SuppressionSuivisInterrompue.moc"
