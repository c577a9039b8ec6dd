/*
 * Checks the searches that HTML runs over a page: a plain search, the search for a link attribute
 * and the reading of a meta attribute. Positions count from 1 in the original text and -1 means
 * not found, so a caller subtracts 1 before indexing the QString. Comparison ignores case, but
 * positions and values are those of the text as given. Several rows fix results that a strict HTML
 * parser would not give, so a change in the scanning shows up here.
 */
#include "core/HTML.h"

#include <QTest>

class tst_HTML : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void longueur_data();
    void longueur();
    void chercher_data();
    void chercher();
    void attributLien_data();
    void attributLien();
    void parcoursDesLiens();
    void attributMeta_data();
    void attributMeta();
    void texteVide();
};

void tst_HTML::longueur_data()
{
    QTest::addColumn<QString>("texte");

    QTest::newRow("empty") << "";
    QTest::newRow("ascii") << "<p>x</p>";
    // U+0130 lower-cases to two characters with QString::toLower; positions must not move.
    QTest::newRow("dotted capital I") << QStringLiteral("\u0130<A HREF=x>");
}

void tst_HTML::longueur()
{
    QFETCH(QString, texte);
    // The length counts UTF-16 units, as QString::size() does.
    QCOMPARE(HTML(texte).DonnerLongueur(), texte.size());
}

void tst_HTML::chercher_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("motif");
    // Characters that the search may pass over in the text while matching the pattern.
    QTest::addColumn<QString>("sauts");
    QTest::addColumn<int>("debut");
    QTest::addColumn<int>("attendu");

    QTest::newRow("upper case text") << "x<BODY>"
                                     << "<body"
                                     << "" << 1 << 2;
    // The start is a position too: from 2 the first tag is already behind, and the second begins
    // at 4.
    QTest::newRow("from a later start") << "<p><p>"
                                        << "<p"
                                        << "" << 2 << 4;
    // The two blanks before SRC are not part of the match, which begins at the S, position 7. The
    // blank between C and = is skipped.
    QTest::newRow("with skips") << "<IMG  SRC ="
                                << "src="
                                << " " << 1 << 7;
    QTest::newRow("none") << "<p>"
                          << "<a"
                          << "" << 1 << -1;
    // Each U+0130 must count for one, which puts the tag at 3; searching a copy lengthened by
    // lower-casing would give 5.
    QTest::newRow("after a character that lengthens when lower-cased")
        << QStringLiteral("\u0130\u0130<Body>") << "<body"
        << "" << 1 << 3;
}

void tst_HTML::chercher()
{
    QFETCH(QString, texte);
    QFETCH(QString, motif);
    QFETCH(QString, sauts);
    QFETCH(int, debut);
    QFETCH(int, attendu);
    QCOMPARE(HTML(texte).Chercher(motif, sauts, debut), attendu);
}

void tst_HTML::attributLien_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<int>("debut");
    QTest::addColumn<int>("attendu");

    QTest::newRow("plain link") << "<a href=\"x\">y</a>" << 1 << 4;
    QTest::newRow("upper case and blank before =") << "<A HREF = 'x'>y</A>" << 1 << 4;
    // CR and LF inside the attribute name are skipped, and the position is still that of its first
    // letter.
    QTest::newRow("line break inside the name") << "<a hr\r\nef=x>y</a>" << 1 << 4;
    // An area tag has no closing tag, so its search stops at the > and the text behind it, as in
    // the next row, doesn't count.
    QTest::newRow("area ends at its >") << "<area shape=rect href=\"x\">" << 1 << 18;
    QTest::newRow("area without the attribute") << "<area shape=rect> href=x</a>" << 1 << -1;
    // For a link the search runs on to </a>, so an href in the visible text is found as well.
    QTest::newRow("href in the link content") << "<a name=n>see href=x</a>" << 1 << 15;
    QTest::newRow("name need not start a word") << "<a data-href='x'>y</a>" << 1 << 9;
    // The first <a has no </a> after it, which ends the whole search: the href of the second one
    // is not reported.
    QTest::newRow("a without </a> ends the search") << "<a name=n>x<a href=y>z" << 1 << -1;
    // Any tag beginning with <a other than area is taken for a link, and only </a> closes it;
    // </abbr> does not.
    QTest::newRow("abbr is searched like a link") << "<abbr title=t>x</abbr> href=y </a>" << 1 << 24;
    QTest::newRow("address is searched like a link") << "<address>href=1</address></a>" << 1 << 10;
    // The first link is complete but has no href, so the search goes on to the next one.
    QTest::newRow("second link") << "<a name=n>x</a><a href=y>z</a>" << 1 << 19;
    // Position 5 is inside the first href, past its h, so only the second link can match.
    QTest::newRow("start past the first link") << "<a href=1>x</a><a href=2>y</a>" << 5 << 19;
    QTest::newRow("no link") << "<p>href=x</p>" << 1 << -1;
    // Positions begin at 1; a start of 0 finds nothing even though the link is there.
    QTest::newRow("start zero") << "<a href=x>y</a>" << 0 << -1;
}

void tst_HTML::attributLien()
{
    QFETCH(QString, texte);
    QFETCH(int, debut);
    QFETCH(int, attendu);
    QCOMPARE(HTML(texte).ChercherAttributLien(u"href", debut), attendu);
}

void tst_HTML::parcoursDesLiens()
{
    // Callers walk the links by restarting just after each attribute found.
    const QString texte = QStringLiteral("<p><a href=1>a</a><AREA HREF=2><a name=x>b</a><a href=3>c</a></p>");
    const HTML html(texte);
    QList<QChar> valeurs;
    // Starting again at p + 1 is what makes the loop advance; from p the same attribute would be
    // found for ever. The final -1 ends it.
    for (int p = html.ChercherAttributLien(u"href", 1); p > 0; p = html.ChercherAttributLien(u"href", p + 1))
        valeurs.append(texte.at(p - 1 + 5));
    QCOMPARE(valeurs, (QList<QChar>{u'1', u'2', u'3'}));
}

void tst_HTML::attributMeta_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("attribut");
    QTest::addColumn<int>("debut");
    QTest::addColumn<QString>("attendu");

    // The value runs up to the quote that closes content, although charset is not an attribute of
    // its own here.
    QTest::newRow("content attribute")
        << "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
        << "charset" << 1 << "iso-8859-1";
    QTest::newRow("value keeps its case") << "<META CONTENT=\"text/html; CHARSET=ISO-8859-2\">"
                                          << "charset" << 1 << "ISO-8859-2";
    QTest::newRow("ends at the >") << "<meta charset=utf-8>"
                                   << "charset" << 1 << "utf-8";
    // The opening quote directly after the = already ends the value, so the result is empty.
    QTest::newRow("quoted value starts at the quote") << "<meta charset=\"utf-8\">"
                                                      << "charset" << 1 << "";
    QTest::newRow("meta without the attribute is passed over")
        << "<meta name=a content=b><meta charset=windows-1253>"
        << "charset" << 1 << "windows-1253";
    QTest::newRow("first meta that has it counts") << "<meta charset=iso-8859-5><meta charset=iso-8859-6>"
                                                   << "charset" << 1 << "iso-8859-5";
    // From position 2 the first <meta, at 1, is out of reach.
    QTest::newRow("start after the first meta") << "<meta charset=iso-8859-5><meta charset=iso-8859-6>"
                                                << "charset" << 2 << "iso-8859-6";
    QTest::newRow("blanks, CR and LF removed") << "<meta content=\"text/html; charset = \r\n utf-8 \r\n\">"
                                               << "charset" << 1 << "utf-8";
    QTest::newRow("attribute outside the tag") << "<meta name=x>charset=utf-8"
                                               << "charset" << 1 << "";
    // A tag that never closes yields nothing, even if the attribute can be read.
    QTest::newRow("meta without >") << "<meta charset=utf-8"
                                    << "charset" << 1 << "";
    QTest::newRow("no meta") << "<p charset=utf-8>"
                             << "charset" << 1 << "";
    QTest::newRow("other attribute") << "<meta name=\"generator\" content=\"x\">"
                                     << "name" << 1 << "";
    // Without a quote the value goes on to the >, blanks included. Only blanks at the ends are
    // removed, so the one in the middle stays.
    QTest::newRow("other attribute unquoted") << "<meta name=generator content=x>"
                                              << "name" << 1 << "generator content=x";
    // Values are 8-bit text: each character keeps its low byte, read in Windows-1252.
    QTest::newRow("low byte of a wide character")
        << QStringLiteral("<meta x=\u0141>") << "x" << 1 << QStringLiteral("A");
    // U+0180 keeps the byte 0x80. Windows-1252 reads it as the euro sign, whereas Latin-1 would
    // give a control character.
    QTest::newRow("low byte in the system code page")
        << QStringLiteral("<meta x=\u0180>") << "x" << 1 << QStringLiteral("\u20AC");
}

void tst_HTML::attributMeta()
{
    QFETCH(QString, texte);
    QFETCH(QString, attribut);
    QFETCH(int, debut);
    QFETCH(QString, attendu);
    QCOMPARE(HTML(texte).LireAttributMeta(attribut, debut), attendu);
}

void tst_HTML::texteVide()
{
    // The braces matter: with QString() this line would declare a function instead of an object.
    const HTML html(QString{});
    QCOMPARE(html.DonnerLongueur(), 0);
    // Even the first position lies beyond an empty text, so the searches must stop before reading
    // a character.
    QCOMPARE(html.Chercher(u"<a", {}, 1), -1);
    QCOMPARE(html.ChercherAttributLien(u"href", 1), -1);
    QCOMPARE(html.LireAttributMeta(u"charset", 1), QString());
}

QTEST_GUILESS_MAIN(tst_HTML)
#include "tst_HTML.moc"
