// The text export of awkward values, on SQLite and MariaDB: the file's bytes for each column type
// and value, and on MariaDB the rows read from the server's bytes (by pages of their key) give
// the very bytes the driver's values give (the statement read whole through Qt).
// ctest-labels: mariadb

#include "database/SGBDMySQL.h"
#include "database/SGBDSQLite.h"
#include "recipients/ExportTable.h"
#include "recipients/LecteurTexteMySQL.h"
#include "support/BaseMariaDBTemporaire.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using Genre = LecteurTexteMySQL::Genre;

struct Cas
{
    const char* nom;
    bool sqlite;
    bool mariaDB;
    const char* type;
    QVariant valeur;
    QByteArray attendu;
};

// A whole file in UTF-8 after its byte order mark: the value's bytes so marked.
const QByteArray MarqueUtf8("\xEF\xBB\xBF");

QByteArray Utf8(const char* utf8)
{
    return MarqueUtf8 + utf8;
}

QVariant Nul()
{
    return QVariant(QMetaType::fromType<QString>());
}

QString Texte(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

class tst_LecteurTexteMySQL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void valeurs_data();
    void valeurs();
    void genres();
    void connexionPerdue();

private:
    SGBD& Base(bool mariaDB) { return mariaDB ? static_cast<SGBD&>(*m_mysql) : *m_sqlite; }
    // The file of `SELECT Cle, V FROM <table>`, read by pages of its key or as one statement.
    QByteArray Exporter(SGBD& sgbd, const QString& table, bool parPages, QString& erreur);

    QTemporaryDir m_dossier;
    std::unique_ptr<SGBDSQLite> m_sqlite;
    std::unique_ptr<BaseMariaDBTemporaire> m_base;
    std::unique_ptr<SGBDMySQL> m_mysql;
    int m_tables = 0;
};

void tst_LecteurTexteMySQL::initTestCase()
{
    m_sqlite = std::make_unique<SGBDSQLite>();
    QVERIFY(m_sqlite->Connecter({}, m_dossier.filePath(QStringLiteral("cas.db")), {}, {}));
    m_base = std::make_unique<BaseMariaDBTemporaire>(QStringLiteral("email_tst_texte"));
    QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
    m_mysql = m_base->Connecter();
    QVERIFY2(m_mysql, qPrintable(m_base->Erreur()));
}

void tst_LecteurTexteMySQL::cleanupTestCase()
{
    m_mysql.reset();
    m_base.reset();
    m_sqlite.reset();
}

QByteArray tst_LecteurTexteMySQL::Exporter(SGBD& sgbd, const QString& table, bool parPages, QString& erreur)
{
    const QString chemin = m_dossier.filePath(table + (parPages ? QStringLiteral("-pages") : QString()));
    ExportTable export_(QStringLiteral("SELECT Cle, V FROM %1").arg(table), 4, SGBD::CodeTexte, chemin,
                        QStringLiteral("Cle;V;"), sgbd, {}, false, QStringLiteral("tester"));
    if (parPages)
        export_.PaginerParCle(
            [table](const QVariant& derniere, int lignes) {
                return QStringLiteral("SELECT Cle, V FROM %1 %2 ORDER BY Cle LIMIT %3")
                    .arg(table, derniere.isNull()
                                    ? QString()
                                    : QStringLiteral("WHERE Cle > %1").arg(derniere.toLongLong()))
                    .arg(lignes);
            },
            0);
    bool refuse = false;
    export_.Preparer(refuse);
    while (export_.ExporterLigneSuivante()) {
    }
    export_.Terminer();
    erreur = export_.MessageErreur();
    QFile f(chemin + QStringLiteral(".csv"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no file)");
}

void tst_LecteurTexteMySQL::valeurs_data()
{
    QTest::addColumn<bool>("mariaDB");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("valeur");
    QTest::addColumn<QByteArray>("attendu");
    const QString texte = QStringLiteral("VARCHAR(60)");
    const Cas cas[] = {
        {"quotes", true, true, "VARCHAR(60)", Texte("a\"b\"\""), "\"a\"\"b\"\"\"\"\""},
        {"separators and line ends", true, true, "TEXT", Texte("x;y,z\r\nl2\nl3"), "\"x;y,z\r\nl2\nl3\""},
        {"code page's own", true, true, "VARCHAR(60)", Texte("Œuvre – l’été €5 ÿ"),
         "\"\x8Cuvre \x96 l\x92\xE9t\xE9 \x80"
         "5 \xFF\""},
        // A character the code page cannot hold: the file in UTF-8 after its byte order mark.
        {"outside the code page", true, true, "VARCHAR(60)", Texte("Ωmega 中"), Utf8("\"Ωmega 中\"")},
        {"outside the BMP", true, true, "VARCHAR(60)", Texte("a\U0001F600b"), Utf8("\"a\U0001F600b\"")},
        // A leading byte order mark: SQLite drops it when it stores the text, MySQL's driver when it
        // reads it.
        {"byte order mark first", true, true, "VARCHAR(60)", Texte("\uFEFFa\uFEFF"), Utf8("\"a\uFEFF\"")},
        {"C1 controls", true, true, "VARCHAR(60)", Texte("\u0080\u0081"), Utf8("\"\u0080\u0081\"")},
        {"undefined byte of the code page alone", true, true, "VARCHAR(60)", Texte("\u0081"), "\"\x81\""},
        {"empty text", true, true, "VARCHAR(60)", QString(QLatin1String("")), "\"\""},
        {"NULL text", true, true, "VARCHAR(60)", Nul(), "\"\""},
        {"backslash", true, true, "VARCHAR(60)", Texte("a\\b\\\\"), "\"a\\b\\\\\""},
        {"integer", true, true, "INTEGER", qlonglong(-42), "\"-42\""},
        {"big integer", true, true, "BIGINT", qlonglong(9007199254740993LL), "\"9007199254740993\""},
        {"NULL integer", true, true, "INTEGER", QVariant(QMetaType::fromType<qlonglong>()), "\"\""},
        {"unsigned maximum", false, true, "BIGINT UNSIGNED", QString(QLatin1String("18446744073709551615")),
         "\"18446744073709551615\""},
        {"zero fill", false, true, "INT(5) ZEROFILL", 7, "\"7\""},
        {"unsigned tiny", false, true, "TINYINT UNSIGNED", 200, "\"200\""},
        {"boolean, true", true, true, "BOOLEAN", 1, "\"Yes\""},
        {"boolean, false", true, true, "BOOLEAN", 0, "\"No\""},
        {"boolean, NULL", true, true, "BOOLEAN", QVariant(QMetaType::fromType<int>()), "\"No\""},
        {"16-bit integer reads Yes", false, true, "SMALLINT", -3, "\"Yes\""},
        {"real", true, true, "DOUBLE", 1.5, "\"1.5\""},
        {"real, a tenth", true, true, "DOUBLE", 0.1, "\"0.1\""},
        {"real, large", true, true, "DOUBLE", 1e20, "\"1e+20\""},
        {"real, NULL", true, true, "DOUBLE", QVariant(QMetaType::fromType<double>()), "\"\""},
        {"float", false, true, "FLOAT", 0.1, "\"0.1\""},
        {"decimal", false, true, "DECIMAL(10,2)", QString(QLatin1String("3.10")), "\"3.1\""},
        {"date", false, true, "DATE", QString(QLatin1String("2026-12-07")), "\"2026-12-07\""},
        {"date and time", false, true, "DATETIME", QString(QLatin1String("2026-12-07 08:30:05")),
         "\"2026-12-07 08:30:05\""},
        {"milliseconds dropped", false, true, "DATETIME(3)",
         QString(QLatin1String("2026-12-07 08:30:05.250")), "\"2026-12-07 08:30:05\""},
        {"time stamp", false, true, "TIMESTAMP NULL", QString(QLatin1String("2026-03-29 02:30:00")),
         "\"2026-03-29 02:30:00\""},
        {"date NULL", false, true, "DATETIME", Nul(), "\"\""},
        {"time", false, true, "TIME", QString(QLatin1String("12:34:56")), "\"12:34:56\""},
        {"year", false, true, "YEAR", 2024, "\"2024\""},
        {"enumeration", false, true, "ENUM('a','b\"')", Texte("b\""), "\"b\"\"\""},
        {"bytes", true, true, "VARBINARY(10)", QByteArray("A\"\x80\x81\xE9"), Utf8("\"A\"\"\u0080\u0081é\"")},
        {"bytes of the code page", true, true, "VARBINARY(10)", QByteArray("A\x81\xE9"), "\"A\x81\xE9\""},
        // The driver gives a binary collation's text as bytes, which the file reads as Latin-1.
        {"text of a binary collation", false, true, "VARCHAR(20) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin",
         Texte("é\""), "\"\xC3\xA9\"\"\""},
        // A bit field is left to the driver's values, which give its byte.
        {"bit field", false, true, "BIT(8)", 5, "\"\x05\""},
    };
    for (const Cas& c : cas)
        for (const bool mariaDB : {false, true})
            if (mariaDB ? c.mariaDB : c.sqlite)
                QTest::addRow("%s, %s", mariaDB ? "MariaDB" : "SQLite", c.nom)
                    << mariaDB << QString::fromLatin1(c.type) << c.valeur << c.attendu;
}

// Each value alone in a table: the file holds the header and its one line; on MariaDB the rows
// read by pages (from the server's bytes) and as one statement (the driver's values) agree.
void tst_LecteurTexteMySQL::valeurs()
{
    QFETCH(bool, mariaDB);
    QFETCH(QString, type);
    QFETCH(QVariant, valeur);
    QFETCH(QByteArray, attendu);
    SGBD& sgbd = Base(mariaDB);
    const QString table = QStringLiteral("Cas%1").arg(++m_tables);
    QSqlQuery q(sgbd.Connexion());
    QVERIFY2(q.exec(QStringLiteral("CREATE TABLE %1 (Cle INTEGER PRIMARY KEY, V %2)%3")
                        .arg(table, type, mariaDB ? QStringLiteral(" CHARACTER SET utf8mb4") : QString())),
             qPrintable(q.lastError().text()));
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO %1 (Cle, V) VALUES (1, ?)").arg(table)));
    q.addBindValue(valeur);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    q.finish();
    QString erreur;
    const QByteArray fichier = Exporter(sgbd, table, true, erreur);
    QCOMPARE(erreur, QString());
    const bool utf8 = attendu.startsWith(MarqueUtf8);
    QCOMPARE(fichier,
             (utf8 ? MarqueUtf8 : QByteArray()) + "Cle;V;\r\n\"1\";" + attendu.mid(utf8 ? 3 : 0) + ";\r\n");
    if (mariaDB) {
        QCOMPARE(Exporter(sgbd, table, false, erreur), fichier);
        QCOMPARE(erreur, QString());
    }
}

// The kinds a query's columns get; a bit field leaves the rows to the driver's values.
void tst_LecteurTexteMySQL::genres()
{
    QSqlQuery q(m_mysql->Connexion());
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE Genres (A INTEGER, B VARCHAR(5), C SMALLINT, D DOUBLE, "
                                  "E DATETIME, F VARBINARY(3), G INT UNSIGNED, H BIT(1))")));
    QVERIFY(q.exec(QStringLiteral("SELECT A, B, C, D, E, F, G FROM Genres")));
    QCOMPARE(LecteurTexteMySQL::Genres(q, {false, false, true}),
             (std::vector<Genre>{Genre::Entier, Genre::Texte, Genre::OuiNon, Genre::Reel, Genre::DateHeure,
                                 Genre::Octets, Genre::EntierNonSigne}));
    QVERIFY(q.exec(QStringLiteral("SELECT A, H FROM Genres")));
    QVERIFY(LecteurTexteMySQL::Genres(q, {false, false}).empty());
    QSqlQuery s(m_sqlite->Connexion());
    QVERIFY(s.exec(QStringLiteral("SELECT 1")));
    QVERIFY(LecteurTexteMySQL::Genres(s, {false}).empty());
}

// The server ends the connection while a page streams: the page is an error with the server's
// reason, never a short end of the rows.
void tst_LecteurTexteMySQL::connexionPerdue()
{
    QSqlQuery q(m_mysql->Connexion());
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE Perdue (Cle INTEGER PRIMARY KEY, V VARCHAR(10))")));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO Perdue VALUES (1, 'a'), (2, 'b')")));
    QVERIFY(q.exec(QStringLiteral("SELECT CONNECTION_ID()")) && q.next());
    const qlonglong id = q.value(0).toLongLong();
    q.finish();
    LecteurTexteMySQL lecteur({Genre::Entier, Genre::Texte});
    LecteurTexteMySQL::Page page;
    QString erreur;
    QVERIFY2(lecteur.LirePage(m_mysql->Connexion(), QStringLiteral("SELECT Cle, V FROM Perdue ORDER BY Cle"),
                              0, page, erreur),
             qPrintable(erreur));
    QCOMPARE(page.fins.size(), size_t(2));
    QCOMPARE(page.derniereCle, 2);
    QCOMPARE(page.texte.Octets().toByteArray(), QByteArray("\"1\";\"a\";\r\n\"2\";\"b\";\r\n"));
    // Killed from another connection before the next statement.
    std::unique_ptr<SGBDMySQL> autre = m_base->Connecter();
    QVERIFY(autre);
    QSqlQuery k(autre->Connexion());
    QVERIFY2(k.exec(QStringLiteral("KILL %1").arg(id)), qPrintable(k.lastError().text()));
    LecteurTexteMySQL::Page suite;
    QVERIFY(!lecteur.LirePage(m_mysql->Connexion(), QStringLiteral("SELECT Cle, V FROM Perdue"), 0, suite,
                              erreur));
    QVERIFY2(erreur.contains(QLatin1String("SELECT Cle, V FROM Perdue")), qPrintable(erreur));
    QVERIFY(suite.fins.empty());
}

QTEST_GUILESS_MAIN(tst_LecteurTexteMySQL)
#include "tst_LecteurTexteMySQL.moc"
