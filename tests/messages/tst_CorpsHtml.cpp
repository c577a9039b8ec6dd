/*
 * Checks the helpers that prepare a message's HTML: paths turned into file addresses, percent
 * codes decoded, references made relative to the message's folder, value attributes quoted, and
 * the arguments and font sizes handed to an editor. These are static functions from input to
 * result, so their tests are mostly tables and share no state. RotationSauvegarde is the
 * exception: it keeps a copy number that the caller moves on after each copy, and its test works
 * on real files in a temporary folder.
 */
#include "messages/CorpsHtml.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_CorpsHtml : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void adresseObjet_data()
    {
        QTest::addColumn<QString>("chemin");
        QTest::addColumn<QString>("adresse");
        QTest::newRow("blank") << "/home/u/My Pics/x.png"
                               << "file:///home/u/My%20Pics/x.png";
        // A bare # would start a fragment and cut the path at /tmp/a, and a bare % would read as
        // the start of a code. Each becomes its byte in hexadecimal: # is 0x23, hence %23.
        QTest::newRow("reserved") << "/tmp/a#b%c*d+e<f>.gif"
                                  << "file:///tmp/a%23b%25c%2Ad%2Be%3Cf%3E.gif";
        // One é is two bytes in UTF-8, C3 and A9, so it gives two codes.
        QTest::newRow("accent as UTF-8") << "/tmp/été.jpg"
                                         << "file:///tmp/%C3%A9t%C3%A9.jpg";
        // Backslashes turn into slashes. A drive path has no leading slash, so a third one is put
        // before C:, where a path such as /tmp/x brings its own.
        QTest::newRow("backslashes") << "C:\\img\\x.png"
                                     << "file:///C:/img/x.png";
        // The ampersand comes out bare: this function codes for an address, and escaping for HTML
        // is a separate matter.
        QTest::newRow("kept") << "/a/b-c_d.~e(f)&g=h.png"
                              << "file:///a/b-c_d.~e(f)&g=h.png";
    }
    void adresseObjet()
    {
        QFETCH(QString, chemin);
        QFETCH(QString, adresse);
        QCOMPARE(CorpsHtml::AdresseObjet(chemin), adresse);
    }

    void decodage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("texte");
        QTest::newRow("blank") << "My%20Pics"
                               << "My Pics";
        QTest::newRow("utf-8 bytes") << "%C3%A9t%C3%A9"
                                     << "été";
        // The byte E9 alone is not valid UTF-8, so it is read as windows-1252. In the row above,
        // C3 A9 is a valid sequence and gives a single é.
        QTest::newRow("latin byte read as windows-1252") << "caf%E9"
                                                         << "café";
        QTest::newRow("zero dropped") << "a%00b"
                                      << "ab";
        // The percent sign goes together with the two characters after it, so zz does not stay in
        // the text.
        QTest::newRow("invalid dropped with its characters") << "a%zzb"
                                                             << "ab";
        QTest::newRow("lower-case digits") << "%2a"
                                           << "*";
    }
    void decodage()
    {
        QFETCH(QString, code);
        QFETCH(QString, texte);
        QCOMPARE(CorpsHtml::DecoderPourcent(code), texte);
    }

    void relativisation_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("resultat");
        QTest::newRow("under the folder") << "file:///home/u/msg/img/logo.png"
                                          << "img/logo.png";
        // The result is still an address inside the HTML, so its codes must not be decoded on the
        // way.
        QTest::newRow("encoded blank kept encoded") << "file:///home/u/msg/My%20Pics/a%20b.png"
                                                    << "My%20Pics/a%20b.png";
        // References come as the source writes them: the ampersand stays escaped.
        QTest::newRow("ampersand and blank") << "file:///home/u/msg/img%20x&amp;y.png"
                                             << "img%20x&amp;y.png";
        // A file outside the folder keeps its full address; no ../other/x.png is built.
        QTest::newRow("elsewhere keeps its address") << "file:///home/u/other/x.png"
                                                     << "file:///home/u/other/x.png";
        // The folder has to be compared with its closing slash: /home/u/msg is also the beginning
        // of /home/u/msg2, and cutting there would leave 2/x.png.
        QTest::newRow("sibling folder of the same prefix") << "file:///home/u/msg2/x.png"
                                                           << "file:///home/u/msg2/x.png";
        QTest::newRow("web address untouched") << "http://ex.fr/home/u/msg/x.png"
                                               << "http://ex.fr/home/u/msg/x.png";
        QTest::newRow("relative untouched") << "img/x.png"
                                            << "img/x.png";
        // The scheme is compared with its case, so an address starting with FILE: is left alone
        // even under the folder.
        QTest::newRow("scheme in other case untouched") << "FILE:///home/u/msg/x.png"
                                                        << "FILE:///home/u/msg/x.png";
    }
    void relativisation()
    {
        QFETCH(QString, reference);
        QFETCH(QString, resultat);
        QCOMPARE(CorpsHtml::RelativiserReference(reference, QStringLiteral("/home/u/msg/msg12.html")),
                 resultat);
    }

    // The caller supplies the list of references found in the source. The first is under the
    // message's folder and is shortened where it stands; the second is outside and stays.
    void relativisationDansLaSource()
    {
        const QString source =
            QStringLiteral("<img src=\"file:///home/u/msg/a.png\"><img src=\"file:///home/u/b.png\">");
        QCOMPARE(CorpsHtml::RelativiserReferences(
                     source,
                     {QStringLiteral("file:///home/u/msg/a.png"), QStringLiteral("file:///home/u/b.png")},
                     QStringLiteral("/home/u/msg/m.html")),
                 QStringLiteral("<img src=\"a.png\"><img src=\"file:///home/u/b.png\">"));
    }

    void valeursCotees_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("unquoted then blank") << "<input value=abc name=x>"
                                             << "<input value=\"abc\" name=x>";
        QTest::newRow("unquoted then >") << "<option value=3>Three</option>"
                                         << "<option value=\"3\">Three</option>";
        // Upper case is matched too, and only the quotes are added: the blank before the equals
        // sign and the case of the tag stay as written.
        QTest::newRow("any case, blank before =") << "<INPUT VALUE =abc>"
                                                  << "<INPUT VALUE =\"abc\">";
        QTest::newRow("double-quoted stays") << "<input value=\"a b\">"
                                             << "<input value=\"a b\">";
        QTest::newRow("single-quoted stays") << "<input value='a b'>"
                                             << "<input value='a b'>";
        // The same letters outside a tag are ordinary text, which the reader would see change.
        QTest::newRow("in text stays") << "<p>set value=5 here</p>"
                                       << "<p>set value=5 here</p>";
        QTest::newRow("in a comment stays") << "<!-- value=5 -->"
                                            << "<!-- value=5 -->";
        // The first pair of quotes lengthens the text by two characters, and the second value must
        // still be found at its new place.
        QTest::newRow("two in one tag") << "<x value=1><y value=2>"
                                        << "<x value=\"1\"><y value=\"2\">";
        // The value ends before the slash; taking everything up to > would give "7/" and spoil the
        // closing of the tag.
        QTest::newRow("self-closing") << "<input value=7/>"
                                      << "<input value=\"7\"/>";
        // Nothing ends this value, neither a blank nor >, so the source is returned unchanged.
        QTest::newRow("at the very end stays") << "<input value=7"
                                               << "<input value=7";
        // The name has to be value in full: here it is only the end of a longer attribute name.
        QTest::newRow("data-value is another attribute") << "<i data-value=1>"
                                                         << "<i data-value=1>";
    }
    void valeursCotees()
    {
        QFETCH(QString, source);
        QFETCH(QString, attendu);
        QCOMPARE(CorpsHtml::CoterValeurs(source), attendu);
    }

    void editeurExterne_data()
    {
        QTest::addColumn<QString>("editeur");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("plain editor") << "/usr/bin/bluefish" << QStringList{"/home/u/My Msg/m.html"};
        QTest::newRow("nvu in any case") << "/opt/Nvu/nvu" << QStringList{"-edit", "/home/u/My Msg/m.html"};
        // The word is looked for in the whole path of the editor, not just in the program's name:
        // here it is a folder.
        QTest::newRow("netscape") << "/opt/netscape/bin" << QStringList{"-edit", "/home/u/My Msg/m.html"};
        QTest::newRow("netscp6") << "/opt/Netscp6/x" << QStringList{"-edit", "/home/u/My Msg/m.html"};
    }
    // The path goes in with a detour, My Msg/../My Msg, and the expected argument has it resolved.
    void editeurExterne()
    {
        QFETCH(QString, editeur);
        QFETCH(QStringList, arguments);
        // The path is one argument, blanks and case kept: no shell reads it.
        QCOMPARE(
            CorpsHtml::ArgumentsEditeurExterne(editeur, QStringLiteral("/home/u/My Msg/../My Msg/m.html")),
            arguments);
    }

    // The item is a place in the list and the row name is the label found there. Places 1 to 7
    // give the HTML sizes 1 to 7, so the label 36 at place 7 gives 7. Place 0 and no selection
    // both give 3, the usual HTML size.
    void taillesPolice_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("taille");
        QTest::newRow("Default") << 0 << 3;
        QTest::newRow("8") << 1 << 1;
        QTest::newRow("12") << 3 << 3;
        QTest::newRow("36") << 7 << 7;
        QTest::newRow("nothing selected") << -1 << 3;
    }
    void taillesPolice()
    {
        QFETCH(int, item);
        QFETCH(int, taille);
        QCOMPARE(CorpsHtml::TailleHtmlPolice(item), taille);
    }

    // Seven copies leave six files, 0 to 5, the seventh overwriting copy 0.
    void rotationDesCopies()
    {
        QTemporaryDir dossier;
        const QString fichier = dossier.filePath(QStringLiteral("msg1.html"));
        // Declared outside the loop because it holds the number of the next copy; a new one on
        // each turn would start again.
        RotationSauvegarde rotation;
        for (int i = 0; i < 7; ++i) {
            QFile f(fichier);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Each pass writes its own number in the file, so the content of a copy tells which
            // pass made it.
            f.write(QByteArray::number(i));
            // Closing writes out the buffered data; a copy made before that could be empty.
            f.close();
            QVERIFY(rotation.Copier(fichier, QStringLiteral(".load.bak")));
            // The caller moves the number on after the copy. It goes from 5 back to 0, which is
            // why the seventh pass meets a file that already exists.
            rotation.Avancer();
        }
        QStringList copies = QDir(dossier.path()).entryList({QStringLiteral("*.load.bak*")});
        copies.sort();
        QCOMPARE(copies.size(), 6);
        QCOMPARE(copies.first(), QStringLiteral("msg1.html.load.bak0"));
        QCOMPARE(copies.last(), QStringLiteral("msg1.html.load.bak5"));
        QFile zero(fichier + QStringLiteral(".load.bak0"));
        QVERIFY(zero.open(QIODevice::ReadOnly));
        // QFile::copy alone refuses an existing target, so the content 6 shows that copy 0 was
        // really replaced by the last pass.
        QCOMPARE(zero.readAll(), QByteArray("6"));
        // Seven steps over six numbers end on 1, the next copy to be overwritten.
        QCOMPARE(rotation.Valeur(), 1);
        // A missing file makes no copy.
        QVERIFY(!rotation.Copier(dossier.filePath(QStringLiteral("absent.html")), QStringLiteral(".bak")));
    }
};

QTEST_GUILESS_MAIN(tst_CorpsHtml)
#include "tst_CorpsHtml.moc"
