/*
 * Checks how WideSuperString reads single characters and searches for a pattern. Positions count
 * from 1, and reading outside the text gives the null character. One search call returns the
 * position of the first matched character, its companion the position just after the last one, and
 * both return -1 when nothing matches. The data functions fill tables whose column names and types
 * must agree with the QFETCH calls of the test they feed.
 */
#include "core/WideSuperString.h"

#include <QTest>

class tst_WideSuperString : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void caractere_data();
    void caractere();
    void recherche_data();
    void recherche();
    void copieIndependante();
};

void tst_WideSuperString::caractere_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<int>("position");
    QTest::addColumn<QChar>("attendu");

    QTest::newRow("first") << "abc" << 1 << QChar(u'a');
    QTest::newRow("last") << "abc" << 3 << QChar(u'c');
    // "abc" holds positions 1 to 3, so 4, 0 and -2 all fall outside and must give QChar(0), not
    // the nearest character.
    QTest::newRow("after the end") << "abc" << 4 << QChar(0);
    QTest::newRow("zero") << "abc" << 0 << QChar(0);
    QTest::newRow("negative") << "abc" << -2 << QChar(0);
    QTest::newRow("empty text") << "" << 1 << QChar(0);
    QTest::newRow("wide character") << QStringLiteral("x\u0416") << 2 << QChar(0x0416);
}

void tst_WideSuperString::caractere()
{
    QFETCH(QString, texte);
    QFETCH(int, position);
    QFETCH(QChar, attendu);

    const WideSuperString s(texte);
    QCOMPARE(s.DonnerLongueur(), texte.size());
    QCOMPARE(s.DonnerCaractere(position), attendu);
}

void tst_WideSuperString::recherche_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("motif");
    // Characters listed in sauts may stand between two pattern characters and are passed over. fin
    // is the last position a match may use, and -1 sets no limit.
    QTest::addColumn<QString>("sauts");
    QTest::addColumn<int>("debut");
    QTest::addColumn<int>("fin");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("positionFin");

    const QString blancs = QStringLiteral("\r\n\t ");
    QTest::newRow("side by side") << "xx<a href"
                                  << "<a"
                                  << "" << 1 << -1 << 3 << 5;
    QTest::newRow("two less-than signs") << "<<a"
                                         << "<a"
                                         << "" << 1 << -1 << 2 << 4;
    // "charset" takes positions 3 to 9, the blank is 10 and "=" is 11, so the end is 12. With
    // skipped characters the end cannot be worked out as start plus pattern length.
    QTest::newRow("blanks skipped") << "a charset = b"
                                    << "charset=" << blancs << 1 << -1 << 3 << 12;
    QTest::newRow("line break skipped") << "char\r\nset="
                                        << "charset=" << blancs << 1 << -1 << 1 << 11;
    QTest::newRow("no skip set needs adjacency") << "charset ="
                                                 << "charset="
                                                 << "" << 1 << -1 << -1 << -1;
    QTest::newRow("other character between") << "charsXet="
                                             << "charset=" << blancs << 1 << -1 << -1 << -1;
    QTest::newRow("skip before the pattern is not part of it") << "  ab"
                                                               << "ab" << blancs << 1 << -1 << 3 << 5;
    QTest::newRow("start after the match") << "ab ab"
                                           << "ab"
                                           << "" << 2 << -1 << 4 << 6;
    QTest::newRow("start on the match") << "ab ab"
                                        << "ab"
                                        << "" << 4 << -1 << 4 << 6;
    // A start below 1 finds nothing; it is not moved up to 1, although the pattern stands there.
    QTest::newRow("start zero") << "ab"
                                << "ab"
                                << "" << 0 << -1 << -1 << -1;
    QTest::newRow("start negative") << "ab"
                                    << "ab"
                                    << "" << -3 << -1 << -1 << -1;
    QTest::newRow("end cuts the match") << "abc"
                                        << "abc"
                                        << "" << 1 << 2 << -1 << -1;
    // The limit is inclusive: with fin at 3 the "c" at position 3 still counts, while fin at 2 in
    // the row before loses the match.
    QTest::newRow("end on the last character") << "abc"
                                               << "abc"
                                               << "" << 1 << 3 << 1 << 4;
    QTest::newRow("end before start") << "abab"
                                      << "ab"
                                      << "" << 3 << 2 << -1 << -1;
    QTest::newRow("end beyond the text") << "ab"
                                         << "ab"
                                         << "" << 1 << 50 << 1 << 3;
    QTest::newRow("case is exact") << "ABC"
                                   << "abc"
                                   << "" << 1 << -1 << -1 << -1;
    // The attempt from position 1 fails on the second "a", yet that same "a" begins the match, so
    // the search must resume at 2 and not after the characters already read.
    QTest::newRow("false start then match") << "aab"
                                            << "ab"
                                            << "" << 1 << -1 << 2 << 4;
    // From position 1 the blank at 2 is skipped and "x" at 3 breaks the attempt. The next "a" is
    // at 5, blanks 6 and 7 are skipped, "b" is at 8, and the end is 9.
    QTest::newRow("false start across skips") << "a x a  b"
                                              << "ab"
                                              << " " << 1 << -1 << 5 << 9;
    QTest::newRow("empty text") << ""
                                << "<a"
                                << "" << 1 << -1 << -1 << -1;
    // An empty pattern counts as not found instead of matching at the start position.
    QTest::newRow("empty pattern") << "abc"
                                   << ""
                                   << "" << 1 << -1 << -1 << -1;
    QTest::newRow("single character") << "a>b"
                                      << ">"
                                      << "" << 1 << -1 << 2 << 3;
}

void tst_WideSuperString::recherche()
{
    QFETCH(QString, texte);
    QFETCH(QString, motif);
    QFETCH(QString, sauts);
    QFETCH(int, debut);
    QFETCH(int, fin);
    QFETCH(int, position);
    QFETCH(int, positionFin);

    const WideSuperString s(texte);
    QCOMPARE(s.TrouverMotif(motif, sauts, debut, fin), position);
    QCOMPARE(s.TrouverFinMotif(motif, sauts, debut, fin), positionFin);
}

// Changes the source string after construction and expects both the search and the character read
// to give the old text. Index 1 of the QString is position 2 of the WideSuperString.
void tst_WideSuperString::copieIndependante()
{
    QString texte = QStringLiteral("<a");
    const WideSuperString s(texte);
    texte[1] = u'b';
    QCOMPARE(s.TrouverMotif(u"<a", {}, 1), 1);
    QCOMPARE(s.DonnerCaractere(2), QChar(u'a'));
}

QTEST_GUILESS_MAIN(tst_WideSuperString)
#include "tst_WideSuperString.moc"
