/*
 * Checks which Parametres row is picked for computer PC1 and user alice, and how its values are
 * adjusted. The data function describes the table's rows as compact text; the test inserts them in
 * a new SQLite installation, calls LireParametresPosteClient and compares the fields.
 */
#include "client/ParametresPosteClient.h"
#include "database/SGBD.h"
#include "support/InstallationClient.h"

#include <QTest>

class TestParametresPosteClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ligneDuPoste_data();
    void ligneDuPoste();
};

void TestParametresPosteClient::ligneDuPoste_data()
{
    QTest::addColumn<QString>("postes"); // Poste:IndicePoste:IdNumber, separated by ";"
    QTest::addColumn<bool>("trouve");
    QTest::addColumn<QString>("poste");
    QTest::addColumn<int>("idNumber");
    QTest::newRow("computer and user") << "PC1-alice:3:30;PC1:4:40;PC1-bob:5:50" << true << "PC1-alice" << 30;
    // The row of alice on PC2 must not win over PC1's own bare row, although the user matches.
    QTest::newRow("bare computer name") << "PC1:4:40;PC2-alice:5:50" << true << "PC1" << 40;
    QTest::newRow("IdNumber 0 takes IndicePoste") << "PC1-alice:3:0" << true << "PC1-alice" << 3;
    QTest::newRow("another user's row only") << "PC1-bob:3:30" << false << "" << 0;
    QTest::newRow("no row") << "" << false << "" << 0;
}

void TestParametresPosteClient::ligneDuPoste()
{
    QFETCH(QString, postes);
    QFETCH(bool, trouve);
    QFETCH(QString, poste);
    QFETCH(int, idNumber);
    InstallationClient installation(InstallationClient::Genre::SQLite);
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    // Skipping empty parts makes the "no row" case insert nothing; otherwise the empty text would
    // give one part with no second or third value to read.
    for (const QString& ligne : postes.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList valeurs = ligne.split(QLatin1Char(':'));
        // The port 0 and the count -5 are out of range on purpose: they must come back as 25 and
        // 0, while the wait of 10 is kept.
        installation.Executer(
            QStringLiteral("insert into Parametres (Poste,IndicePoste,IdNumber,Smtp,PortSmtp,"
                           "[Nb Email By Session],[Wait Session]) values (%1,%2,%3,'smtp.test',0,"
                           "-5,10)")
                .arg(installation.sgbd().FormaterTexteSQL(valeurs.at(0)), valeurs.at(1), valeurs.at(2)));
    }
    ParametresPosteClient parametres;
    QCOMPARE(LireParametresPosteClient(installation.sgbd(), QStringLiteral("PC1"), QStringLiteral("alice"),
                                       parametres),
             trouve);
    // Without a matching row the result alone is checked, not the fields.
    if (!trouve)
        return;
    QCOMPARE(parametres.poste, poste);
    QCOMPARE(parametres.idNumber, idNumber);
    QCOMPARE(parametres.smtp, QStringLiteral("smtp.test"));
    QCOMPARE(parametres.portSmtp, 25);
    QCOMPARE(parametres.mailsParSession, 0);
    QCOMPARE(parametres.attenteSessionS, 10);
}

QTEST_GUILESS_MAIN(TestParametresPosteClient)
#include "tst_ParametresPosteClient.moc"
