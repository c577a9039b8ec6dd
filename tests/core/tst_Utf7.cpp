/*
 * Checks the UTF-7 encoder and decoder against fixed byte strings, through round trips and with
 * malformed input. The encoder's second argument decides whether optional characters such as "!"
 * are written directly or in base64. The decoder returns text even for bad input and reports
 * through a flag whether the input was well formed. The tests start that flag at the opposite of
 * the value they expect, so a decoder that left it alone would fail.
 */
#include "core/Utf7.h"

#include <QTest>

class tst_Utf7 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exemplesRfc_data();
    void exemplesRfc();
    void encodage_data();
    void encodage();
    void allerRetour_data();
    void allerRetour();
    void decodageInvalide_data();
    void decodageInvalide();
    void ecritureSure();
};

void tst_Utf7::exemplesRfc_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QByteArray>("utf7");

    // The examples of RFC 2152, section "Examples"; the RFC writes "!" directly (optional character).
    QTest::newRow("A not identical to alpha") << QStringLiteral("A\u2262\u0391.") << QByteArray("A+ImIDkQ.");
    // U+263A is 0010011000111010 in bits; cut in sixes and padded with two zeros it gives 9, 35,
    // 40, or "Jjo". The first "-" after it closes the run, the second belongs to the text.
    QTest::newRow("Hi Mom") << QStringLiteral("Hi Mom -\u263A-!") << QByteArray("Hi Mom -+Jjo--!");
    QTest::newRow("Japanese") << QStringLiteral("\u65E5\u672C\u8A9E") << QByteArray("+ZeVnLIqe-");
}

void tst_Utf7::exemplesRfc()
{
    QFETCH(QString, texte);
    QFETCH(QByteArray, utf7);

    bool valide = false;
    QCOMPARE(DecoderUtf7(utf7, &valide), texte);
    QVERIFY(valide);
    QCOMPARE(EncoderUtf7(texte, true), utf7);
}

void tst_Utf7::encodage_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QByteArray>("utf7");

    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("direct characters") << "Az09'(),-./:? \t\r\n" << QByteArray("Az09'(),-./:? \t\r\n");
    // A plus sign opens a base64 run, so a literal one has to be written "+-".
    QTest::newRow("plus sign") << "1+1" << QByteArray("1+-1");
    QTest::newRow("optional character in base64") << "!" << QByteArray("+ACE-");
    // Both characters share one run: 32 bits fill six base64 characters, with four zero bits of
    // padding.
    QTest::newRow("tilde and backslash are never direct") << "~\\" << QByteArray("+AH4AXA-");
    // Without the closing "-", the letter t would be read as more base64.
    QTest::newRow("run ends before a base64 letter")
        << QStringLiteral("\u00E9t\u00E9") << QByteArray("+AOk-t+AOk-");
    // A dot is outside the base64 alphabet and ends the run by itself.
    QTest::newRow("run ends before a dot without -") << QStringLiteral("\u00E9.") << QByteArray("+AOk.");
    QTest::newRow("run ends before a plus sign") << QStringLiteral("\u00E9+") << QByteArray("+AOk-+-");
    // U+1F600 travels as its surrogate pair D83D DE00.
    QTest::newRow("outside the BMP") << QStringLiteral("\U0001F600") << QByteArray("+2D3eAA-");
}

void tst_Utf7::encodage()
{
    QFETCH(QString, texte);
    QFETCH(QByteArray, utf7);

    QCOMPARE(EncoderUtf7(texte), utf7);
    bool valide = false;
    QCOMPARE(DecoderUtf7(utf7, &valide), texte);
    QVERIFY(valide);
}

void tst_Utf7::allerRetour_data()
{
    QTest::addColumn<QString>("texte");

    QTest::newRow("ascii") << "Hello, world: 1 + 2 = 3 ~ \\ \"quoted\" [x] {y}";
    QTest::newRow("latin") << QStringLiteral("D\u00E9j\u00E0 vu, \u00C7a & l\u00E0");
    QTest::newRow("mixed scripts") << QStringLiteral(
        "\u041F\u0440\u0438\u0432\u0435\u0442 \u05E9\u05DC\u05D5\u05DD "
        "\u0645\u0631\u062D\u0628\u0627 \u03A9");
    QTest::newRow("several non-BMP") << QStringLiteral("a\U0001F600b\U00010348\U0001D11E-c");
    // Runs of 1, 2, 3 and 4 units leave 2, 4, 0 and 2 padding bits, which covers the three
    // possible alignments.
    QTest::newRow("every run length") << QStringLiteral("\u00E9a\u00E9\u00E9a\u00E9\u00E9\u00E9a\u00E9\u00E9"
                                                        "\u00E9\u00E9a");
    QTest::newRow("plus signs everywhere") << QStringLiteral("++\u00E9+-+");
    // QStringLiteral keeps its length, so U+0000 stays in the text; a plain C string would stop
    // there.
    QTest::newRow("control characters") << QStringLiteral("a\u0000b\u0001\u007F");
    QTest::newRow("line breaks and text") << "line 1\r\nline 2\n\tend";
    QString tous;
    // Stops at U+04FF, far below the surrogates, so one QChar is a whole character.
    for (char16_t c = 1; c < 0x500; ++c)
        tous.append(QChar(c));
    QTest::newRow("first code points") << tous;
}

void tst_Utf7::allerRetour()
{
    QFETCH(QString, texte);

    for (const bool optionnels : {false, true}) {
        const QByteArray utf7 = EncoderUtf7(texte, optionnels);
        for (const char c : utf7)
            QVERIFY2(static_cast<unsigned char>(c) < 0x80, utf7.constData());
        bool valide = false;
        QCOMPARE(DecoderUtf7(utf7, &valide), texte);
        QVERIFY(valide);
    }
}

void tst_Utf7::decodageInvalide_data()
{
    QTest::addColumn<QByteArray>("utf7");
    QTest::addColumn<QString>("texte");

    QTest::newRow("byte above 127") << QByteArray("a\xE9z") << QStringLiteral("a\uFFFDz");
    QTest::newRow("plus with nothing after it") << QByteArray("a+") << "a";
    QTest::newRow("plus before a direct character") << QByteArray("a+!") << "a!";
    // The last character holds 100101 where "k" would hold 100100; the spare bits are not zero,
    // yet the letter is still returned.
    QTest::newRow("non-zero padding bits") << QByteArray("+AOl-") << QStringLiteral("\u00E9");
    // Sixteen bits need three characters, so the fourth brings nothing and makes the run invalid.
    QTest::newRow("a whole unused base64 character") << QByteArray("+AOkA-") << QStringLiteral("\u00E9");
}

void tst_Utf7::decodageInvalide()
{
    QFETCH(QByteArray, utf7);
    QFETCH(QString, texte);

    bool valide = true;
    QCOMPARE(DecoderUtf7(utf7, &valide), texte);
    QVERIFY(!valide);
}

void tst_Utf7::ecritureSure()
{
    // Without the optional characters the result holds only letters, digits and safe punctuation.
    const QByteArray utf7 = EncoderUtf7(QStringLiteral("<b>\"x\" & y;</b> @ #1 \u00E9"));
    // "+" and "-" are missing from the refused list because they delimit the base64 run.
    for (const char c : utf7)
        QVERIFY2(!QByteArrayView("!\"#$%&*;<=>@[]^_`{|}").contains(c), utf7.constData());
}

QTEST_GUILESS_MAIN(tst_Utf7)
#include "tst_Utf7.moc"
