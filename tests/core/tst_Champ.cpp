/*
 * Checks that a field treats the exact text "0" differently on its two ways in: the constructor
 * stores it as it is, while ModifierValeur() turns it into an empty value. The data rows pair an
 * input with the value expected afterwards and show that the match is on the whole text.
 */
#include "core/Champ.h"

#include <QTest>

class tst_Champ : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void construire();
    void modifierValeur_data();
    void modifierValeur();
};

void tst_Champ::construire()
{
    // The constructor keeps the value as given, a zero included.
    const Champ champ(QStringLiteral("Code"), QStringLiteral("0"));
    QCOMPARE(champ.Nom(), QStringLiteral("Code"));
    QCOMPARE(champ.Valeur(), QStringLiteral("0"));
}

void tst_Champ::modifierValeur_data()
{
    QTest::addColumn<QString>("valeur");
    QTest::addColumn<QString>("stockee");
    QTest::newRow("zero becomes empty") << "0"
                                        << "";
    QTest::newRow("two zeros kept") << "00"
                                    << "00";
    // A blank on either side is enough to escape the rule: the text is neither trimmed nor read as
    // a number.
    QTest::newRow("blank then zero kept") << " 0"
                                          << " 0";
    QTest::newRow("zero then blank kept") << "0 "
                                          << "0 ";
    QTest::newRow("other text") << "Dupont"
                                << "Dupont";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_Champ::modifierValeur()
{
    QFETCH(QString, valeur);
    QFETCH(QString, stockee);
    // A non-empty starting value proves that the rows expecting an empty result really replaced
    // it.
    Champ champ(QStringLiteral("Nom"), QStringLiteral("ancienne"));
    champ.ModifierValeur(valeur);
    QCOMPARE(champ.Valeur(), stockee);
    QCOMPARE(champ.Nom(), QStringLiteral("Nom"));
}

QTEST_GUILESS_MAIN(tst_Champ)
#include "tst_Champ.moc"
