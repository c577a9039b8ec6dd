/*
 * Table-driven tests of text helpers: removing line breaks, bracketing the items of a comma list,
 * removing an item from a list, splitting a text, and counting characters beyond 16 bits. Each
 * slot runs once per row of the _data() slot named after it and compares results exactly, blanks
 * and empty items included. Two helpers change a list passed by reference, so their tests compare
 * that list after the call.
 */
#include "core/SuperString.h"

#include <QTest>

class tst_SuperString : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void supprimerRetoursLigne_data();
    void supprimerRetoursLigne();
    void entourerCrochets_data();
    void entourerCrochets();
    void supprimerChaineListe_data();
    void supprimerChaineListe();
    void decouperTexte_data();
    void decouperTexte();
    void caracteres_data();
    void caracteres();
};

void tst_SuperString::supprimerRetoursLigne_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("attendu");
    // The break goes without a space in its place, so words on either side of it run together.
    QTest::newRow("crlf joins lines") << "abc\r\ndef"
                                      << "abcdef";
    QTest::newRow("lone cr and lf") << "a\rb\nc"
                                    << "abc";
    // The blank that followed the break survives, as only the ends of the whole text are trimmed.
    QTest::newRow("blanks kept inside") << "a b\r\n c"
                                        << "a b c";
    QTest::newRow("trimmed ends") << "  \t x y \r\n"
                                  << "x y";
    // The literal is split in two because a hex escape takes in every hex digit after it:
    // "\x1fabc" would be read as a single escape. At the ends, control characters are trimmed as
    // blanks are.
    QTest::newRow("control characters at ends") << QStringLiteral("\x01\x1f"
                                                                  "abc\x02")
                                                << "abc";
    QTest::newRow("only breaks") << "\r\n\r\n"
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("non-ascii kept") << QStringLiteral(" été\n") << QStringLiteral("été");
}

void tst_SuperString::supprimerRetoursLigne()
{
    QFETCH(QString, texte);
    QFETCH(QString, attendu);
    QCOMPARE(SupprimerRetoursLigne(texte), attendu);
}

void tst_SuperString::entourerCrochets_data()
{
    QTest::addColumn<QString>("liste");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("two column names") << "Indice Message,No Objet"
                                      << "[Indice Message],[No Objet]";
    QTest::newRow("one-letter items") << "a,b"
                                      << "[a],[b]";
    // The comma at the end opens one more item, an empty one; DecouperTexte() gives none after a
    // final separator.
    QTest::newRow("comma at the end") << "a,b,"
                                      << "[a],[b],[]";
    QTest::newRow("no comma") << "Email"
                              << "[Email]";
    QTest::newRow("items untrimmed") << " a , b"
                                     << "[ a ],[ b]";
    // Even an empty text counts as one item, so the result is a pair of brackets and not an empty
    // text.
    QTest::newRow("empty text") << ""
                                << "[]";
}

void tst_SuperString::entourerCrochets()
{
    QFETCH(QString, liste);
    QFETCH(QString, attendu);
    QCOMPARE(EntourerCrochets(liste), attendu);
}

void tst_SuperString::supprimerChaineListe_data()
{
    QTest::addColumn<QStringList>("liste");
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QStringList>("attendu");
    // Only the first match goes: the "a" at the end stays.
    QTest::newRow("first of two equal items") << QStringList{"a", "b", "a"} << "a" << QStringList{"b", "a"};
    QTest::newRow("case-sensitive") << QStringList{"A", "a"} << "a" << QStringList{"A"};
    QTest::newRow("none equal") << QStringList{"a", "b"} << "c" << QStringList{"a", "b"};
    // An empty text is an item like any other and removes the empty entry.
    QTest::newRow("empty item") << QStringList{"a", "", "b"} << "" << QStringList{"a", "b"};
    QTest::newRow("empty list") << QStringList{} << "a" << QStringList{};
}

void tst_SuperString::supprimerChaineListe()
{
    QFETCH(QStringList, liste);
    QFETCH(QString, texte);
    QFETCH(QStringList, attendu);
    // The helper works on the local copy QFETCH made, so the row's own data stays as it was.
    SupprimerChaineListe(liste, texte);
    QCOMPARE(liste, attendu);
}

void tst_SuperString::decouperTexte_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("separateur");
    QTest::addColumn<QStringList>("attendu");
    // "a;b;" gives two items: the separator closes "b" and opens nothing after it.
    QTest::newRow("final separator gives no item") << "a;b;"
                                                   << ";" << QStringList{"a", "b"};
    QTest::newRow("empty piece inside") << "a;;b"
                                        << ";" << QStringList{"a", "", "b"};
    QTest::newRow("leading separator") << ";a"
                                       << ";" << QStringList{"", "a"};
    // A CR LF pair counts as one break; taken as two, it would leave an empty item between "b" and
    // "c".
    QTest::newRow("line breaks split too") << "a;b\r\nc\nd\re"
                                           << ";" << QStringList{"a", "b", "c", "d", "e"};
    QTest::newRow("separator case-sensitive") << "aXbxc"
                                              << "x" << QStringList{"aXb", "c"};
    QTest::newRow("long separator") << "a||b||"
                                    << "||" << QStringList{"a", "b"};
    QTest::newRow("no separator in text") << "abc"
                                          << ";" << QStringList{"abc"};
    QTest::newRow("empty text") << ""
                                << ";" << QStringList{};
    // The empty piece before the separator counts, so this gives one empty item, while the empty
    // text above gives no item at all.
    QTest::newRow("separator alone") << ";"
                                     << ";" << QStringList{""};
}

void tst_SuperString::decouperTexte()
{
    QFETCH(QString, texte);
    QFETCH(QString, separateur);
    QFETCH(QStringList, attendu);
    // The list starts with an old item to prove that the helper replaces the content instead of
    // adding to it.
    QStringList liste{"stale item"};
    DecouperTexte(texte, separateur, liste);
    QCOMPARE(liste, attendu);
}

void tst_SuperString::caracteres_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<int>("nombre");
    QTest::addColumn<int>("caracteres");
    QTest::addColumn<QString>("debut");
    // Both characters lie beyond U+FFFF, so each takes two UTF-16 units in a QString and counts as
    // one character.
    const QString emoji = QStringLiteral("\U0001F600");
    const QString cjkB = QStringLiteral("\U00020000");
    QTest::newRow("latin, shorter") << QStringLiteral("abc") << 5 << 3 << QStringLiteral("abc");
    QTest::newRow("latin, cut") << QStringLiteral("abcdef") << 4 << 6 << QStringLiteral("abcd");
    // Three characters end at unit 6, so left(6) keeps three whole pairs; cutting at unit 3 would
    // split the second one.
    QTest::newRow("emoji, pairs kept whole") << emoji.repeated(4) << 3 << 4 << emoji.repeated(3);
    // Four units exceed the limit of 3, but only two characters are there, so nothing is cut.
    QTest::newRow("emoji, count fits in units") << emoji.repeated(2) << 3 << 2 << emoji.repeated(2);
    // "a" and three pairs make 7 units but 4 characters; the first two characters end at unit 3.
    QTest::newRow("extension B after latin")
        << (QStringLiteral("a") + cjkB.repeated(3)) << 2 << 4 << (QStringLiteral("a") + cjkB);
    // A lone half counts as one character, as the database would refuse it anyway.
    QTest::newRow("lone high surrogate") << (QString(QChar(0xD83D)) + QStringLiteral("bc")) << 2 << 3
                                         << (QString(QChar(0xD83D)) + QStringLiteral("b"));
    QTest::newRow("empty") << QString() << 3 << 0 << QString();
}

void tst_SuperString::caracteres()
{
    QFETCH(QString, texte);
    QFETCH(int, nombre);
    QFETCH(int, caracteres);
    QFETCH(QString, debut);
    QCOMPARE(NombreCaracteres(texte), caracteres);
    // FinCaracteres() takes a number of characters and returns a position in UTF-16 units, which
    // is what left() expects. A text shorter than the limit comes back whole.
    QCOMPARE(texte.left(FinCaracteres(texte, nombre)), debut);
}

QTEST_GUILESS_MAIN(tst_SuperString)
#include "tst_SuperString.moc"
