/*
 * Checks that a batch of statements sent in one call runs in order, stops at the first failure and
 * keeps what ran before it. Donnees fills the table of cases and Verifier plays one row of it, so
 * Donnees has to serve as the data function of the test that calls Verifier. Messages must already
 * hold rows 1, 2 and 3.
 */
#include "support/CasExecuterEnUnAller.h"

#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"

#include <QTest>

void CasExecuterEnUnAller::Donnees()
{
    QTest::addColumn<QStringList>("requetes");
    QTest::addColumn<bool>("echec");
    QTest::addColumn<QList<int>>("presents");
    QTest::addColumn<QList<int>>("absents");
    // The title holds a doubled quote and a semicolon, so cutting the batch at each semicolon
    // would break the statement.
    auto inserer = [](int indice) {
        return QStringLiteral("insert into [Messages] ([Indice Message], [Titre]) values (%1, 'l''x; y')")
            .arg(indice);
    };
    QTest::newRow("all run") << QStringList{inserer(10), inserer(11), inserer(12)} << false
                             << QList<int>{10, 11, 12} << QList<int>{};
    QTest::newRow("a missing table in the middle")
        << QStringList{inserer(10), QStringLiteral("insert into [Absente] values (1)"), inserer(12)} << true
        << QList<int>{10} << QList<int>{12};
    // Key 1 is already taken: 10 stays, the second insert is refused and 12 is never reached.
    QTest::newRow("a duplicate key in the middle")
        << QStringList{inserer(10), inserer(1), inserer(12)} << true << QList<int>{10} << QList<int>{12};
    QTest::newRow("the first fails") << QStringList{QStringLiteral("selec 1"), inserer(11)} << true
                                     << QList<int>{} << QList<int>{11};
    QTest::newRow("an update then a delete")
        << QStringList{QStringLiteral("update [Messages] set [Indice Message]=20 where [Indice Message]=1"),
                       QStringLiteral("delete from [Messages] where [Indice Message]=2")}
        << false << QList<int>{20} << QList<int>{1, 2};
}

void CasExecuterEnUnAller::Verifier(SGBD& sgbd)
{
    QFETCH(QStringList, requetes);
    QFETCH(bool, echec);
    QFETCH(QList<int>, presents);
    QFETCH(QList<int>, absents);
    bool leve = false;
    try {
        sgbd.ExecuterEnUnAller(requetes);
    } catch (const ErreurBaseDeDonnees&) {
        // Another exception type is not caught here and would not pass for the expected refusal.
        leve = true;
    }
    QCOMPARE(leve, echec);
    for (const int indice : presents)
        QCOMPARE(sgbd.CompterEnregistrements(QStringLiteral("Messages"),
                                             QStringLiteral("[Indice Message]=%1").arg(indice)),
                 1);
    for (const int indice : absents)
        QCOMPARE(sgbd.CompterEnregistrements(QStringLiteral("Messages"),
                                             QStringLiteral("[Indice Message]=%1").arg(indice)),
                 0);
    // Row 3 is untouched by the cases, so one changed row shows that the connection still works,
    // even after a failed batch.
    QCOMPARE(
        sgbd.ExecuterRequete(QStringLiteral("update [Messages] set [Titre]='z' where [Indice Message]=3")),
        1);
}
