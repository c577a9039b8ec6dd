/*
 * Checks how the objects an HTML body refers to, such as pictures and pages, are found, turned
 * into local paths and mirrored in the ObjetsMessages table. A body is first reduced to the text
 * of its tags, and extraction reads that reduced text. Synchronising takes the body from the file
 * a message row names and rewrites the object rows of that message. The string functions are
 * tested on literals, while each database test builds its own SQLite fixture and reads the rows
 * back as text lines.
 */
#include "support/BaseMessagesTest.h"

#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "messages/ObjetsMessage.h"

#include <QFile>
#include <QSqlRecord>
#include <QTest>

namespace {

// "name|type|1" per object, for readable comparisons.
QStringList decrire(const QList<Objet>& objets)
{
    QStringList lignes;
    for (const Objet& objet : objets)
        lignes << objet.Nom + QLatin1Char('|') + objet.TypeMime + QLatin1Char('|') +
                      QString::number(objet.PeutInclure ? 1 : 0);
    return lignes;
}

} // namespace

class tst_ObjetsMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void objetVide();
    void texteBalises_data();
    void texteBalises();
    void extraire_data();
    void extraire();
    void extraireAjouteALaListe();
    void cheminLocal_data();
    void cheminLocal();
    void synchroniser();
    void synchroniserSansChangement_data();
    void synchroniserSansChangement();
    void synchroniserNomLong();
    void taille();

private:
    QSqlRecord ligneMessage(BaseMessagesTest& base, int indice);
    QStringList lignesObjets(BaseMessagesTest& base, int indice);
};

QSqlRecord tst_ObjetsMessage::ligneMessage(BaseMessagesTest& base, int indice)
{
    RequeteLiberee requete = base.sgbd().OuvrirRequeteFormat(
        QStringLiteral("select * from Messages where [Indice Message] = %d"), indice);
    // The record is taken by value, so it stays usable after the query object goes out of scope.
    const QSqlRecord ligne = requete->Enregistrement();
    return ligne;
}

QStringList tst_ObjetsMessage::lignesObjets(BaseMessagesTest& base, int indice)
{
    QStringList lignes;
    // Sorting by number gives the lines a fixed order, so the tests can compare them with a
    // literal list.
    RequeteLiberee requete = base.sgbd().OuvrirRequeteFormat(
        QStringLiteral("select * from ObjetsMessages where [Indice Message] = %d order by [No Objet]"),
        indice);
    for (; !requete->Eof(); requete->Suivant()) {
        SGBD& s = base.sgbd();
        // Each line reads "number|name|type|flags", the flags being Inclure, Possible Inclure and
        // A Supprimer. So 110 means the first two are set and the third is not.
        lignes << requete->Texte(QStringLiteral("No Objet")) + QLatin1Char('|') +
                      requete->Texte(QStringLiteral("Objet")) + QLatin1Char('|') +
                      requete->Texte(QStringLiteral("Type Objet")) + QLatin1Char('|') +
                      QString::number(s.LireBooleen(requete->Valeur(QStringLiteral("Inclure")))) +
                      QString::number(s.LireBooleen(requete->Valeur(QStringLiteral("Possible Inclure")))) +
                      QString::number(s.LireBooleen(requete->Valeur(QStringLiteral("A Supprimer"))));
    }
    return lignes;
}

void tst_ObjetsMessage::objetVide()
{
    // A bool left without an initial value would be indeterminate here, so default construction
    // has to set PeutInclure to false.
    const Objet objet;
    QVERIFY(objet.Nom.isEmpty());
    QVERIFY(objet.TypeMime.isEmpty());
    QVERIFY(!objet.PeutInclure);
}

void tst_ObjetsMessage::texteBalises_data()
{
    QTest::addColumn<QString>("corps");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("empty") << ""
                           << "";
    // "<a>" alone gives nothing, while "<p>" inside a longer body gives "!p": it is the length of
    // the body that decides, not the tag.
    QTest::newRow("three characters") << "<a>"
                                      << "";
    // "!" takes the place of "<", and ">" is dropped along with any text outside the tags.
    QTest::newRow("one tag") << "<img src=x>"
                             << "!img src=x";
    QTest::newRow("text between left out") << "a<p>text</p>b"
                                           << "!p!/p";
    // A tag with no ">" ends the work: what was gathered before it is kept and its own text is
    // left out.
    QTest::newRow("unclosed tag ends") << "<p>x<img src=y"
                                       << "!p";
    QTest::newRow("no tag") << "plain text"
                            << "";
    // A ">" that no "<" precedes is passed over, and the tag after it is still found.
    QTest::newRow("closing before opening") << "a > b <i>"
                                            << "!i";
}

void tst_ObjetsMessage::texteBalises()
{
    QFETCH(QString, corps);
    QFETCH(QString, attendu);
    QCOMPARE(ConstruireTexteBalises(corps), attendu);
}

void tst_ObjetsMessage::extraire_data()
{
    QTest::addColumn<QString>("corps");
    QTest::addColumn<QStringList>("attendu");

    // The extension is recognised whatever its case, but the name is listed exactly as the body
    // spells it.
    QTest::newRow("picture, case kept")
        << "<img src=\"images/Logo.GIF\">" << QStringList{"images/Logo.GIF|image/gif|1"};
    // A name may also start after the bracket or the quote of a css url(), not just after an
    // attribute's equals sign.
    QTest::newRow("css url") << "<div style=\"background:url(bg.jpg)\">"
                             << QStringList{"bg.jpg|image/jpeg|1"};
    QTest::newRow("css url quoted") << "<div style=\"background:url('bg.jpg')\">"
                                    << QStringList{"bg.jpg|image/jpeg|1"};
    QTest::newRow("single quotes") << "<img src='a.png'>" << QStringList{"a.png|image/x-png|1"};
    // Pictures on the web are listed too, but flagged as not includable. The next row shows that
    // the scheme is recognised in capitals as well.
    QTest::newRow("https picture not includable")
        << "<img src=\"https://cdn.ex.fr/a.png\">" << QStringList{"https://cdn.ex.fr/a.png|image/x-png|0"};
    QTest::newRow("http picture not includable")
        << "<img src=\"HTTP://cdn.ex.fr/a.gif\">" << QStringList{"HTTP://cdn.ex.fr/a.gif|image/gif|0"};
    // ".html" begins with ".htm", so a plain search for both extensions would meet this reference
    // twice; one entry is expected.
    QTest::newRow("page, no htm twin")
        << "<a href=\"page.html\">x</a>" << QStringList{"page.html|html/html|1"};
    QTest::newRow("same picture twice")
        << "<img src=\"a.gif\"><img src=\"a.gif\">" << QStringList{"a.gif|image/gif|1"};
    // Duplicates are found by exact name, so a.gif and A.GIF stay two objects although their type
    // is the same.
    QTest::newRow("names compared with case")
        << "<img src=\"a.gif\"><img src=\"A.GIF\">" << QStringList{"a.gif|image/gif|1", "A.GIF|image/gif|1"};
    // What follows the extension counts: ".tif" inside ".tiff" and ".gif" inside ".gifs" are no
    // match.
    QTest::newRow("tiff is none") << "<img src=\"photo.tiff\">" << QStringList{};
    QTest::newRow("gifs is none") << "<img src=\"a.gifs\">" << QStringList{};
    QTest::newRow("text outside tags ignored") << "<p>see photo.jpg</p>" << QStringList{};
    // The body names them from i to a, so the expected order a to i can come only from the table
    // of extensions, not from their place in the text. Of the nine, only the swf object is not
    // includable.
    QTest::newRow("all nine, in table order")
        << "<a href=\"i.htm\"></a><a href=\"h.html\"></a><embed src=\"g.swf\"><img src=\"f.png\">"
           "<img src=\"e.tif\"><img src=\"d.jpeg\"><img src=\"c.jpg\"><img src=\"b.bmp\"><img src=\"a.gif\">"
        << QStringList{"a.gif|image/gif|1",
                       "b.bmp|image/x-ms-bmp|1",
                       "c.jpg|image/jpeg|1",
                       "d.jpeg|image/jpeg|1",
                       "e.tif|image/tiff|1",
                       "f.png|image/x-png|1",
                       "g.swf|application/x-shockwave-flash|0",
                       "h.html|html/html|1",
                       "i.htm|html/html|1"};
    // Without quotes the blank ends the name, so alt is left out; the last row shows that a blank
    // inside quotes belongs to the name.
    QTest::newRow("unquoted value ends at a blank")
        << "<img src=pic.gif alt=\"x\">" << QStringList{"pic.gif|image/gif|1"};
    // The name runs from the start of the value, so "img.php?f=" is part of it, while the type
    // comes from the extension at its end.
    QTest::newRow("query string quoted")
        << "<img src=\"img.php?f=pic.gif\">" << QStringList{"img.php?f=pic.gif|image/gif|1"};
    QTest::newRow("query string unquoted")
        << "<img src=img.php?f=pic.gif>" << QStringList{"img.php?f=pic.gif|image/gif|1"};
    // Only a closing quote follows a.gif and nothing marks where the name starts, so no object is
    // listed.
    QTest::newRow("no start before the tag") << "<img a.gif\">" << QStringList{};
    QTest::newRow("blank inside quotes kept")
        << "<img src=\"my pic.gif\">" << QStringList{"my pic.gif|image/gif|1"};
}

void tst_ObjetsMessage::extraire()
{
    QFETCH(QString, corps);
    QFETCH(QStringList, attendu);
    QList<Objet> objets;
    // Extraction takes the reduced text with its "!" marks, not raw HTML, so the two functions are
    // run in this order.
    ExtraireObjetsHtml(ConstruireTexteBalises(corps), objets);
    QCOMPARE(decrire(objets), attendu);
}

void tst_ObjetsMessage::extraireAjouteALaListe()
{
    // a.gif is already held with another type and flag. Both must survive: the name alone makes a
    // duplicate, and the entry found is not updated.
    QList<Objet> objets{Objet(QStringLiteral("a.gif"), QStringLiteral("x/y"), false)};
    ExtraireObjetsHtml(QStringLiteral("!img src=\"a.gif\"!img src=\"b.gif\""), objets);
    QCOMPARE(decrire(objets), (QStringList{"a.gif|x/y|0", "b.gif|image/gif|1"}));
}

void tst_ObjetsMessage::cheminLocal_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("attendu");
    QTest::addColumn<bool>("relative");
    QTest::newRow("relative with escaped blank")
        << QStringLiteral("images/mon%20logo.gif") << QStringLiteral("/srv/msg/images/mon logo.gif") << true;
    QTest::newRow("utf-8 escapes") << QStringLiteral("caf%C3%A9.png")
                                   << QStringLiteral("/srv/msg/caf\u00e9.png") << true;
    // A lone E9 byte is not valid UTF-8, so it is read as windows-1252, where it is é. The row
    // above reaches the same letter through the UTF-8 pair C3 A9.
    QTest::newRow("windows-1252 escapes")
        << QStringLiteral("caf%E9.png") << QStringLiteral("/srv/msg/caf\u00e9.png") << true;
    QTest::newRow("backslashes") << QStringLiteral("img\\a.gif") << QStringLiteral("/srv/msg/img/a.gif")
                                 << true;
    QTest::newRow("file URL") << QStringLiteral("file:///home/u/a%20b.gif")
                              << QStringLiteral("/home/u/a b.gif") << false;
    // The host name localhost is dropped, so this form and the one with three slashes both give an
    // absolute local path.
    QTest::newRow("file URL of localhost")
        << QStringLiteral("file://localhost/home/u/a.gif") << QStringLiteral("/home/u/a.gif") << false;
    QTest::newRow("file URL in capitals")
        << QStringLiteral("FILE:///home/u/a.gif") << QStringLiteral("/home/u/a.gif") << false;
    // As the editor writes an inserted picture whose name holds "&" and a blank.
    QTest::newRow("file URL with an escaped ampersand") << QStringLiteral("file:///home/u/img%20x&amp;y.png")
                                                        << QStringLiteral("/home/u/img x&y.png") << false;
    QTest::newRow("relative with an escaped ampersand")
        << QStringLiteral("img%20x&amp;y.png") << QStringLiteral("/srv/msg/img x&y.png") << true;
    QTest::newRow("numeric reference")
        << QStringLiteral("a&#38;b.png") << QStringLiteral("/srv/msg/a&b.png") << true;
    // Here "&" comes out of percent decoding, whereas in the rows above it comes from an HTML
    // entity or a numeric reference.
    QTest::newRow("percent-encoded ampersand")
        << QStringLiteral("file:///home/u/a%26b.png") << QStringLiteral("/home/u/a&b.png") << false;
    QTest::newRow("bare ampersand") << QStringLiteral("a&b.png") << QStringLiteral("/srv/msg/a&b.png")
                                    << true;
    // Line ends inside a reference are removed, not turned into blanks.
    QTest::newRow("line ends inside")
        << QStringLiteral("file:///home/u/\r\na.gif") << QStringLiteral("/home/u/a.gif") << false;
    QTest::newRow("absolute") << QStringLiteral("/var/a.gif") << QStringLiteral("/var/a.gif") << false;
    QTest::newRow("web address unchanged")
        << QStringLiteral("https://a.fr/i.gif") << QStringLiteral("https://a.fr/i.gif") << false;
    QTest::newRow("single character") << QStringLiteral("a") << QStringLiteral("/srv/msg/a") << true;
    // An empty reference stays empty and does not become the folder of the page; it does not count
    // as relative either.
    QTest::newRow("empty") << QString() << QString() << false;
}

void tst_ObjetsMessage::cheminLocal()
{
    QFETCH(QString, reference);
    QFETCH(QString, attendu);
    QFETCH(bool, relative);
    // Relative references are resolved against the folder of this page, so "a" becomes
    // "/srv/msg/a".
    QCOMPARE(CheminLocalObjet(QStringLiteral("/srv/msg/page.html"), reference), attendu);
    QCOMPARE(EstReferenceObjetRelative(reference), relative);
}

void tst_ObjetsMessage::synchroniser()
{
    BaseMessagesTest base(BaseMessagesTest::Genre::SQLite);
    QVERIFY2(base.Erreur().isEmpty(), qPrintable(base.Erreur()));
    const QString chemin = base.EcrireFichier(
        QStringLiteral("msg5.html"),
        QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><img src=\"logo.gif\">"
                       "<img src=\"https://ex.fr/b.png\"><a href=\"page.html\">p</a></body></html>"));
    base.InsererMessage(5, chemin, true);
    // Message 6 has no HTML body, so its kept.gif row must survive both the rebuild of message 5
    // and a call on message 6 itself.
    base.InsererMessage(6, QString(), false);
    base.Executer(QStringLiteral(
        "insert into ObjetsMessages ([Indice Message], [No Objet], [Objet]) values (6, 0, 'kept.gif')"));
    // Number 7 makes the old row easy to tell apart: the rebuild must delete it and number the new
    // rows from 0.
    base.Executer(QStringLiteral(
        "insert into ObjetsMessages ([Indice Message], [No Objet], [Objet]) values (5, 7, 'old.gif')"));

    QVERIFY(SynchroniserObjetsMessage(base.sgbd(), ligneMessage(base, 5)));
    // The local picture and the page get 110, included and includable. The web picture is recorded
    // as well, but with 000.
    QCOMPARE(lignesObjets(base, 5),
             (QStringList{"0|logo.gif|image/gif|110", "1|https://ex.fr/b.png|image/x-png|000",
                          "2|page.html|html/html|110"}));
    QCOMPARE(lignesObjets(base, 6).size(), 1);

    // A new body replaces the rows; a message without an HTML body is left alone.
    base.EcrireFichier(QStringLiteral("msg5.html"), QStringLiteral("<body><img src=\"new.jpg\"></body>"));
    QVERIFY(SynchroniserObjetsMessage(base.sgbd(), ligneMessage(base, 5)));
    QCOMPARE(lignesObjets(base, 5), (QStringList{"0|new.jpg|image/jpeg|110"}));
    QVERIFY(SynchroniserObjetsMessage(base.sgbd(), ligneMessage(base, 6)));
    QCOMPARE(lignesObjets(base, 6).size(), 1);

    // By number: the same rebuild; a number without a row does nothing.
    base.EcrireFichier(QStringLiteral("msg5.html"), QStringLiteral("<body><img src=\"n.bmp\"></body>"));
    QVERIFY(SynchroniserObjetsMessage(base.sgbd(), 5));
    QCOMPARE(lignesObjets(base, 5), (QStringList{"0|n.bmp|image/x-ms-bmp|110"}));
    QVERIFY(SynchroniserObjetsMessage(base.sgbd(), 42));

    // Tags without objects still clear the message's rows.
    base.EcrireFichier(QStringLiteral("msg5.html"), QStringLiteral("<body><p>text</p></body>"));
    QVERIFY(SynchroniserObjetsMessage(base.sgbd(), ligneMessage(base, 5)));
    QCOMPARE(lignesObjets(base, 5), QStringList());
}

// In these three cases there is no tag text to work from, so the call succeeds and leaves the old
// row in place. A body that has tags but no object clears the rows instead, as synchroniser shows.
void tst_ObjetsMessage::synchroniserSansChangement_data()
{
    QTest::addColumn<QString>("contenu"); // null: no file
    QTest::newRow("missing file") << QString();
    // The empty literal gives a QString that is empty but not null, so isNull can tell this row
    // from the missing file.
    QTest::newRow("empty file") << "";
    QTest::newRow("no tag") << "just text, no markup";
}

void tst_ObjetsMessage::synchroniserSansChangement()
{
    QFETCH(QString, contenu);
    BaseMessagesTest base(BaseMessagesTest::Genre::SQLite);
    QVERIFY2(base.Erreur().isEmpty(), qPrintable(base.Erreur()));
    const QString chemin = contenu.isNull() ? base.Chemin(QStringLiteral("absent.html"))
                                            : base.EcrireFichier(QStringLiteral("msg.html"), contenu);
    base.InsererMessage(5, chemin, true);
    base.Executer(QStringLiteral(
        "insert into ObjetsMessages ([Indice Message], [No Objet], [Objet]) values (5, 0, 'old.gif')"));
    QVERIFY(SynchroniserObjetsMessage(base.sgbd(), ligneMessage(base, 5)));
    QCOMPARE(lignesObjets(base, 5).size(), 1);
}

void tst_ObjetsMessage::synchroniserNomLong()
{
    BaseMessagesTest base(BaseMessagesTest::Genre::SQLite);
    QVERIFY2(base.Erreur().isEmpty(), qPrintable(base.Erreur()));
    // The name is 304 characters long. left returns all of it when the limit is 304 or more, so
    // the test shows a cut only while LongueurMaxNomObjet is lower.
    const QString nom = QString(300, QLatin1Char('d')) + QStringLiteral(".gif");
    const QString chemin = base.EcrireFichier(QStringLiteral("msg.html"), "<img src=\"" + nom + "\">");
    base.InsererMessage(5, chemin, true);
    QVERIFY(SynchroniserObjetsMessage(base.sgbd(), ligneMessage(base, 5)));
    QCOMPARE(
        base.Lire(QStringLiteral("select Objet from ObjetsMessages where [Indice Message] = 5")).toString(),
        nom.left(LongueurMaxNomObjet));
}

void tst_ObjetsMessage::taille()
{
    BaseMessagesTest base(BaseMessagesTest::Genre::SQLite);
    QVERIFY2(base.Erreur().isEmpty(), qPrintable(base.Erreur()));
    // The contents are plain ASCII, one byte per character, so the files measure 1000 and 234
    // bytes.
    const QString html = base.EcrireFichier(QStringLiteral("m.html"), QString(1000, QLatin1Char('h')));
    const QString txt = base.EcrireFichier(QStringLiteral("m.txt"), QString(234, QLatin1Char('t')));
    // The third argument switches the HTML file on and the sixth the text file. Both give 1000 +
    // 234 = 1234, text alone 234 and HTML alone 1000.
    base.InsererMessage(1, html, true, {}, {}, true, txt);
    base.InsererMessage(2, html, false, {}, {}, true, txt);
    base.InsererMessage(3, html, true, {}, {}, false, txt);
    // The HTML file is switched on but does not exist; it counts as zero, which leaves the 234
    // bytes of the text file.
    base.InsererMessage(4, base.Chemin(QStringLiteral("none.html")), true, {}, {}, true, txt);
    QCOMPARE(CalculerTailleFichiersMessage(base.sgbd(), ligneMessage(base, 1)), qint64(1234));
    QCOMPARE(CalculerTailleFichiersMessage(base.sgbd(), ligneMessage(base, 2)), qint64(234));
    QCOMPARE(CalculerTailleFichiersMessage(base.sgbd(), ligneMessage(base, 3)), qint64(1000));
    QCOMPARE(CalculerTailleFichiersMessage(base.sgbd(), ligneMessage(base, 4)), qint64(234));
    // An empty record has none of the message columns, which raises an exception instead of
    // passing for a size of zero.
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, CalculerTailleFichiersMessage(base.sgbd(), QSqlRecord()));
    // Given a number, the function finds the row itself and reaches the same total. A number with
    // no row gives 0, not an exception.
    QCOMPARE(CalculerTailleFichiersMessage(base.sgbd(), 1), qint64(1234));
    QCOMPARE(CalculerTailleFichiersMessage(base.sgbd(), 42), qint64(0));
}

QTEST_GUILESS_MAIN(tst_ObjetsMessage)
#include "tst_ObjetsMessage.moc"
