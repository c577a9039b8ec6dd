// A deletion from the history killed half-way: the real deletion runs in a child process (this test
// program started again) and is killed with SIGKILL at a chosen point. The database stays whole,
// the campaigns stay in the history (their rows go last), nothing is left that no campaign row
// leads to, and the same deletion run again completes the work.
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

// The child: the database's three arguments; with nothing more it deletes the period's campaigns
// and the test chooses its point from the server's side; else the table before whose deletion it
// stops, and "campagne" to delete campaign 6 alone.
int Supprimer(const QStringList& arguments)
{
    const std::unique_ptr<SGBD> sgbd = EnfantTue::Connecter(arguments.mid(1, 3));
    if (!sgbd)
        return 4;
    SuppressionSuivis suppression(*sgbd);
    if (arguments.size() < 6) {
        std::fputs("READY\n", stdout);
        std::fflush(stdout);
    } else {
        const QString point = arguments.at(4);
        suppression.avantSuppression = [point](const QString& table) {
            if (table.compare(point, Qt::CaseInsensitive) == 0)
                EnfantTue::SignalerEtAttendre();
        };
    }
    if (arguments.value(5) == QLatin1String("campagne"))
        suppression.SupprimerCampagne(6, 2, false);
    else
        suppression.SupprimerSurPeriode(Jour, Jour, {});
    return 0;
}

} // namespace

class tst_SuppressionSuivisInterrompue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tueeEnAttenteDUnDetail();
    void tueeAvantUneSuppression_data();
    void tueeAvantUneSuppression();

private:
    void Campagne(int indiceSuivi, int indiceMessage, const QDate& jour = Jour);
    // Message `indice`, deleted, with its recipient table.
    void MessageSupprime(int indice);
    int Compter(const QString& sql);
    int NombreDetails();

    std::unique_ptr<BaseDeTest> m_base;
};

void tst_SuppressionSuivisInterrompue::Campagne(int indiceSuivi, int indiceMessage, const QDate& jour)
{
    SGBD& s = m_base->sgbd();
    s.ExecuterRequeteFormat(
        QStringLiteral("insert into Ent_Suivis ([Indice Suivi],[Indice Message],Poste,Status,"
                       "Test,[Date Heure]) values (%d,%d,'alice',10,%s,%s)"),
        indiceSuivi, indiceMessage, s.FormaterBooleenSQL(false),
        s.FormaterDateHeureSQL(QDateTime(jour, QTime(9, 0))));
    s.ExecuterRequeteFormat(QStringLiteral("create table DetStat%d ([Indice Email] integer)"), indiceSuivi);
    s.ExecuterRequeteFormat(QStringLiteral("insert into DetStat%d ([Indice Email]) values (1)"), indiceSuivi);
    s.ExecuterRequeteFormat(
        QStringLiteral("insert into EntSuivisLiens ([Indice Suivi Lien],[Indice Suivi],NbClic) "
                       "values (%d,%d,0)"),
        indiceSuivi, indiceSuivi);
}

void tst_SuppressionSuivisInterrompue::MessageSupprime(int indice)
{
    SGBD& s = m_base->sgbd();
    s.ExecuterRequeteFormat(QStringLiteral("insert into Messages ([Indice Message],[Indice Dossier],Message,"
                                           "Deleted) values (%d,1,%s,%s)"),
                            indice, s.FormaterTexteSQL(QStringLiteral("M%1").arg(indice)),
                            s.FormaterBooleenSQL(true));
    s.ExecuterRequeteFormat(
        QStringLiteral("create table Destinataires%d ([Indice Auto] integer, Email varchar(255))"), indice);
}

int tst_SuppressionSuivisInterrompue::Compter(const QString& sql)
{
    return m_base->Lire(sql).toInt();
}

int tst_SuppressionSuivisInterrompue::NombreDetails()
{
    int n = 0;
    for (int i = 1; i <= 6; ++i)
        n += m_base->sgbd().VerifierExistenceTable(QStringLiteral("DetStat%1").arg(i)) ? 1 : 0;
    return n;
}

void tst_SuppressionSuivisInterrompue::tueeEnAttenteDUnDetail()
{
    m_base = std::make_unique<BaseDeTest>(BaseDeTest::Genre::MariaDB);
    QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
    SGBD& s = m_base->sgbd();
    // A deleted message whose recipient table goes with its last campaign.
    MessageSupprime(1);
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

void tst_SuppressionSuivisInterrompue::tueeAvantUneSuppression_data()
{
    QTest::addColumn<bool>("mariaDB");
    QTest::addColumn<QString>("mode"); // "periode" or "campagne"
    QTest::addColumn<QString>("point");
    for (const bool maria : {false, true}) {
        const char* genre = maria ? "MariaDB" : "SQLite";
        const auto cas = [&](const char* nom, const char* mode, const char* point) {
            QTest::addRow("%s: %s", genre, nom)
                << maria << QString::fromLatin1(mode) << QString::fromLatin1(point);
        };
        cas("period, third detail", "periode", "DetStat3");
        cas("period, links of a campaign", "periode", "DetSuivisLiens");
        cas("period, recipient table of the deleted message", "periode", "Destinataires1");
        cas("period, campaign rows", "periode", "Ent_Suivis");
        cas("one campaign, its detail", "campagne", "DetStat6");
        cas("one campaign, recipient table of its deleted message", "campagne", "Destinataires2");
        cas("one campaign, its row", "campagne", "Ent_Suivis");
    }
}

void tst_SuppressionSuivisInterrompue::tueeAvantUneSuppression()
{
    QFETCH(bool, mariaDB);
    QFETCH(QString, mode);
    QFETCH(QString, point);
    m_base = std::make_unique<BaseDeTest>(mariaDB ? BaseDeTest::Genre::MariaDB : BaseDeTest::Genre::SQLite);
    QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
    SGBD& s = m_base->sgbd();
    // Message 1 (deleted) has the period's five campaigns; message 2 (deleted) one campaign of
    // another day, deleted on its own.
    MessageSupprime(1);
    MessageSupprime(2);
    for (int i = 1; i <= 5; ++i)
        Campagne(i, 1);
    Campagne(6, 2, Jour.addDays(7));
    const bool periode = mode == QLatin1String("periode");
    const int campagnes = periode ? 5 : 1;
    const QString saMessage = periode ? QStringLiteral("1") : QStringLiteral("2");

    QProcess enfant;
    QString erreur;
    QVERIFY2(EnfantTue::LancerJusquAuPoint(enfant, EnfantTue::ArgumentsBase(s) << point << mode, erreur),
             qPrintable(erreur));
    enfant.kill();
    QVERIFY(enfant.waitForFinished());
    QCOMPARE(enfant.exitStatus(), QProcess::CrashExit);

    // After the restart: whole, every campaign still listed, and no recipient table that no
    // campaign row leads to any more.
    for (const QString& table :
         {QStringLiteral("Ent_Suivis"), QStringLiteral("EntSuivisLiens"), QStringLiteral("Messages")})
        QCOMPARE(EnfantTue::Integrite(s, table), QStringLiteral("ok"));
    QCOMPARE(Compter(QStringLiteral("select count(*) from Ent_Suivis")), 6);
    QVERIFY(s.VerifierExistenceTable(QStringLiteral("Destinataires") + saMessage) ||
            Compter(QStringLiteral("select count(*) from Ent_Suivis where [Indice Message] = ") + saMessage) >
                0);
    if (point == QLatin1String("Ent_Suivis"))
        QVERIFY(!s.VerifierExistenceTable(QStringLiteral("Destinataires") + saMessage));

    // The same deletion again completes it; the other message's campaign and table stay.
    if (periode)
        QCOMPARE(SuppressionSuivis(s).SupprimerSurPeriode(Jour, Jour, {}), 5);
    else
        SuppressionSuivis(s).SupprimerCampagne(6, 2, false);
    QCOMPARE(Compter(QStringLiteral("select count(*) from Ent_Suivis")), 6 - campagnes);
    QCOMPARE(Compter(QStringLiteral("select count(*) from EntSuivisLiens")), 6 - campagnes);
    QCOMPARE(NombreDetails(), 6 - campagnes);
    QVERIFY(!s.VerifierExistenceTable(QStringLiteral("Destinataires") + saMessage));
    QVERIFY(s.VerifierExistenceTable(periode ? QStringLiteral("Destinataires2")
                                             : QStringLiteral("Destinataires1")));
    QCOMPARE(EnfantTue::Integrite(s, QStringLiteral("Ent_Suivis")), QStringLiteral("ok"));
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (EnfantTue::EstEnfant())
        return Supprimer(application.arguments());
    tst_SuppressionSuivisInterrompue test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SuppressionSuivisInterrompue.moc"
