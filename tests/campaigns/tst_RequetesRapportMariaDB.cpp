// ctest-labels: mariadb
#include "campaigns/MoteurRapport.h"
#include "campaigns/RequetesRapport.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBDMySQL.h"
#include "support/BaseDeTest.h"
#include "support/RapportSansFin.h"
#include "support/ServeurMariaDBPrive.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTextDocument>

namespace {

const QString Cache = QStringLiteral("select '\\'; delete from t; --' as v");

// What the hostile statements do on `sgbd`: the hidden delete never runs.
void VerifierLectures(SGBD& sgbd)
{
    sgbd.ExecuterRequete(QStringLiteral("create table t (a int)"));
    sgbd.ExecuterRequete(QStringLiteral("insert into t (a) values (1)"));
    RequetesRapport requetes(sgbd);
    QString valeur;
    QCOMPARE(
        requetes.Lire(Cache, [&](const QVariantMap& l) { valeur = l.value(QStringLiteral("v")).toString(); }),
        1);
    QCOMPARE(valeur, QStringLiteral("'; delete from t; --"));
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees,
                             requetes.Lire(QStringLiteral("select 1 as `\\` into outfile '/tmp/x' -- `"),
                                           [](const QVariantMap&) {}));
    QVERIFY_THROWS_EXCEPTION(
        ErreurBaseDeDonnees,
        requetes.Lire(QStringLiteral("select '\\\\'; delete from t; --'"), [](const QVariantMap&) {}));
    QCOMPARE(sgbd.CompterLignesRequete(QStringLiteral("select a from t")), 1);
}

} // namespace

class tst_RequetesRapportMariaDB : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void motsColles_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("decimal") << QStringLiteral("select 1.0into @v");
        QTest::newRow("exponent") << QStringLiteral("select 1e1into @v");
        QTest::newRow("point then exponent") << QStringLiteral("select 1.e1into @v");
        QTest::newRow("versioned comment") << QStringLiteral("select 1 /*!50000into @v*/");
        QTest::newRow("MariaDB versioned comment") << QStringLiteral("select 1 /*M!100000into @v*/");
    }
    // INTO glued to a number or to a versioned comment's version: the server reads it as INTO
    // (run directly, the statement sets @v), so the check refuses it; numbers as reports write them
    // are read.
    void motsColles()
    {
        QFETCH(QString, sql);
        BaseDeTest base(BaseDeTest::Genre::MariaDB);
        QVERIFY2(base.Erreur().isEmpty(), qPrintable(base.Erreur()));
        QSqlQuery direct(base.sgbd().Connexion());
        QVERIFY2(direct.exec(QStringLiteral("set @v = null")) && direct.exec(sql),
                 qPrintable(direct.lastError().text()));
        QVERIFY(direct.exec(QStringLiteral("select @v is not null")) && direct.next());
        QVERIFY2(direct.value(0).toBool(), "the server did not read INTO");
        RequetesRapport requetes(base.sgbd());
        QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, requetes.Lire(sql, [](const QVariantMap&) {}));
        QVariantMap lue;
        QCOMPARE(requetes.Lire(QStringLiteral("select 1.5 as a, .5 as b, 1e3 as c, 1.5E-3 as d, 0x41 as e"),
                               [&](const QVariantMap& l) { lue = l; }),
                 1);
        QCOMPARE(lue.value(QStringLiteral("c")).toDouble(), 1000.0);
        QCOMPARE(lue.value(QStringLiteral("d")).toDouble(), 0.0015);
    }

    // The server reads the statement as the check did.
    void lecturesSurLeServeur()
    {
        BaseDeTest base(BaseDeTest::Genre::MariaDB);
        QVERIFY2(base.Erreur().isEmpty(), qPrintable(base.Erreur()));
        VerifierLectures(base.sgbd());
    }

    // A query that would keep the server busy is stopped on the server shortly after the watchdog
    // stopped the report, which names its template.
    void requeteSansFin()
    {
        BaseDeTest base(BaseDeTest::Genre::MariaDB);
        QVERIFY2(base.Erreur().isEmpty(), qPrintable(base.Erreur()));
        RequetesRapport requetes(base.sgbd());
        const QString echec =
            EchecSurDuree(requetes, base.Chemin(QStringLiteral("en_Sleep.fr3")),
                          "<report><dataset name=\"d\">\"select sleep(60) as s\"</dataset><body>{{ d.length "
                          "}}</body></report>",
                          1000, 15000);
        QVERIFY2(echec.isEmpty(), qPrintable(echec));
        QCOMPARE(requetes.Lire(QStringLiteral("select 1 as v"), [](const QVariantMap&) {}), 1);
    }

    // A server whose SQL mode reads quotes otherwise (no backslash escapes, "..." as names) gets
    // the default back on the report's session, so the check still cuts where the server does.
    void modeSqlDuServeur()
    {
        ServeurMariaDBPrive serveur;
        const QString erreur = serveur.Demarrer();
        QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
        const QString adresse = serveur.Hote() + u':' + QString::number(serveur.Port());
        {
            SGBDMySQL administration;
            QVERIFY(administration.Connecter(adresse, QStringLiteral("mysql"), serveur.Utilisateur(),
                                             serveur.MotDePasse()));
            administration.ExecuterRequete(QStringLiteral("create database rapports"));
            administration.ExecuterRequete(QStringLiteral(
                "set global sql_mode = 'NO_BACKSLASH_ESCAPES,ANSI_QUOTES,STRICT_TRANS_TABLES'"));
        }
        SGBDMySQL sgbd;
        QVERIFY(
            sgbd.Connecter(adresse, QStringLiteral("rapports"), serveur.Utilisateur(), serveur.MotDePasse()));
        VerifierLectures(sgbd);
    }
};

QTEST_MAIN(tst_RequetesRapportMariaDB)
#include "tst_RequetesRapportMariaDB.moc"
