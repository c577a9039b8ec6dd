#include "campaigns/MoteurRapport.h"
#include "campaigns/RequetesRapport.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/SGBDSQLServer.h"
#include "support/BaseDeTest.h"
#include "support/RapportSansFin.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTextDocument>

namespace {

const QList<int> Genres{SGBD::CodeSQLite, SGBD::CodeMySQL, SGBD::CodeSQLServer, SGBD::CodeAccess};

QString NomGenre(int code)
{
    switch (code) {
    case SGBD::CodeSQLite:
        return QStringLiteral("SQLite");
    case SGBD::CodeMySQL:
        return QStringLiteral("MySQL");
    case SGBD::CodeSQLServer:
        return QStringLiteral("SQL Server");
    default:
        return QStringLiteral("Access");
    }
}

} // namespace

class tst_RequetesRapport : public QObject
{
    Q_OBJECT

    std::unique_ptr<BaseDeTest> m_base;

private Q_SLOTS:
    void initTestCase()
    {
        m_base = std::make_unique<BaseDeTest>(BaseDeTest::Genre::SQLite);
        QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
        m_base->Executer(QStringLiteral("create table t (a integer)"));
        m_base->Executer(QStringLiteral("insert into t (a) values (1)"));
    }

    void refusLecture_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QList<int>>("acceptants"); // the kinds that take it as one read
        const QList<int> aucun;
        const QList<int> tous = Genres;
        const QList<int> sansAccess{SGBD::CodeSQLite, SGBD::CodeMySQL, SGBD::CodeSQLServer};
        const auto ligne = [](const char* nom, const QString& sql, const QList<int>& acceptants) {
            QTest::newRow(nom) << sql << acceptants;
        };
        ligne("select", QStringLiteral("select * from Ent_Suivis"), tous);
        ligne("select, final ;", QStringLiteral("SELECT 1;  "), tous);
        ligne("words in literals", QStringLiteral("select 'delete; into' as a, \"lock\" from t"), tous);
        ligne("words in brackets", QStringLiteral("select [update] from t"),
              {SGBD::CodeSQLite, SGBD::CodeSQLServer, SGBD::CodeAccess});
        ligne("words in back-quotes", QStringLiteral("select `update` from t"),
              {SGBD::CodeSQLite, SGBD::CodeMySQL});
        ligne("comment first", QStringLiteral("/* report */ select 1"), sansAccess);
        ligne("delete", QStringLiteral("delete from Ent_Suivis"), aucun);
        ligne("second statement", QStringLiteral("select 1; drop table Ent_Suivis"), aucun);
        ligne("into outfile", QStringLiteral("select * from t into outfile '/tmp/x'"), aucun);
        ligne("for update", QStringLiteral("select * from t for update"), aucun);
        ligne("with", QStringLiteral("with x as (select 1) delete from t"), aucun);
        ligne("pragma", QStringLiteral("pragma query_only = off"), aucun);
        ligne("attach", QStringLiteral("attach database '/tmp/x' as y"), aucun);
        ligne("comment hides nothing", QStringLiteral("select 1 -- x\n; delete from t"), aucun);
        ligne("empty", QStringLiteral("  "), aucun);
        // A backslash escapes only inside MySQL's '...' and "...".
        ligne("backslash before a quote", QStringLiteral("select '\\'; delete from t; --'"),
              {SGBD::CodeMySQL});
        ligne("escaped backslash", QStringLiteral("select '\\\\'; delete from t; --'"), aucun);
        ligne("backslash in double quotes", QStringLiteral("select \"\\\" into t2 from t --\""),
              {SGBD::CodeMySQL});
        ligne("into outfile behind a back-quote",
              QStringLiteral("select 1 as `\\` into outfile '/tmp/x' -- `"), aucun);
        ligne("doubled quotes", QStringLiteral("select 'it''s; delete' from t"), tous);
        ligne("doubled back-quotes", QStringLiteral("select 1 as `a``; delete from t` from t"),
              {SGBD::CodeSQLite, SGBD::CodeMySQL});
        // SQL Server doubles "]" inside brackets; MySQL has no brackets.
        ligne("doubled bracket", QStringLiteral("select [a]]; delete from t; --] from t"),
              {SGBD::CodeSQLServer});
        ligne("bracket then statement", QStringLiteral("select [a]]] ; delete from t"), aucun);
        ligne("brackets on MySQL", QStringLiteral("select 1 [; delete from t]"),
              {SGBD::CodeSQLite, SGBD::CodeSQLServer, SGBD::CodeAccess});
        // Comments as each server reads them.
        ligne("MySQL -- needs a blank", QStringLiteral("select 1--1; delete from t"),
              {SGBD::CodeSQLite, SGBD::CodeSQLServer});
        ligne("MySQL # comment", QStringLiteral("select 1 # '\n; delete from t"), aucun);
        ligne("hash is no comment elsewhere", QStringLiteral("select 1 #; delete from t"), {SGBD::CodeMySQL});
        ligne("unclosed quote", QStringLiteral("select 'a from t"), aucun);
        ligne("MySQL runs /*! */", QStringLiteral("select 1 /*! ; delete from t */"),
              {SGBD::CodeSQLite, SGBD::CodeSQLServer});
        ligne("MySQL runs /*!50000 */", QStringLiteral("select 1 /*!50000 into outfile '/tmp/x' */"),
              {SGBD::CodeSQLite, SGBD::CodeSQLServer});
        ligne("SQL Server nests comments", QStringLiteral("select 1 /* /* */ ; delete from t */"),
              {SGBD::CodeSQLServer});
        // SQL Server runs "select 1 delete from t" as two statements.
        ligne("statement without separator", QStringLiteral("select 1 delete from t"),
              {SGBD::CodeSQLite, SGBD::CodeMySQL, SGBD::CodeAccess});
        ligne("endless batch", QStringLiteral("select 1 while 1 = 1 select 2"),
              {SGBD::CodeSQLite, SGBD::CodeMySQL, SGBD::CodeAccess});
        ligne("case and fetch stay readable",
              QStringLiteral(
                  "select case when a = 1 then 'x' else 'y' end as c from t order by a offset 0 rows "
                  "fetch next 5 rows only"),
              tous);
        ligne("exec without separator", QStringLiteral("select 1 exec xp_cmdshell 'x'"),
              {SGBD::CodeSQLite, SGBD::CodeMySQL, SGBD::CodeAccess});
        // A server ends a number where its digits, point and exponent end: a word glued after one
        // is read as a keyword.
        ligne("into glued to a decimal", QStringLiteral("select 1.0into outfile 'x.txt'"), aucun);
        ligne("into glued to an exponent", QStringLiteral("select 1e1into dumpfile 'x.txt'"), aucun);
        ligne("into glued to a signed exponent", QStringLiteral("select 1.5E-3into @v"), aucun);
        ligne("into glued to a point and exponent", QStringLiteral("select 1.e1into @v"), aucun);
        ligne("into glued to a leading point", QStringLiteral("select .5into @v"), aucun);
        ligne("into glued to an integer", QStringLiteral("select 1into @v"), aucun);
        ligne("into glued to a hexadecimal", QStringLiteral("select 0x1Finto @v"), aucun);
        ligne("into glued to a versioned comment's version",
              QStringLiteral("select 1 /*!50000into outfile 'x.txt'*/"),
              {SGBD::CodeSQLite, SGBD::CodeSQLServer});
        ligne("into glued to MariaDB's versioned comment",
              QStringLiteral("select 1 /*M!100000into outfile 'x.txt'*/"),
              {SGBD::CodeSQLite, SGBD::CodeSQLServer});
        ligne("delete glued to a decimal", QStringLiteral("select 1 from t where 1=1.0delete from t"),
              {SGBD::CodeSQLite, SGBD::CodeMySQL, SGBD::CodeAccess});
        ligne("exec glued to an exponent's e", QStringLiteral("select 1exec xp_cmdshell 'x'"),
              {SGBD::CodeSQLite, SGBD::CodeMySQL, SGBD::CodeAccess});
        ligne("into glued to a decimal on SQL Server", QStringLiteral("select 1.0into x from t"), aucun);
        ligne("for update glued", QStringLiteral("select a from t limit 1for update"), aucun);
        // Numbers as reports write them stay readable.
        ligne("decimals and exponents",
              QStringLiteral("select 1.5 as a, .5 as b, 2. as c, 1e3 as d, 1.5E-3 as e, 2e+2 as f from t "
                             "where a > 0.25 and a < 1e10"),
              tous);
        ligne("hexadecimal and names with digits",
              QStringLiteral("select 0x1F as x, t2.a1 as b2, a.e1 from t2, t a where a.id1 = 3"), tous);
        ligne("versioned comment without a keyword", QStringLiteral("select 1 /*!50000 + 1 */"), tous);
    }

    void refusLecture()
    {
        QFETCH(QString, sql);
        QFETCH(QList<int>, acceptants);
        for (const int genre : Genres)
            QVERIFY2(RequetesRapport::RefusLecture(sql, genre).isEmpty() == acceptants.contains(genre),
                     qPrintable(NomGenre(genre) + QStringLiteral(": ") +
                                RequetesRapport::RefusLecture(sql, genre)));
    }

    // On the real database: a read gives its rows; every hostile statement is refused before it
    // runs, and the table is as it was.
    void lectureSurLaBase()
    {
        RequetesRapport requetes(m_base->sgbd());
        QVariantMap lue;
        QCOMPARE(requetes.Lire(QStringLiteral("select a, 'x\\' as b from t"),
                               [&](const QVariantMap& l) { lue = l; }),
                 1);
        QCOMPARE(lue.value(QStringLiteral("b")).toString(), QStringLiteral("x\\"));
        for (const QString& sql : {QStringLiteral("select '\\'; delete from t; --'"),
                                   QStringLiteral("select 1 as `\\` into t2 from t -- `"),
                                   QStringLiteral("select 1 delete from t")}) {
            try {
                requetes.Lire(sql, [](const QVariantMap&) {});
            } catch (const ErreurBaseDeDonnees&) {
            }
        }
        QCOMPARE(m_base->Lire(QStringLiteral("select count(*) from t")).toInt(), 1);
    }

    // A query that never ends is stopped with the report, which names its template.
    void requeteSansFin()
    {
        RequetesRapport requetes(m_base->sgbd());
        const QString echec = EchecSurDuree(
            requetes, m_base->Chemin(QStringLiteral("en_Endless.fr3")),
            "<report><dataset name=\"d\">\"select count(*) as n from (with recursive c(x) as (select 1 union "
            "all "
            "select x + 1 from c) select x from c)\"</dataset><body>{{ d[0].n }}</body></report>",
            500, 10000);
        QVERIFY2(echec.isEmpty(), qPrintable(echec));
        // The connection reads again.
        QCOMPARE(requetes.Lire(QStringLiteral("select a from t"), [](const QVariantMap&) {}), 1);
    }

    // Through ODBC, as SQL Server is reached (here the SQLite ODBC driver stands in for the
    // server): the statement takes its time limit, the watchdog cancels a query that never ends,
    // and the connection reads again.
    void requeteSansFinOdbc()
    {
        const QString nom = QStringLiteral("odbc-sqlite");
        {
            QSqlDatabase connexion = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), nom);
            connexion.setDatabaseName(QStringLiteral("DRIVER={SQLite3};DATABASE=%1;")
                                          .arg(m_base->Chemin(QStringLiteral("odbc.db"))));
            QVERIFY2(connexion.open(),
                     qPrintable(connexion.lastError().text() +
                                QStringLiteral(" (scripts/install-deps installs libsqliteodbc)")));
            QSqlQuery q(connexion);
            QVERIFY(q.exec(QStringLiteral("create table t (x integer)")));
            QVERIFY(q.exec(
                QStringLiteral("insert into t values (1), (2), (3), (4), (5), (6), (7), (8), (9), (10)")));
        }
        const auto fermer = qScopeGuard([&] { QSqlDatabase::removeDatabase(nom); });
        {
            const SGBDSQLServer sgbd(nullptr, QSqlDatabase::database(nom, false), false);
            RequetesRapport requetes(sgbd);
            const QString echec =
                EchecSurDuree(requetes, m_base->Chemin(QStringLiteral("en_EndlessOdbc.fr3")),
                              "<report><dataset name=\"d\">\"select count(*) as n from t a, t b, t c, t d, t "
                              "e, t f, t g, t h, "
                              "t i, t j\"</dataset><body>{{ d[0].n }}</body></report>",
                              500, 5000);
            QVERIFY2(echec.isEmpty(), qPrintable(echec));
            QVariantMap lue;
            QCOMPARE(requetes.Lire(QStringLiteral("select count(*) as n from t a, t b"),
                                   [&](const QVariantMap& l) { lue = l; }),
                     1);
            QCOMPARE(lue.value(QStringLiteral("n")).toInt(), 100);
            // The SQL Server check still holds on this connection.
            QVERIFY_THROWS_EXCEPTION(
                ErreurBaseDeDonnees,
                requetes.Lire(QStringLiteral("select 1 delete from t"), [](const QVariantMap&) {}));
        }
    }

    // Rows past the bound are not read into the report.
    void tropDeLignes()
    {
        const QString chemin = m_base->Chemin(QStringLiteral("en_Rows.fr3"));
        QFile fichier(chemin);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        fichier.write("<report><dataset name=\"d\">\"select x from (with recursive c(x) as "
                      "(select 1 union all select x + 1 from c) select x from c)\"</dataset>"
                      "<body>{{ d.length }}</body></report>");
        fichier.close();
        RequetesRapport requetes(m_base->sgbd());
        MoteurRapport moteur;
        MoteurRapport::Limites limites;
        limites.elements = 1000;
        moteur.DefinirLimites(limites);
        moteur.DefinirRequetes(&requetes);
        QVERIFY(moteur.ChargerDepuisFichier(chemin));
        QVERIFY(!moteur.Preparer());
        QVERIFY2(moteur.Erreur().contains(QStringLiteral("gives more than 1000 rows")),
                 qPrintable(moteur.Erreur()));
    }
};

QTEST_MAIN(tst_RequetesRapport)
#include "tst_RequetesRapport.moc"
