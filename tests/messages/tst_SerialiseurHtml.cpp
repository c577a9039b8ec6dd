/*
 * Checks HTML parsing and writing on short sources, with no application object. A data function
 * supplies rows of source and expected text, and its test runs once for each row. The writing test
 * parses and rewrites a source in one call, then rewrites the result a second time to show that
 * the written form is stable. Decoding of character references is tested alone, and the two last
 * tests look at the parsed tree itself: the picture addresses found in it, then its nodes,
 * attributes and text. The tests share no state.
 */
#include "messages/AnalyseurHtml.h"
#include "messages/SerialiseurHtml.h"

#include <QTest>

class tst_SerialiseurHtml : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An expected text is also the input of the second pass in ecriture, so it must already be in
    // final form: a row whose expected text would change when rewritten fails there.
    void ecriture_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("names lower-cased, values quoted") << "<P ALIGN=center Class='a'>x</P>"
                                                          << "<p align=\"center\" class=\"a\">x</p>\n";
        QTest::newRow("minimised attribute written out")
            << "<input type=checkbox CHECKED>"
            << "<input type=\"checkbox\" checked=\"checked\" />\n";
        QTest::newRow("void elements closed") << "<p>a<br>b<img src=x.gif></p>"
                                              << "<p>a<br />b<img src=\"x.gif\" /></p>\n";
        // The inner double quotes become references because the value is rewritten between double
        // quotes. The bare > of the source comes out as &gt;.
        QTest::newRow("markup characters and quotes")
            << "<p title='say \"hi\" &amp; go'>1 &lt; 2 &amp;&amp; 3 > 2</p>"
            << "<p title=\"say &quot;hi&quot; &amp; go\">1 &lt; 2 &amp;&amp; 3 &gt; 2</p>\n";
        // The written form depends on the character: é fits in 8 bits and stays, U+20AC has a
        // named reference, and U+4E2D has none here, so it is written in decimal (0x4E2D = 20013).
        QTest::newRow("8-bit kept, wider characters as references")
            << QString::fromUtf8("<p>été &eacute; \u20ac \u2014 \u4e2d&nbsp;x</p>")
            << QString::fromUtf8("<p>été é &euro; &mdash; &#20013;&nbsp;x</p>\n");
        QTest::newRow("merge tags untouched") << "<a href=\"http://x/?id=[Indice Auto]\">[Email]</a>"
                                              << "<a href=\"http://x/?id=[Indice Auto]\">[Email]</a>\n";
        QTest::newRow("comment terminated") << "<p>a</p><!-- open"
                                            << "<p>a</p>\n<!-- open-->\n";
        // Values keep their case, as Red shows. The semicolon inside url(...) does not end the
        // property, and the data after it keeps its capitals.
        QTest::newRow("style property names lower-cased")
            << "<td STYLE=\"COLOR: Red; Background-Color:#FFF; "
               "background:url(data:image/png;base64,AB)\">x</td>"
            << "<td style=\"color: Red; background-color:#FFF; "
               "background:url(data:image/png;base64,AB)\">x</td>\n";
        QTest::newRow("empty cell and paragraph get a space")
            << "<table><tr><td></td><td> </td></tr></table><p></p>"
            << "<table>\n  <tr>\n    <td>&nbsp;</td>\n"
               "    <td>&nbsp;</td>\n  </tr>\n</table>\n<p>&nbsp;</p>\n";
        // The blanks after "all" stand before a block, so they are replaced by the line break and
        // indent of the paragraph.
        QTest::newRow("blocks indented, inline text kept")
            << "<!DOCTYPE html>\n<html><head><title>T</title></head>\n<body>\n  <div>Hello <b>you</b> all  "
               "\n  "
               "<p>x</p></div></body></html>"
            << "<!DOCTYPE html>\n<html>\n  <head>\n    <title>T</title>\n  </head>\n  <body>\n    <div>Hello "
               "<b>you</b> all\n      <p>x</p>\n    </div>\n  </body>\n</html>\n";
        QTest::newRow("line ends read as LF") << "<div>a\r\nb\rc</div>\r\n<pre>x\r\n</pre>"
                                              << "<div>a\nb\nc</div>\n<pre>x\n</pre>\n";
        // Script content is raw text: escaping its < or && would change the program.
        QTest::newRow("pre and script kept as written")
            << "<pre>  a\n <b>b</b>\n</pre><script>if (a < b && c) x();</script>"
            << "<pre>  a\n <b>b</b>\n</pre>\n<script>if (a < b && c) x();</script>\n";
        QTest::newRow("stray end tag dropped, open ones closed") << "<div><span>a</em></div><p>b"
                                                                 << "<div><span>a</span></div>\n<p>b</p>\n";
        QTest::newRow("implied ends of cells and rows")
            << "<table><tr><td>a<td>b<tr><td>c</table>"
            << "<table>\n  <tr>\n    <td>a</td>\n    <td>b</td>\n  </tr>\n  <tr>\n    <td>c</td>\n  "
               "</tr>\n</table>\n";
    }
    void ecriture()
    {
        QFETCH(QString, source);
        QFETCH(QString, attendu);
        const QString ecrit = SerialiseurHtml::Normaliser(source);
        QCOMPARE(ecrit, attendu);
        // What was written reads back to the same text.
        QCOMPARE(SerialiseurHtml::Normaliser(ecrit), ecrit);
    }

    void references_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("lu");
        QTest::newRow("named") << "a&amp;b &lt;&gt; &eacute;&Eacute;" << QString::fromUtf8("a&b <> éÉ");
        QTest::newRow("numeric") << "&#233;&#xE9;&#X20AC;" << QString::fromUtf8("éé€");
        // A reference without its closing semicolon is plain text too, so the last &amp stays as
        // it is.
        QTest::newRow("unknown kept") << "&bogus; & a&amp"
                                      << "&bogus; & a&amp";
        // Zero, a surrogate half (D800) and a number above the Unicode limit of 0x10FFFF name no
        // character.
        QTest::newRow("invalid number kept") << "&#0;&#xD800;&#99999999;"
                                             << "&#0;&#xD800;&#99999999;";
    }
    void references()
    {
        QFETCH(QString, texte);
        QFETCH(QString, lu);
        QCOMPARE(AnalyseurHtml::DecoderReferences(texte), lu);
    }

    void images()
    {
        const auto document = AnalyseurHtml::Analyser(
            u"<body BACKGROUND='fond.jpg'><img SRC=\"a b.png\"><table background=t.gif><tr><td><IMG "
            u"alt=x src='file:///tmp/c.png'></td></tr></table><img alt=none></body>");
        // Addresses are listed in document order, from backgrounds as well as pictures, whatever
        // the letter case of the names. The last picture has no source and adds nothing.
        QCOMPARE(AnalyseurHtml::Images(*document),
                 QStringList({"fond.jpg", "a b.png", "t.gif", "file:///tmp/c.png"}));
    }

    void structure()
    {
        // Attributes and elements come out as they went in, in order.
        const auto document = AnalyseurHtml::Analyser(u"<div id=a data-x='1' hidden><span>t</span></div>");
        QCOMPARE(document->enfants.size(), size_t(1));
        const NoeudHtml& div = *document->enfants[0];
        QCOMPARE(div.nom, QStringLiteral("div"));
        QCOMPARE(div.attributs.size(), 3);
        // The lookup ignores case: the attribute was written data-x.
        QCOMPARE(div.ValeurAttribut("DATA-X"), QStringLiteral("1"));
        // An attribute without a value differs from one with an empty value: the optional stays
        // unset.
        QVERIFY(!div.attributs[2].valeur.has_value());
        QCOMPARE(div.enfants[0]->enfants[0]->texte, QStringLiteral("t"));
    }
};

QTEST_APPLESS_MAIN(tst_SerialiseurHtml)
#include "tst_SerialiseurHtml.moc"
