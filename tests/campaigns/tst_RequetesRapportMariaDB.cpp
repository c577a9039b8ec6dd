// ctest-labels: mariadb
#include "campaigns/LecteurRapportMySQL.h"
#include "campaigns/MoteurRapport.h"
#include "campaigns/RequetesRapport.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBDMySQL.h"
#include "support/AttenteSurSignaux.h"
#include "support/BaseDeTest.h"
#include "support/DureeHorsFileAttente.h"
#include "support/FuseauTemporaire.h"
#include "support/PremieresValeurs.h"
#include "support/PreparationMesuree.h"
#include "support/RapportSansFin.h"
#include "support/ServeurMariaDBPrive.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPageLayout>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimeZone>

#include <optional>

#include <time.h>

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

    std::unique_ptr<BaseDeTest> m_base;
    QTemporaryDir m_dossier; // the server runs on this host, as this user

private Q_SLOTS:
    void initTestCase()
    {
        m_base = std::make_unique<BaseDeTest>(BaseDeTest::Genre::MariaDB);
        QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
        QVERIFY(m_dossier.isValid());
    }

    void cleanupTestCase() { m_base.reset(); }

    void formesEcrivant_data()
    {
        QTest::addColumn<QString>("forme"); // %1: the file written
        // "--" before a blank outside ASCII: the server reads its bytes as a name (the column the
        // subquery names), not as the start of a comment.
        for (const char16_t blanc : {u'\u00A0', u'\u0085', u'\u2028', u'\u3000'})
            QTest::addRow("-- before U+%04X", unsigned(blanc))
                << QStringLiteral("select 1 from (select 2 as `%1`) q where 1 --%1 into outfile '%2'")
                       .arg(QChar(blanc), QStringLiteral("%1"));
        // A versioned comment newer than the server ends at its first "*/", quotes or not.
        for (const char* citation : {"'", "\"", "`"})
            QTest::addRow("newer versioned comment, %s", citation)
                << QStringLiteral("select 1 /*!999999 %1 */ into outfile '%2' -- %1 */")
                       .arg(QLatin1String(citation), QStringLiteral("%1"));
        QTest::newRow("newer versioned comment, #")
            << QStringLiteral("select 1 /*!999999 # */ into outfile '%1'");
        QTest::newRow("newer MariaDB versioned comment")
            << QStringLiteral("select 1 /*M!999999 ' */ into outfile '%1' -- ' */");
        QTest::newRow("MySQL 5.7 version")
            << QStringLiteral("select 1 /*!50700 ' */ into outfile '%1' -- ' */");
        // Forms glued to a number or a version, and behind a back-quote.
        QTest::newRow("glued to a decimal") << QStringLiteral("select 1.0into outfile '%1'");
        QTest::newRow("glued to an exponent") << QStringLiteral("select 1e1into dumpfile '%1'");
        QTest::newRow("glued to a point and exponent") << QStringLiteral("select 1.e1into outfile '%1'");
        QTest::newRow("glued to a leading point") << QStringLiteral("select .5into outfile '%1'");
        QTest::newRow("glued to a versioned comment")
            << QStringLiteral("select 1 /*!50000into outfile '%1'*/");
        QTest::newRow("glued to MariaDB's versioned comment")
            << QStringLiteral("select 1 /*M!100000into outfile '%1'*/");
        QTest::newRow("behind a back-quote") << QStringLiteral("select 1 as `\\` into outfile '%1' -- `");
    }
    // Each form writes a file on the server's host when run directly; through the report path
    // (the check, then the server's prepare) it is refused and writes nothing; the server's
    // prepare alone refuses it as well.
    void formesEcrivant()
    {
        QFETCH(QString, forme);
        static int numero = 0;
        const QString fichier = m_dossier.filePath(QStringLiteral("sortie%1.txt").arg(++numero));
        const QString sql = forme.arg(fichier);
        QSqlQuery direct(m_base->sgbd().Connexion());
        QVERIFY2(direct.exec(sql), qPrintable(direct.lastError().text()));
        QVERIFY2(QFile::exists(fichier), "run directly, the statement writes nothing");
        QVERIFY(QFile::remove(fichier));
        RequetesRapport requetes(m_base->sgbd());
        QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, requetes.Lire(sql, [](const QVariantMap&) {}));
        QVERIFY(!QFile::exists(fichier));
        QSqlDatabase session = m_base->sgbd().Connexion();
        try {
            LecteurRapportMySQL::Lire(session, sql, RequetesRapport::ColonnesMax, [](const QVariantMap&) {});
            QFAIL("the server's prepare took it");
        } catch (const ErreurBaseDeDonnees& e) {
            QVERIFY2(e.Message().contains(QStringLiteral("gives no rows")), qPrintable(e.Message()));
        }
        QVERIFY(!QFile::exists(fichier));
        QCOMPARE(requetes.Lire(QStringLiteral("select 1 as v"), [](const QVariantMap&) {}), 1);
    }

    void lectureDUnFichier_data()
    {
        QTest::addColumn<QString>("forme"); // %1: the file read
        QTest::newRow("load_file") << QStringLiteral("select load_file('%1') as v");
        QTest::newRow("back-quoted") << QStringLiteral("select `LOAD_FILE` ('%1') as v");
        QTest::newRow("behind a comment") << QStringLiteral("select load_file/**/('%1') as v");
    }
    // Each form reads a file of the server's host when run directly (the test server's account may,
    // as many do); through the report path it is refused and nothing is read.
    void lectureDUnFichier()
    {
        QFETCH(QString, forme);
        const QString fichier = m_dossier.filePath(QStringLiteral("secret.txt"));
        QFile secret(fichier);
        QVERIFY(secret.open(QIODevice::WriteOnly) && secret.write("secret") == 6);
        secret.close();
        const QString sql = forme.arg(fichier);
        QSqlQuery direct(m_base->sgbd().Connexion());
        QVERIFY2(direct.exec(sql) && direct.next(), qPrintable(direct.lastError().text()));
        QCOMPARE(direct.value(0).toString(), QStringLiteral("secret"));
        RequetesRapport requetes(m_base->sgbd());
        QStringList lues;
        try {
            requetes.Lire(sql,
                          [&lues](const QVariantMap& l) { lues << l.value(QStringLiteral("v")).toString(); });
            QFAIL("the report read the file");
        } catch (const ErreurBaseDeDonnees& e) {
            QVERIFY2(e.Message().contains(QStringLiteral("LOAD_FILE")), qPrintable(e.Message()));
        }
        QVERIFY(lues.isEmpty());
    }

    // The server refuses a second statement when it prepares the text.
    void secondeInstruction()
    {
        QSqlDatabase session = m_base->sgbd().Connexion();
        QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees,
                                 LecteurRapportMySQL::Lire(session, QStringLiteral("select 1; select 2"),
                                                           RequetesRapport::ColonnesMax,
                                                           [](const QVariantMap&) {}));
    }

    void lecturesPermises_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("attendu"); // the first value read
        QTest::newRow("comments") << QStringLiteral("/* c */ select 1 -- c\n # c\n + 1 as v")
                                  << QStringLiteral("2");
        QTest::newRow("comment after a tab")
            << QStringLiteral("select 3 as v --\tinto outfile 'x'") << QStringLiteral("3");
        QTest::newRow("comment after DEL")
            << QStringLiteral("select 3 as v --\x7Finto outfile 'x'") << QStringLiteral("3");
        QTest::newRow("older versioned comment")
            << QStringLiteral("select 1 /*!40101 + 1 */ as v") << QStringLiteral("2");
        QTest::newRow("union") << QStringLiteral("select 1 as v union all select 5 order by v desc")
                               << QStringLiteral("5");
        QTest::newRow("subquery") << QStringLiteral(
                                         "select (select max(x) from (select 4 as x union select 6) s) as v")
                                  << QStringLiteral("6");
        QTest::newRow("text") << QStringLiteral("select concat('d', _utf8mb4'\u00e9j\u00e0') as v")
                              << QStringLiteral("d\u00e9j\u00e0");
    }
    void lecturesPermises()
    {
        QFETCH(QString, sql);
        QFETCH(QString, attendu);
        const QStringList lues = PremieresValeurs(m_base->sgbd(), sql);
        QVERIFY(!lues.isEmpty());
        QCOMPARE(lues.first(), attendu);
    }

    // The values come as Qt's driver gives them.
    void typesDesValeurs()
    {
        RequetesRapport requetes(m_base->sgbd());
        QVariantMap l;
        QCOMPARE(requetes.Lire(QStringLiteral("select 42 as i, 12345678901 as g, 2.5 as r, null as n, "
                                              "cast('2024-05-06' as date) as d, "
                                              "cast('2024-05-06 07:08:09' as datetime) as h, x'00ff' as b"),
                               [&](const QVariantMap& ligne) { l = ligne; }),
                 1);
        QCOMPARE(l.value(QStringLiteral("i")).toInt(), 42);
        QCOMPARE(l.value(QStringLiteral("g")).toLongLong(), 12345678901LL);
        QCOMPARE(l.value(QStringLiteral("r")).toDouble(), 2.5);
        QVERIFY(l.value(QStringLiteral("n")).isNull());
        QCOMPARE(l.value(QStringLiteral("d")).toDate(), QDate(2024, 5, 6));
        QCOMPARE(l.value(QStringLiteral("h")).toDateTime(), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        QCOMPARE(l.value(QStringLiteral("b")).toByteArray(), QByteArray("\x00\xff", 2));
    }

    // Twenty values of 15 MB in one row: the client library stops at the row's bound, the report
    // stops with the template's error, and the next report is shown on a new session.
    void ligneTropLongue()
    {
        QStringList colonnes;
        for (int i = 1; i <= 20; ++i)
            colonnes << QStringLiteral("repeat('x', 15000000) as c%1").arg(i);
        const QByteArray gabarit = "<report><dataset name=\"d\">\"select " + colonnes.join(u',').toUtf8() +
                                   "\"</dataset><body>{{ d.length }}</body></report>";
        const QString chemin = m_base->Chemin(QStringLiteral("en_Row.fr3"));
        PreparationMesuree mesure;
        MesurerPreparation(m_base->sgbd(), chemin, gabarit, mesure, SansBorneDeTemps());
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(mesure.erreur.contains(QStringLiteral("holds more than 16 MB")) &&
                     mesure.erreur.contains(u'"' + chemin + u'"'),
                 qPrintable(mesure.erreur));
        QVERIFY2(mesure.processeurMs < 11000, qPrintable(QString::number(mesure.processeurMs)));
        QVERIFY2(mesure.croissance < 512 * 1024 * 1024, qPrintable(QString::number(mesure.croissance)));
        qInfo("%lld ms (processor %lld ms), peak growth %lld MB", mesure.dureeMs, mesure.processeurMs,
              mesure.croissance / (1024 * 1024));
        MesurerPreparation(m_base->sgbd(), m_base->Chemin(QStringLiteral("en_Next.fr3")),
                           "<report><dataset name=\"d\">\"select 'ok' as v\"</dataset><body>{{ d[0].v "
                           "}}</body></report>",
                           mesure);
        QVERIFY2(mesure.erreur.isEmpty(), qPrintable(mesure.erreur));
        QCOMPARE(mesure.texte, QStringLiteral("ok"));
    }

    // The same report on a DATETIME column of each kind (the tracking's dates, written by the
    // program) shows the same text, to the second; in a zone with summer time as in UTC.
    void datesAuSecondSurLesDeuxGenres_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("UTC") << QByteArray("UTC");
        QTest::newRow("Europe/Paris") << QByteArray("Europe/Paris");
    }
    void datesAuSecondSurLesDeuxGenres()
    {
        QFETCH(QByteArray, zone);
        const QByteArray ancienne = qgetenv("TZ");
        const auto remettre = qScopeGuard([&] {
            ancienne.isNull() ? qunsetenv("TZ") : qputenv("TZ", ancienne);
            tzset();
        });
        qputenv("TZ", zone);
        tzset();
        BaseDeTest sqlite(BaseDeTest::Genre::SQLite);
        QVERIFY2(sqlite.Erreur().isEmpty(), qPrintable(sqlite.Erreur()));
        QStringList textes;
        for (BaseDeTest* base : {&sqlite, m_base.get()}) {
            SGBD& sgbd = base->sgbd();
            base->Executer(QStringLiteral("drop table if exists Dates"));
            base->Executer(QStringLiteral("create table Dates ([Quand] datetime)"));
            for (const QDateTime& quand : {QDateTime(QDate(2026, 12, 17), QTime(11, 38, 39)),
                                           QDateTime(QDate(2026, 7, 1), QTime(0, 0, 5))})
                base->Executer(QStringLiteral("insert into Dates ([Quand]) values (%1)")
                                   .arg(sgbd.FormaterDateHeureSQL(quand)));
            PreparationMesuree mesure;
            MesurerPreparation(
                sgbd, base->Chemin(QStringLiteral("en_Dates.fr3")),
                "<report><dataset name=\"d\">\"select Quand from Dates order by Quand\"</dataset>"
                "<body>{{ d[0].Quand }}|{{ d[1].Quand }}</body></report>",
                mesure);
            QVERIFY2(mesure.erreur.isEmpty(), qPrintable(mesure.erreur));
            textes << mesure.texte;
        }
        QCOMPARE(textes, QStringList(2, QStringLiteral("2026-07-01 00:00:05|2026-12-17 11:38:39")));
    }

    // DATETIME values read as the zone itself places them, value for value: around the changes
    // of offset (a skipped time stays invalid, a repeated one takes the zone's choice), past the
    // zone file's last change, before any, and the zero date.
    void datesCommeLaZone_data()
    {
        QTest::addColumn<bool>("tzDefini");
        QTest::addColumn<QByteArray>("tz");
        QTest::newRow("TZ unset") << false << QByteArray();
        QTest::newRow("UTC") << true << QByteArray("UTC");
        QTest::newRow("Europe/Paris") << true << QByteArray("Europe/Paris");
    }
    void datesCommeLaZone()
    {
        QFETCH(bool, tzDefini);
        QFETCH(QByteArray, tz);
        const FuseauTemporaire fuseau(tzDefini ? tz : QByteArray());
        QStringList textes{QStringLiteral("0000-00-00 00:00:00"), QStringLiteral("1850-06-01 12:00:00"),
                           QStringLiteral("1911-03-11 00:05:00")};
        for (const char* jour : {"2026-03-29", "2026-10-25", "2100-03-28", "2100-10-31"})
            for (const char* heure : {"00:59:59.999", "01:00:00", "01:59:59.999", "02:00:00", "02:30:00",
                                      "02:59:59.999", "03:00:00", "03:30:00"})
                textes << QStringLiteral("%1 %2").arg(QLatin1String(jour), QLatin1String(heure));
        m_base->Executer(QStringLiteral("drop table if exists DatesZone"));
        m_base->Executer(QStringLiteral("create table DatesZone (n int, quand datetime(3))"));
        for (int i = 0; i < textes.size(); ++i)
            m_base->Executer(
                QStringLiteral("insert into DatesZone values (%1, '%2')").arg(i).arg(textes.at(i)));

        const QTimeZone zone = QTimeZone::systemTimeZone();
        RequetesRapport requetes(m_base->sgbd());
        QStringList lues, attendues;
        QCOMPARE(requetes.Lire(QStringLiteral("select quand from DatesZone order by n"),
                               [&](const QVariantMap& l) {
                                   const QDateTime d = l.value(QStringLiteral("quand")).toDateTime();
                                   lues << (d.isValid() ? d.toString(Qt::ISODateWithMs) +
                                                              QStringLiteral(" %1").arg(d.toMSecsSinceEpoch())
                                                        : QStringLiteral("invalid"));
                               }),
                 int(textes.size()));
        for (const QString& texte : std::as_const(textes)) {
            const QDateTime t =
                QDateTime::fromString(texte.size() > 19 ? texte : texte + QStringLiteral(".000"),
                                      QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            const QDateTime d(t.date(), t.time(), zone);
            attendues << (d.isValid() ? d.toString(Qt::ISODateWithMs) +
                                            QStringLiteral(" %1").arg(d.toMSecsSinceEpoch())
                                      : QStringLiteral("invalid"));
        }
        QCOMPARE(lues, attendues);
        if (tz == "Europe/Paris") {
            // The fixture does hold a skipped time, a repeated one and each offset.
            QCOMPARE(lues.at(3 + 3), QStringLiteral("invalid"));
            QVERIFY(lues.at(3 + 8 + 4).startsWith(QStringLiteral("2026-10-25T02:30:00.000+01:00")));
            QVERIFY(lues.at(3 + 8 + 2).startsWith(QStringLiteral("2026-10-25T01:59:59.999+02:00")));
        }
    }

    // A row just under the bound is read whole.
    void ligneSousLaBorne()
    {
        RequetesRapport requetes(m_base->sgbd());
        qint64 taille = 0;
        QCOMPARE(requetes.Lire(
                     QStringLiteral("select repeat('x', 15000000) as v"),
                     [&](const QVariantMap& l) { taille = l.value(QStringLiteral("v")).toString().size(); }),
                 1);
        QCOMPARE(taille, 15000000);
    }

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

    void arretSurLeServeur_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("annuler"); // else the time limit stops it
        // Within which the server ends the statement once killed: it looks at a kill between rows,
        // and builds a row of 64 values of 16 MB in one go.
        QTest::addColumn<int>("finMs");
        QStringList colonnes;
        for (int i = 0; i < RequetesRapport::ColonnesMax; ++i)
            colonnes << QStringLiteral("repeat('x', 16000000) as c%1").arg(i);
        const QString enorme = QStringLiteral("select ") + colonnes.join(QStringLiteral(", "));
        const QString sommeil = QStringLiteral("select sleep(600) as s");
        QTest::newRow("sleep, time limit") << sommeil << false << 2000;
        QTest::newRow("sleep, cancel") << sommeil << true << 2000;
        QTest::newRow("huge row, time limit") << enorme << false << 180000;
        QTest::newRow("huge row, cancel") << enorme << true << 180000;
    }
    // Stopped by its time limit or by Cancel, the report answers at once, and its statement is
    // killed on the server: it leaves the server's process list.
    void arretSurLeServeur()
    {
        QFETCH(QString, sql);
        QFETCH(bool, annuler);
        QFETCH(int, finMs);
        const QString chemin = m_base->Chemin(QStringLiteral("en_Stop.fr3"));
        const QByteArray gabarit = "<report><dataset name=\"d\">\"" + sql.toUtf8() +
                                   "\"</dataset><body>{{ d.length }}</body></report>";
        QFile fichier(chemin);
        QVERIFY(fichier.open(QIODevice::WriteOnly) && fichier.write(gabarit) == gabarit.size());
        fichier.close();
        const auto enCours = [&] {
            QSqlQuery liste(m_base->sgbd().Connexion());
            liste.prepare(
                QStringLiteral("select count(*) from information_schema.PROCESSLIST where INFO = ?"));
            liste.addBindValue(sql);
            return liste.exec() && liste.next() ? liste.value(0).toInt() : -1;
        };
        // Nothing left of an earlier case.
        QTRY_COMPARE_WITH_TIMEOUT(enCours(), 0, finMs);
        PreparationRapport::Demande demande;
        demande.chemin = chemin;
        demande.limites.dureeMs = annuler ? 600000 : 1000;
        DureeHorsFileAttente duree;
        PreparationRapport* preparation = PreparationRapport::Lancer(m_base->sgbd(), demande);
        auto erreur = std::make_shared<std::optional<QString>>();
        QObject::connect(preparation, &PreparationRapport::Terminee,
                         [erreur](std::shared_ptr<QTextDocument>, const QPageLayout&, const QString& texte) {
                             *erreur = texte;
                         });
        AttenteSurSignaux terminee([erreur] { return erreur->has_value(); });
        terminee.Sur(preparation, &PreparationRapport::Terminee);
        if (annuler) {
            QTRY_COMPARE_WITH_TIMEOUT(enCours(), 1, 10000);
            duree.Redemarrer();
            preparation->Arreter();
        }
        QVERIFY(terminee.Attendre(10000));
        // From the start, the thread, its connections and the script module are made first.
        QVERIFY2(duree.Ms() < 6000, qPrintable(QString::number(duree.Ms())));
        const QString attendu =
            annuler ? QStringLiteral("It was stopped.") : QStringLiteral("ran longer than 1 s");
        QVERIFY2(erreur->value().contains(attendu), qPrintable(erreur->value()));
        QElapsedTimer chrono;
        chrono.start();
        QTRY_COMPARE_WITH_TIMEOUT(enCours(), 0, finMs);
        qInfo("%s: left the process list %lld ms after the report's answer", QTest::currentDataTag(),
              chrono.elapsed());
    }

    void erreurDuServeur_data()
    {
        QTest::addColumn<QString>("fonction"); // the body of f(x int) returns int
        QTest::addColumn<QString>("attendu");
        QTest::addColumn<int>("lignes"); // read before the error
        QTest::newRow("write refused on the read-only session")
            << QStringLiteral(
                   "modifies sql data begin if x = 3 then insert into journal (a) values (x); end if; "
                   "return x; end")
            << QStringLiteral("Cannot execute statement in a READ ONLY transaction") << 0;
        QTest::newRow("error raised on the third row")
            << QStringLiteral(
                   "begin if x = 3 then signal sqlstate '45000' set message_text = 'no third row'; "
                   "end if; return x; end")
            << QStringLiteral("no third row") << 2;
    }
    // An error the server raises for the query, before its rows or while they are read, is told as
    // the server tells it, not as a row too long or a connection lost.
    void erreurDuServeur()
    {
        QFETCH(QString, fonction);
        QFETCH(QString, attendu);
        QFETCH(int, lignes);
        BaseDeTest base(BaseDeTest::Genre::MariaDB);
        QVERIFY2(base.Erreur().isEmpty(), qPrintable(base.Erreur()));
        base.Executer(QStringLiteral("create table t (a int)"));
        base.Executer(QStringLiteral("insert into t (a) values (1), (2), (3), (4), (5)"));
        base.Executer(QStringLiteral("create table journal (a int)"));
        base.Executer(QStringLiteral("create function f(x int) returns int ") + fonction);
        RequetesRapport requetes(base.sgbd());
        int lues = 0;
        try {
            requetes.Lire(QStringLiteral("select f(a) as v from t order by a"),
                          [&](const QVariantMap&) { ++lues; });
            QFAIL("the rows were read");
        } catch (const ErreurBaseDeDonnees& e) {
            QVERIFY2(e.Message().contains(attendu) && !e.Message().contains(QStringLiteral("16 MB")) &&
                         !e.Message().contains(QStringLiteral("connection")),
                     qPrintable(e.Message()));
        }
        QCOMPARE(lues, lignes);
        QCOMPARE(base.Lire(QStringLiteral("select count(*) from journal")).toInt(), 0);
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
