/*
 * Checks how the campaign log formats a line, how its tab caption follows the line count and how
 * old lines are dropped, reading the same journal as a list of lines, as a model and through its
 * signal.
 */
#include "campaigns/JournalSuivi.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

class tst_JournalSuivi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected date prefix comes from a default-constructed QLocale, and "Log" from English
    // text, so the result must not depend on the machine's locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }

    // The moment in the user's formats, " - " and the text; the tab caption counts the lines.
    void ligne()
    {
        JournalSuivi journal;
        QSignalSpy onglet(&journal, &JournalSuivi::texteOngletChange);
        // One-digit hour, minute and second show that the line pads them: 9, 5, 7 must read
        // "09:05:07".
        const QDateTime moment(QDate(2026, 3, 4), QTime(9, 5, 7));
        journal.AjouterLigne(QStringLiteral("Campaign 3 finished"), moment);
        journal.AjouterLigne(QStringLiteral("second"), moment);
        const QLocale locale;
        const QString debut = locale.toString(moment.date(), QLocale::ShortFormat) + QLatin1Char(' ');
        QCOMPARE(journal.Lignes().size(), 2);
        QVERIFY2(journal.Lignes().at(0).startsWith(debut), qPrintable(journal.Lignes().at(0)));
        QVERIFY(journal.Lignes().at(0).endsWith(QLatin1String(" - Campaign 3 finished")));
        QVERIFY(journal.Lignes().at(0).contains(QLatin1String("09:05:07")));
        QVERIFY(!journal.Lignes().at(0).contains(QLatin1String("UTC")));
        QCOMPARE(journal.TexteOnglet(), QStringLiteral("Log (2)"));
        QCOMPARE(onglet.size(), 2);
        // The second emission carries the caption as its first argument, already counting the line
        // just added.
        QCOMPARE(onglet.at(1).at(0).toString(), QStringLiteral("Log (2)"));
    }

    // After 100 lines the log holds the last 81, oldest first.
    void auPlus81Lignes()
    {
        JournalSuivi journal;
        for (int i = 1; i <= 100; ++i)
            journal.AjouterLigne(QStringLiteral("line %1").arg(i));
        QCOMPARE(journal.rowCount(), JournalSuivi::LignesConservees + 1);
        QVERIFY(journal.Lignes().constFirst().endsWith(QLatin1String(" - line 20")));
        QVERIFY(journal.Lignes().constLast().endsWith(QLatin1String(" - line 100")));
        QCOMPARE(journal.TexteOnglet(), QStringLiteral("Log (81)"));
    }
};

QTEST_GUILESS_MAIN(tst_JournalSuivi)
#include "tst_JournalSuivi.moc"
