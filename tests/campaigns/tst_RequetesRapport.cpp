#include "campaigns/LecteurRapportSQLite.h"
#include "campaigns/MoteurRapport.h"
#include "campaigns/RequetesRapport.h"
#include "core/PassageEntreFils.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/SGBDSQLServer.h"
#include "support/AttenteSurSignaux.h"
#include "support/BaseDeTest.h"
#include "support/DureeHorsFileAttente.h"
#include "support/PremieresValeurs.h"
#include "support/PreparationMesuree.h"
#include "support/ProcessusEnfants.h"
#include "support/RapportSansFin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTextDocument>
#include <QThread>

#include <sqlite3.h>

#include <cerrno>
#include <memory>
#include <optional>

#include <signal.h>
#include <unistd.h>

namespace {

// "select <expression> as c1, ..., <expression> as c<n>"
QString Colonnes(const QString& expression, int n, const QString& suite = {})
{
    QStringList colonnes;
    for (int i = 1; i <= n; ++i)
        colonnes << QStringLiteral("%1 as c%2").arg(expression).arg(i);
    return QStringLiteral("select ") + colonnes.join(QStringLiteral(", ")) + suite;
}

QByteArray GabaritJeu(const QString& sql, const char* corps)
{
    return "<report><dataset name=\"d\">\"" + sql.toUtf8() + "\"</dataset><body>" + corps +
           "</body></report>";
}

// What this process and the children it reaped wrote through write(2) and its kind ("wchar" of
// /proc/self/io), in bytes; -1 when unknown.
qint64 OctetsEcritsAvecEnfants()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& ligne : io.readAll().split('\n'))
        if (ligne.startsWith("wchar:"))
            return ligne.mid(6).trimmed().toLongLong();
    return -1;
}

// Why this process's children are not only the reader `requetes` keeps ahead, alive, other than
// `lu` (the one that read); empty when they are.
QString SeulLeLecteurEnReserve(RequetesRapport& requetes, pid_t lu)
{
    const pid_t reserve = requetes.Lecteurs().LecteurEnReserve();
    const QStringList enfants = ProcessusEnfants();
    if (reserve <= 0 || reserve == lu)
        return QStringLiteral("reader kept ahead: %1, the one that read: %2").arg(reserve).arg(lu);
    if (enfants.size() != 1 || !enfants.at(0).startsWith(QString::number(reserve) + u' '))
        return QStringLiteral("children: %1, reader kept ahead: %2").arg(enfants.join(u' ')).arg(reserve);
    QFile stat(QStringLiteral("/proc/%1/stat").arg(reserve));
    if (!stat.open(QIODevice::ReadOnly))
        return QStringLiteral("no /proc/%1/stat").arg(reserve);
    const QByteArray texte = stat.readAll();
    if (texte.mid(texte.lastIndexOf(')') + 2, 1) == "Z")
        return QStringLiteral("the reader kept ahead is a zombie");
    return {};
}

// The processor time a process has used, in ms; -1 when unknown.
qint64 ProcesseurMs(const QString& pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray texte = stat.readAll();
    // After "pid (name) ": state is field 3, utime and stime fields 14 and 15.
    const QList<QByteArray> champs = texte.mid(texte.lastIndexOf(')') + 2).split(' ');
    if (champs.size() < 13)
        return -1;
    return (champs.at(11).toLongLong() + champs.at(12).toLongLong()) * 1000 / sysconf(_SC_CLK_TCK);
}

// Whether a child of this process holds `fichier` open and has run `processeurMs` on a core.
bool EnfantOuvre(const QString& fichier, qint64 processeurMs = 0)
{
    const QString voulu = QFileInfo(fichier).canonicalFilePath();
    for (const QString& enfant : ProcessusEnfants()) {
        const QString pid = enfant.section(u' ', 0, 0);
        const QDir fd(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QString& nom : fd.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            if (QFileInfo(fd.filePath(nom)).symLinkTarget() == voulu && ProcesseurMs(pid) >= processeurMs)
                return true;
    }
    return false;
}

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
        // MySQL reads "--" as a comment only before an ASCII blank or control character: from 0x80
        // its bytes are a name's (here the column the subquery names), so what follows runs.
        for (const char16_t blanc : {u'\u00A0', u'\u0085', u'\u2028', u'\u3000'})
            QTest::addRow("-- before U+%04X", unsigned(blanc))
                << QStringLiteral("select 1 from (select 2 as `%1`) q where 1 --%1 into outfile '/tmp/x'")
                       .arg(QChar(blanc))
                << QList<int>{SGBD::CodeSQLite, SGBD::CodeSQLServer};
        for (const char* blanc : {" ", "\t", "\x01", "\x7F"})
            QTest::addRow("-- before 0x%02X", unsigned(*blanc))
                << QStringLiteral("select 1 as a --%1into outfile '/tmp/x'").arg(QLatin1String(blanc))
                << sansAccess;
        ligne("blank outside ASCII after ;", QStringLiteral("select 1;\u00A0"), aucun);
        // A versioned comment a server skips ends at its first "*/", quotes or not; servers differ
        // on which they skip, so those are refused. One every server runs is read as code.
        for (const char* citation : {"'", "\"", "`", "#"}) {
            const QString forme = QStringLiteral("select 1 /*!999999 %1 */ into outfile '/tmp/x' -- %1 */")
                                      .arg(QLatin1String(citation));
            // Without comments, a quote hides the INTO.
            const bool cacheSansCommentaire = citation[0] == '\'' || citation[0] == '"';
            QTest::addRow("newer versioned comment, %s", citation)
                << forme << (cacheSansCommentaire ? QList<int>{SGBD::CodeAccess} : aucun);
        }
        ligne("MariaDB's versioned comment",
              QStringLiteral("select 1 /*M!999999 ' */ into outfile '/tmp/x' -- ' */"), {SGBD::CodeAccess});
        ligne("MySQL 5.7 version MariaDB skips",
              QStringLiteral("select 1 /*!50700 ' */ into outfile '/tmp/x' -- ' */"), {SGBD::CodeAccess});
        ligne("six-digit version", QStringLiteral("select 1 /*!401010 ' */ into outfile '/tmp/x' -- ' */"),
              {SGBD::CodeAccess});
        ligne("MariaDB's versioned comment without a keyword", QStringLiteral("select 1 /*M!100000 + 1 */"),
              {SGBD::CodeSQLite, SGBD::CodeSQLServer, SGBD::CodeAccess});
        ligne("versioned comment older than any server", QStringLiteral("select 1 /*!40101 + 1 */ as a"),
              tous);
        ligne("executable comment without a version", QStringLiteral("select 1 /*! + 1 */ as a"), tous);
        // MySQL's LOAD_FILE reads a file of the server's host, also when its name is back-quoted.
        const QList<int> saufMySQL{SGBD::CodeSQLite, SGBD::CodeSQLServer, SGBD::CodeAccess};
        ligne("load_file", QStringLiteral("select load_file('/etc/hostname') as v"), saufMySQL);
        ligne("load_file back-quoted", QStringLiteral("select `LOAD_FILE` ('/etc/hostname') as v"),
              saufMySQL);
        ligne("load_file in a literal", QStringLiteral("select 'load_file' as v, \"x\" as `load_files`"),
              tous);
        ligne("older versioned comment holding INTO",
              QStringLiteral("select 1 /*!40101 into outfile '/tmp/x' */"),
              {SGBD::CodeSQLite, SGBD::CodeSQLServer});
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

    void lecturesSQLite_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("attendu"); // the first value read
        QTest::newRow("comments") << QStringLiteral("/* c */ select a -- c\n from t") << QStringLiteral("1");
        QTest::newRow("union") << QStringLiteral("select a from t union all select 2 order by 1 desc")
                               << QStringLiteral("2");
        QTest::newRow("subquery") << QStringLiteral("select (select max(a) from t) + 1 as b")
                                  << QStringLiteral("2");
        QTest::newRow("recursive") << QStringLiteral(
                                          "select sum(x) from (with recursive c(x) as (select 1 union "
                                          "all select x + 1 from c where x < 5) select x from c)")
                                   << QStringLiteral("15");
        QTest::newRow("window") << QStringLiteral("select row_number() over (order by a) from t")
                                << QStringLiteral("1");
        QTest::newRow("JSON") << QStringLiteral("select '{\"a\": 4}' ->> '$.a'") << QStringLiteral("4");
        QTest::newRow("dates") << QStringLiteral("select strftime('%Y', '2024-05-06')")
                               << QStringLiteral("2024");
        QTest::newRow("64 columns") << Colonnes(QStringLiteral("7"), RequetesRapport::ColonnesMax)
                                    << QStringLiteral("7");
    }
    // What reports read runs on the report connection, under its authorizer.
    void lecturesSQLite()
    {
        QFETCH(QString, sql);
        QFETCH(QString, attendu);
        const QStringList lues = PremieresValeurs(m_base->sgbd(), sql);
        QVERIFY(!lues.isEmpty());
        QCOMPARE(lues.first(), attendu);
    }

    void refusSQLite_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("raison");
        const QString permis = QStringLiteral("only reads and SQLite's plain functions are allowed");
        QTest::newRow("fts3_tokenizer, two arguments")
            << QStringLiteral("select fts3_tokenizer('simple', x'0102030405060708')") << permis;
        QTest::newRow("fts3_tokenizer") << QStringLiteral("select hex(fts3_tokenizer('simple'))") << permis;
        QTest::newRow("load_extension") << QStringLiteral("select load_extension('/tmp/x.so')") << permis;
        QTest::newRow("65 columns") << Colonnes(QStringLiteral("1"), RequetesRapport::ColonnesMax + 1)
                                    << QStringLiteral("gives 65 columns; it may give 64 at most");
        QTest::newRow("value of 5 MB") << QStringLiteral("select length(randomblob(5000000))")
                                       << QStringLiteral("value of the report query is longer than 4 MB");
        QTest::newRow("row of 20 MB") << Colonnes(QStringLiteral("zeroblob(4000000)"), 5)
                                      << QStringLiteral("row of the report query holds more than 16 MB");
    }
    // Selects the check lets through that reach past the data, or past the bounds: SQLite refuses
    // them, and the connection reads again.
    void refusSQLite()
    {
        QFETCH(QString, sql);
        QFETCH(QString, raison);
        QVERIFY2(RequetesRapport::RefusLecture(sql, SGBD::CodeSQLite).isEmpty(),
                 "the check refuses it already");
        RequetesRapport requetes(m_base->sgbd());
        try {
            requetes.Lire(sql, [](const QVariantMap&) {});
            QFAIL("the statement was read");
        } catch (const ErreurBaseDeDonnees& e) {
            QVERIFY2(e.Message().contains(raison), qPrintable(e.Message()));
        }
        QCOMPARE(requetes.Lire(QStringLiteral("select a from t"), [](const QVariantMap&) {}), 1);
    }

    // SQLite judges the statement it prepared, whatever the check said: one that writes, or gives no
    // rows, is refused before it runs.
    void jugeSQLite()
    {
        sqlite3* base = nullptr;
        const QByteArray chemin = m_base->Chemin(QStringLiteral("juge.db")).toUtf8();
        QCOMPARE(sqlite3_open(chemin.constData(), &base), SQLITE_OK);
        const auto fermer = qScopeGuard([&] { sqlite3_close(base); });
        QCOMPARE(sqlite3_exec(base, "create table t (a integer); insert into t values (1)", nullptr, nullptr,
                              nullptr),
                 SQLITE_OK);
        const auto lire = [&](const char* sql) {
            return LecteurRapportSQLite::Lire(base, QString::fromLatin1(sql), RequetesRapport::ColonnesMax,
                                              RequetesRapport::OctetsMaxLigne, [](const QVariantMap&) {});
        };
        for (const char* sql : {"delete from t", "insert into t values (2)", "create table u (a)",
                                "with x as (select 1) update t set a = 3", "select 1; delete from t", " "})
            QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, lire(sql));
        QVariantMap lue;
        QCOMPARE(LecteurRapportSQLite::Lire(base, QStringLiteral("select count(*) as n, max(a) as a from t"),
                                            RequetesRapport::ColonnesMax, RequetesRapport::OctetsMaxLigne,
                                            [&](const QVariantMap& l) { lue = l; }),
                 1);
        QCOMPARE(lue.value(QStringLiteral("n")).toInt(), 1);
        QCOMPARE(lue.value(QStringLiteral("a")).toInt(), 1);
    }

    void bornesDUneLigne_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("raison");
        const QString valeur = QStringLiteral("value of the report query is longer than 4 MB");
        const QString ligne = QStringLiteral("row of the report query holds more than 16 MB");
        QTest::newRow("one value of 400 MB") << QStringLiteral("select randomblob(4e8) as b") << valeur;
        QTest::newRow("six values of 300 MB") << Colonnes(QStringLiteral("randomblob(3e8)"), 6) << valeur;
        QTest::newRow("64 values of 4 MB") << Colonnes(QStringLiteral("randomblob(4000000)"), 64) << ligne;
        // The same 2 MB value copied into each column.
        QTest::newRow("64 copies of a value built row by row")
            << Colonnes(
                   QStringLiteral("s"), 64,
                   QStringLiteral(" from (with recursive c(s, n) as (select 'x', 0 union all select s || s, "
                                  "n + 1 from c where 21 > n) select s from c where n = 21)"))
            << ligne;
    }
    // One row is bounded before it is read: the report stops at once with the template's error, the
    // program's peak stays far from what the row would take, and the next report is shown.
    void bornesDUneLigne()
    {
        QFETCH(QString, sql);
        QFETCH(QString, raison);
        const QString chemin = m_base->Chemin(QStringLiteral("en_Row.fr3"));
        PreparationMesuree mesure;
        MesurerPreparation(m_base->sgbd(), chemin, GabaritJeu(sql, "{{ d.length }}"), mesure,
                           SansBorneDeTemps());
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(mesure.erreur.contains(raison) && mesure.erreur.contains(u'"' + chemin + u'"'),
                 qPrintable(mesure.erreur));
        QVERIFY2(mesure.processeurMs < 11000, qPrintable(QString::number(mesure.processeurMs)));
        QVERIFY2(mesure.croissance < 512 * 1024 * 1024, qPrintable(QString::number(mesure.croissance)));
        qInfo("%s: %lld ms (processor %lld ms), peak growth %lld MB", QTest::currentDataTag(), mesure.dureeMs,
              mesure.processeurMs, mesure.croissance / (1024 * 1024));
        MesurerPreparation(m_base->sgbd(), m_base->Chemin(QStringLiteral("en_Next.fr3")),
                           GabaritJeu(QStringLiteral("select a from t"), "{{ d[0].a }}"), mesure);
        QVERIFY2(mesure.erreur.isEmpty(), qPrintable(mesure.erreur));
        QCOMPARE(mesure.texte, QStringLiteral("1"));
    }

    // A sort past SQLite's memory writes temporary files: they are bounded together, as its memory
    // is, and the query is refused with a plain message once they would pass the bound, instead of
    // filling the disk until the report's time limit.
    void stockageTemporaireBorne()
    {
        RequetesRapport requetes(m_base->sgbd());
        const qint64 avant = OctetsEcritsAvecEnfants();
        QVERIFY(avant >= 0);
        // 20,000 rows of 1 MB sorted: 20 GB of temporary files without a bound.
        const QString sql = QStringLiteral(
            "select b from (with recursive c(x) as (select 1 union all select x + 1 from c where x < 20000) "
            "select randomblob(1000000) as b from c) order by b");
        try {
            requetes.Lire(sql, [](const QVariantMap&) {});
            QFAIL("the query was read");
        } catch (const ErreurBaseDeDonnees& e) {
            QVERIFY2(
                e.Message() ==
                    QStringLiteral("The report query needs more temporary storage than the %1 MB allowed.")
                        .arg(RequetesRapport::OctetsMaxTemporairesSQLite / (1024 * 1024)),
                qPrintable(e.Message()));
        }
        // The reading process has been reaped: its writes count in this process's.
        const qint64 ecrits = OctetsEcritsAvecEnfants() - avant;
        QVERIFY2(ecrits <= RequetesRapport::OctetsMaxTemporairesSQLite + 16 * 1024 * 1024,
                 qPrintable(QString::number(ecrits)));
        qInfo("written before the refusal: %lld MB", ecrits / (1024 * 1024));
        QCOMPARE(requetes.Lire(QStringLiteral("select a from t"), [](const QVariantMap&) {}), 1);
    }

    void ligneAuxLongsNoms_data()
    {
        QTest::addColumn<int>("colonnes");
        QTest::addColumn<QString>("raison"); // empty: the row is read
        // Each column: a text of 3,999,000 bytes under a name of 700,000 characters.
        QTest::newRow("16 MB of values") << 4 << QString();
        QTest::newRow("20 MB of values")
            << 5 << QStringLiteral("A row of the report query holds more than 16 MB.");
    }
    // A row is measured by its values: the names of its columns, however long, come once, and a row
    // past the bound says so.
    void ligneAuxLongsNoms()
    {
        QFETCH(int, colonnes);
        QFETCH(QString, raison);
        QStringList expressions;
        for (int i = 0; i < colonnes; ++i)
            expressions << QStringLiteral("hex(zeroblob(1999500)) as %1%2").arg(QString(700000, u'n')).arg(i);
        const QString sql = QStringLiteral("select ") + expressions.join(QStringLiteral(", "));
        RequetesRapport requetes(m_base->sgbd());
        QVariantMap lue;
        try {
            QCOMPARE(requetes.Lire(sql, [&](const QVariantMap& l) { lue = l; }), 1);
            QVERIFY2(raison.isEmpty(), "the row was read");
        } catch (const ErreurBaseDeDonnees& e) {
            QCOMPARE(e.Message(), raison);
            return;
        }
        QCOMPARE(lue.size(), colonnes);
        for (int i = 0; i < colonnes; ++i)
            QCOMPARE(lue.value(QString(700000, u'n') + QString::number(i)).toString().size(), 3999000);
    }

    // The row handed on is made anew in the same map: a reader that keeps rows keeps each as it was.
    void lignesGardees()
    {
        RequetesRapport requetes(m_base->sgbd());
        QList<QVariantMap> lues;
        QStringList textes;
        QCOMPARE(requetes.Lire(QStringLiteral("select x as n, 'valeur ' || x as t, x * 0.5 as r, "
                                              "case when x % 2 = 0 then null else x'00ff' end as b, x as n "
                                              "from (with recursive c(x) as (select 1 union all select x + 1 "
                                              "from c where x < 3000) select x from c)"),
                               [&](const QVariantMap& l) {
                                   lues.append(l);
                                   textes.append(l.value(QStringLiteral("t")).toString());
                               }),
                 3000);
        for (int x = 1; x <= 3000; ++x) {
            const QVariantMap& l = lues.at(x - 1);
            QCOMPARE(l.size(), 4);
            QCOMPARE(l.value(QStringLiteral("n")).toLongLong(), x);
            QCOMPARE(l.value(QStringLiteral("t")).toString(), QStringLiteral("valeur %1").arg(x));
            QCOMPARE(textes.at(x - 1), QStringLiteral("valeur %1").arg(x));
            QCOMPARE(l.value(QStringLiteral("r")).toDouble(), x * 0.5);
            QCOMPARE(l.value(QStringLiteral("b")),
                     x % 2 == 0 ? QVariant() : QVariant(QByteArray("\x00\xff", 2)));
        }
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

    void appelLong_data()
    {
        QTest::addColumn<QString>("sql");
        // Each runs for minutes as one call of a function, where SQLite looks at no interruption.
        QTest::newRow("instr") << QStringLiteral(
            "select instr(hex(zeroblob(2000000)), hex(zeroblob(1000000)) || '1') as v");
        QTest::newRow("replace") << QStringLiteral(
            "select replace(hex(zeroblob(2000000)), hex(zeroblob(1000000)) || '1', '') as v");
        QTest::newRow("like") << QStringLiteral(
            "select hex(zeroblob(2000000)) like '%' || hex(zeroblob(20000)) || '1' as v");
        QTest::newRow("printf") << QStringLiteral("select length(printf('%.*c', 2147483647, 'x')) as v");
    }
    // A query whose single call runs long is stopped at the time limit, and the process that read
    // it is gone; the next query reads.
    void appelLong()
    {
        QFETCH(QString, sql);
        RequetesRapport requetes(m_base->sgbd());
        const pid_t lecteur = requetes.Lecteurs().LecteurEnReserve();
        const QString echec = EchecSurDuree(requetes, m_base->Chemin(QStringLiteral("en_Call.fr3")),
                                            GabaritJeu(sql, "{{ d[0].v }}"), 1000, 3000);
        QVERIFY2(echec.isEmpty(), qPrintable(echec));
        const QString reste = SeulLeLecteurEnReserve(requetes, lecteur);
        QVERIFY2(reste.isEmpty(), qPrintable(reste));
        // Reaped: no longer a process at all.
        QVERIFY(::kill(lecteur, 0) != 0 && errno == ESRCH);
        QCOMPARE(requetes.Lire(QStringLiteral("select a from t"), [](const QVariantMap&) {}), 1);
    }

    // Cancelled while such a call runs, the report answers at once, its thread has ended and the
    // process that read the query is gone.
    void annulationDUnAppelLong()
    {
        const QString chemin = m_base->Chemin(QStringLiteral("en_Cancel.fr3"));
        const QByteArray gabarit = GabaritJeu(
            QStringLiteral("select instr(hex(zeroblob(2000000)), hex(zeroblob(1000000)) || '1') as v"),
            "{{ d[0].v }}");
        QFile fichier(chemin);
        QVERIFY(fichier.open(QIODevice::WriteOnly) && fichier.write(gabarit) == gabarit.size());
        fichier.close();
        // A reader an earlier case killed holds the file until the kernel has torn it down, which a
        // busy machine delays: the open waited for below must be this report's.
        const QString base = m_base->Chemin(QStringLiteral("email.db"));
        QTRY_VERIFY_WITH_TIMEOUT(!EnfantOuvre(base), 60000);
        PreparationRapport::Demande demande;
        demande.chemin = chemin;
        demande.limites.dureeMs = 600000;
        PreparationRapport* preparation = PreparationRapport::Lancer(m_base->sgbd(), demande);
        auto erreur = std::make_shared<std::optional<QString>>();
        QObject::connect(preparation, &PreparationRapport::Terminee,
                         [erreur](std::shared_ptr<QTextDocument>, const QPageLayout&, const QString& texte) {
                             *erreur = texte;
                         });
        // The reader kept ahead waits before its demand; it opens the database once it has it. The
        // report may read other rows first, each through a reader of its own: the long call is under
        // way once a reader holding the database has run a while on a core.
        QTRY_VERIFY_WITH_TIMEOUT(EnfantOuvre(base, 300), 60000);
        const DureeHorsFileAttente duree;
        AttenteSurSignaux terminee([erreur] { return erreur->has_value(); });
        terminee.Sur(preparation, &PreparationRapport::Terminee);
        preparation->Arreter();
        QVERIFY(terminee.Attendre(5000));
        QVERIFY2(duree.Ms() < 2000, qPrintable(QString::number(duree.Ms())));
        QVERIFY2(erreur->value().contains(QStringLiteral("It was stopped.")), qPrintable(erreur->value()));
        QVERIFY2(ProcessusEnfants().isEmpty(), qPrintable(ProcessusEnfants().join(u' ')));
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
            // The read leaves no transaction open (it ran in one rolled back): no writer waits.
            {
                QSqlDatabase ecrivain =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("odbc-ecrivain"));
                ecrivain.setDatabaseName(m_base->Chemin(QStringLiteral("odbc.db")));
                ecrivain.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
                QVERIFY(ecrivain.open());
                QSqlQuery ecriture(ecrivain);
                QVERIFY2(ecriture.exec(QStringLiteral("insert into t values (11)")),
                         qPrintable(ecriture.lastError().text()));
            }
            QSqlDatabase::removeDatabase(QStringLiteral("odbc-ecrivain"));
            // The SQL Server check still holds on this connection.
            QVERIFY_THROWS_EXCEPTION(
                ErreurBaseDeDonnees,
                requetes.Lire(QStringLiteral("select 1 delete from t"), [](const QVariantMap&) {}));
        }
    }

    // A query is answered by the reader started ahead of it, and the next reader is started once
    // the query is done; a stopped query's reader is killed and reaped, and a new one waits.
    void lecteurEnReserve_data()
    {
        QTest::addColumn<bool>("arret");
        QTest::newRow("read to its end") << false;
        QTest::newRow("stopped") << true;
    }
    void lecteurEnReserve()
    {
        QFETCH(bool, arret);
        RequetesRapport requetes(m_base->sgbd());
        const pid_t avant = requetes.Lecteurs().LecteurEnReserve();
        QVERIFY(avant > 0);
        QVERIFY2(ProcessusEnfants() == QStringList{QStringLiteral("%1 (lecteurRapport)").arg(avant)},
                 qPrintable(ProcessusEnfants().join(u' ')));
        if (arret) {
            int lignes = 0;
            QVERIFY_THROWS_EXCEPTION(
                ErreurBaseDeDonnees,
                requetes.Lire(QStringLiteral("select x from (with recursive c(x) as (select 1 union all "
                                             "select x + 1 from c) select x from c)"),
                              [&](const QVariantMap&) {
                                  if (++lignes == 10)
                                      requetes.Interrompre();
                              }));
            QCOMPARE(lignes >= 10, true);
        } else {
            QCOMPARE(requetes.Lire(QStringLiteral("select a from t"), [](const QVariantMap&) {}), 1);
            QCOMPARE(requetes.Lecteurs().DernierLecteur(), avant);
        }
        const QString reste = SeulLeLecteurEnReserve(requetes, avant);
        QVERIFY2(reste.isEmpty(), qPrintable(reste));
        // Killed and reaped: no longer a process at all.
        QVERIFY(::kill(avant, 0) != 0 && errno == ESRCH);
        // The next query is answered by the new one.
        const pid_t suivant = requetes.Lecteurs().LecteurEnReserve();
        QCOMPARE(requetes.Lire(QStringLiteral("select a from t"), [](const QVariantMap&) {}), 1);
        QCOMPARE(requetes.Lecteurs().DernierLecteur(), suivant);
    }

    // The readers kept ahead outlive the thread that asked for them: a query from a thread that
    // then ends leaves a reader waiting, which answers the next query.
    void lecteurApresUnAutreFil()
    {
        RequetesRapport requetes(m_base->sgbd());
        const pid_t premier = requetes.Lecteurs().LecteurEnReserve();
        QVERIFY(premier > 0);
        int lignes = -1;
        std::unique_ptr<QThread> fil(QThread::create(
            [&] { lignes = requetes.Lire(QStringLiteral("select a from t"), [](const QVariantMap&) {}); }));
        PassageEntreFils::SuivreFin(*fil);
        fil->start();
        QVERIFY(PassageEntreFils::Attendre(*fil, QDeadlineTimer(30000)));
        QCOMPARE(lignes, 1);
        QCOMPARE(requetes.Lecteurs().DernierLecteur(), premier);
        const QString reste = SeulLeLecteurEnReserve(requetes, premier);
        QVERIFY2(reste.isEmpty(), qPrintable(reste));
        const pid_t suivant = requetes.Lecteurs().LecteurEnReserve();
        QCOMPARE(requetes.Lire(QStringLiteral("select a from t"), [](const QVariantMap&) {}), 1);
        QCOMPARE(requetes.Lecteurs().DernierLecteur(), suivant);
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
