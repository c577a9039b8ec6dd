/*
 * Checks the exact SQL text that ConstruireConditionSuivi builds from a result name and an
 * optional table alias. The data rows cover names with and without an alias, and inputs that give
 * an empty condition. A last case walks through ResultatsSuivi() to make sure that each entry
 * after the first has a condition.
 */
#include "database/ConditionSuivi.h"

#include <QTest>

class tst_ConditionSuivi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void condition_data();
    void condition();
    void chaqueResultatProposeAUneCondition();
};

void tst_ConditionSuivi::condition_data()
{
    QTest::addColumn<QString>("resultat");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("attendu");

    QTest::newRow("delivered") << "Delivered"
                               << ""
                               << "Status=0";
    QTest::newRow("undelivered aliased") << "Undelivered"
                                         << "DetSuivis"
                                         << "DetSuivis.Status=7";
    QTest::newRow("bounces") << "Bounces"
                             << ""
                             << "(Status=2 or Status=3)";
    // The alias must come before both columns, and the parentheses keep the two tests together
    // when the text is combined with other conditions by "and".
    QTest::newRow("bounces aliased") << "Bounces"
                                     << "D"
                                     << "(D.Status=2 or D.Status=3)";
    QTest::newRow("unconfirmed") << "Unconfirmed read"
                                 << ""
                                 << "[Read]=0";
    QTest::newRow("reads aliased") << "Reads"
                                   << "Suivis_3"
                                   << "Suivis_3.[Read]<>0";
    QTest::newRow("unsubscribed") << "Unsubscribed"
                                  << ""
                                  << "Remove<>0";
    QTest::newRow("links") << "Links visited"
                           << "T"
                           << "T.NbClic>0";
    QTest::newRow("all") << "All"
                         << "T"
                         << "";
    QTest::newRow("empty") << ""
                           << "T"
                           << "";
    // Names are matched with their case: "reads" is not "Reads", and an unknown name gives an
    // empty condition rather than an error.
    QTest::newRow("unknown, case differs") << "reads"
                                           << ""
                                           << "";
}

void tst_ConditionSuivi::condition()
{
    QFETCH(QString, resultat);
    QFETCH(QString, alias);
    QFETCH(QString, attendu);
    QCOMPARE(ConstruireConditionSuivi(resultat, alias), attendu);
}

void tst_ConditionSuivi::chaqueResultatProposeAUneCondition()
{
    const QStringList resultats = ResultatsSuivi();
    QCOMPARE(resultats.first(), QStringLiteral("All"));
    QCOMPARE(resultats.size(), 8);
    // Starts after "All", which sets no restriction and so has an empty condition; an entry added
    // to the list without its condition fails here.
    for (const QString& r : resultats.mid(1))
        QVERIFY2(!ConstruireConditionSuivi(r, {}).isEmpty(), qPrintable(r));
}

QTEST_GUILESS_MAIN(tst_ConditionSuivi)
#include "tst_ConditionSuivi.moc"
