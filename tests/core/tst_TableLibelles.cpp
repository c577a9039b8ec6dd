/*
 * Checks an ordered table that links integer codes to labels, with lookups by code and by index.
 * The data rows feed one scenario that adds the pairs in order, then compares the count, the label
 * list and the lookups; another covers an empty table and the index left behind when a code is
 * added again. Each scenario builds its own table, so no state passes between them.
 */
#include "core/TableLibelles.h"

#include <QTest>

class tst_TableLibelles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ajouts_data();
    void ajouts();
    void vide();
};

void tst_TableLibelles::ajouts_data()
{
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QStringList>("libelles");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("libelle");
    QTest::addColumn<int>("indice");

    QTest::newRow("insertion order, not code order")
        << QList<int>{5, 1, 3} << QStringList{"five", "one", "three"} << 1 << "one" << 1;
    QTest::newRow("negative code") << QList<int>{-7, 0} << QStringList{"minus", "zero"} << -7 << "minus" << 0;
    // An index of -1 marks a code that was never added; ajouts() then skips the lookup from index
    // to code.
    QTest::newRow("missing code") << QList<int>{1, 2} << QStringList{"a", "b"} << 9 << "" << -1;
    // A code added again points at its new label; the old label stays in the list.
    QTest::newRow("code added twice")
        << QList<int>{1, 2, 1} << QStringList{"old", "b", "new"} << 1 << "new" << 2;
}

void tst_TableLibelles::ajouts()
{
    QFETCH(QList<int>, codes);
    QFETCH(QStringList, libelles);
    QFETCH(int, code);
    QFETCH(QString, libelle);
    QFETCH(int, indice);

    TableLibelles table;
    for (qsizetype i = 0; i < codes.size(); ++i)
        table.Ajouter(codes.at(i), libelles.at(i));
    // Additions are counted, not distinct codes: 1, 2, 1 gives 3.
    QCOMPARE(table.Nombre(), codes.size());
    QCOMPARE(table.DonnerLibelles(), libelles);
    QCOMPARE(table.DonnerLibelle(code), libelle);
    QCOMPARE(table.DonnerIndice(code), indice);
    if (indice >= 0) {
        // Checked first because dereferencing an empty optional is undefined behaviour; QVERIFY
        // leaves the function when it fails.
        QVERIFY(table.DonnerCode(indice).has_value());
        QCOMPARE(*table.DonnerCode(indice), code);
    }
}

void tst_TableLibelles::vide()
{
    TableLibelles table;
    QCOMPARE(table.Nombre(), 0);
    QCOMPARE(table.DonnerLibelle(1), QString());
    QVERIFY(!table.DonnerCode(0).has_value());

    table.Ajouter(1, QStringLiteral("a"));
    table.Ajouter(2, QStringLiteral("b"));
    // Code 1 now points at index 2, so index 0 still holds "a" but has no code.
    table.Ajouter(1, QStringLiteral("c"));
    // No code maps to the label that was replaced.
    QVERIFY(!table.DonnerCode(0).has_value());
}

QTEST_GUILESS_MAIN(tst_TableLibelles)
#include "tst_TableLibelles.moc"
