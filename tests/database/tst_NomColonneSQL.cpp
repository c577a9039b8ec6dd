#include "database/NomColonneSQL.h"

#include <QTest>

class tst_NomColonneSQL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void acceptable_data();
    void acceptable();
    void message();
};

void tst_NomColonneSQL::acceptable_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<bool>("accepte");

    QTest::newRow("plain") << "Email" << true;
    QTest::newRow("blanks") << "Nom de famille" << true;
    QTest::newRow("accents and symbols") << QStringLiteral("Prénom-n°_1 (€)") << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("opening bracket") << "a[b" << false;
    QTest::newRow("closing bracket") << "Nom] = 1 or [x" << false;
    QTest::newRow("single quote") << "O'Brien" << false;
    QTest::newRow("double quote") << "a\"b" << false;
    QTest::newRow("backquote") << "a`b" << false;
    QTest::newRow("tab") << "a\tb" << false;
    QTest::newRow("line feed") << "a\nb" << false;
    QTest::newRow("NUL") << QString(QChar(0)) << false;
    QTest::newRow("DEL") << QString(QChar(0x7F)) << false;
    QTest::newRow("C1 control") << QString(QChar(0x85)) << false;
    QTest::newRow("line separator") << QString(QChar(0x2028)) << false;
}

void tst_NomColonneSQL::acceptable()
{
    QFETCH(QString, nom);
    QFETCH(bool, accepte);
    QCOMPARE(NomColonneSQLAcceptable(nom), accepte);
}

void tst_NomColonneSQL::message()
{
    const QString message = MessageNomColonneSQLRefuse(QStringLiteral("Ville]\r\n"));
    QVERIFY2(message.startsWith(QLatin1String("The column name \"Ville]<U+000D><U+000A>\" cannot be used")),
             qPrintable(message));
}

QTEST_GUILESS_MAIN(tst_NomColonneSQL)
#include "tst_NomColonneSQL.moc"
