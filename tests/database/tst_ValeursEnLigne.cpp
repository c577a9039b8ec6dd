// Values written into a statement's text in place of its placeholders, by the MySQL driver's
// escaping: only the placeholders outside quoted text, names and comments are taken.
#include "database/ErreurBaseDeDonnees.h"
#include "database/dataset/ValeursEnLigne.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QTest>

// Compares texts only: no statement is run, and the driver serves to format the values.
class tst_ValeursEnLigne : public QObject
{
    Q_OBJECT

private:
    // The connection is not opened here, so the driver plugin is needed but no server. It stays
    // registered under its name after the temporary object is gone, which keeps the reference
    // valid. A further call replaces the connection of that name, so do not keep the reference
    // from one call to the next.
    const QSqlDriver& Pilote()
    {
        return *QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), NomConnexion).driver();
    }
    static constexpr const char* NomConnexion = "valeurs-en-ligne";

private Q_SLOTS:
    // Runs once after the last row, when no reference to the driver is in use any more.
    void cleanupTestCase() { QSqlDatabase::removeDatabase(QLatin1String(NomConnexion)); }
    void remplacement_data();
    void remplacement();
    void nombreDeValeursFaux_data();
    void nombreDeValeursFaux();
};

void tst_ValeursEnLigne::remplacement_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("valeurs");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("text and number") << QStringLiteral("a = ? AND b > ?")
                                     << QVariantList{QStringLiteral("x"), 5}
                                     << QStringLiteral("a = 'x' AND b > 5");
    // The value is o'b\? once the C++ escapes are read. Its question mark must not be taken for
    // the next placeholder, or 2 would land inside the text and not in b.
    QTest::newRow("quote, backslash and ? in a value")
        << QStringLiteral("a = ? AND b = ?") << QVariantList{QStringLiteral("o'b\\?"), 2}
        << QStringLiteral("a = 'o''b\\\\?' AND b = 2");
    QTest::newRow("? in quoted text")
        << QStringLiteral("a = '?' AND b = ?") << QVariantList{1} << QStringLiteral("a = '?' AND b = 1");
    // A quote inside a text may be written \' or doubled. Ending the text at either would turn the
    // question mark after it into a placeholder, two or three for one value.
    QTest::newRow("escaped quotes in quoted text")
        << QStringLiteral("a = 'it\\'s ?' AND c = 'x''?' AND b = ?") << QVariantList{1}
        << QStringLiteral("a = 'it\\'s ?' AND c = 'x''?' AND b = 1");
    QTest::newRow("? in quoted names") << QStringLiteral("`a?` = ? AND \"b?\" = ?") << QVariantList{1, 2}
                                       << QStringLiteral("`a?` = 1 AND \"b?\" = 2");
    QTest::newRow("? in comments") << QStringLiteral("-- a ?\n/* b ? */ # c ?\na = ?") << QVariantList{1}
                                   << QStringLiteral("-- a ?\n/* b ? */ # c ?\na = 1");
    // Only a doubled minus may open a comment; after a single one the placeholder counts.
    QTest::newRow("a minus is no comment")
        << QStringLiteral("a = 3-? AND b = ?") << QVariantList{1, 2} << QStringLiteral("a = 3-1 AND b = 2");
    // The fraction is written only when there is one: 10:00:00 stays bare, while 5 seconds and 250
    // milliseconds give 05.250.
    QTest::newRow("date-times and dates")
        << QStringLiteral("a = ? AND b = ? AND c = ?")
        << QVariantList{QDateTime(QDate(2026, 12, 1), QTime(10, 0)),
                        QDateTime(QDate(2026, 12, 1), QTime(10, 0, 5, 250)), QDate(2026, 1, 2)}
        << QStringLiteral("a = '2026-12-01 10:00:00' AND b = '2026-12-01 10:00:05.250' AND c = '2026-01-02'");
    // A null that carries a type still becomes the bare word NULL, without quotes.
    QTest::newRow("null and booleans")
        << QStringLiteral("a = ? AND b = ? AND c = ?")
        << QVariantList{QVariant(QMetaType::fromType<QDateTime>()), true, false}
        << QStringLiteral("a = NULL AND b = 1 AND c = 0");
    QTest::newRow("no placeholder") << QStringLiteral("select 1") << QVariantList{}
                                    << QStringLiteral("select 1");
}

void tst_ValeursEnLigne::remplacement()
{
    QFETCH(QString, sql);
    QFETCH(QVariantList, valeurs);
    QFETCH(QString, attendu);
    QCOMPARE(ValeursEnLigne(sql, valeurs, Pilote()), attendu);
}

// The number of values must equal the number of placeholders found; one too few and one too many
// both raise the error.
void tst_ValeursEnLigne::nombreDeValeursFaux_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("valeurs");
    QTest::newRow("too few values") << QStringLiteral("a = ? AND b = ?") << QVariantList{1};
    QTest::newRow("too many values") << QStringLiteral("a = ?") << QVariantList{1, 2};
    // The second question mark lies in a text that never closes, so it is not a placeholder: two
    // values meet one place.
    QTest::newRow("placeholder in an unclosed text")
        << QStringLiteral("a = ? AND b = '?") << QVariantList{1, 2};
}

void tst_ValeursEnLigne::nombreDeValeursFaux()
{
    QFETCH(QString, sql);
    QFETCH(QVariantList, valeurs);
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, ValeursEnLigne(sql, valeurs, Pilote()));
}

QTEST_GUILESS_MAIN(tst_ValeursEnLigne)
#include "tst_ValeursEnLigne.moc"
