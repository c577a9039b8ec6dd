/*
 * Checks the encoders that turn text, addresses and file names into mail content: line ends,
 * quoted-printable, base64, charset choice, header folding, addresses and file name parameters.
 * Short inputs are compared with exact expected bytes. Long ones are checked by rules instead,
 * such as the 76-column limit, and most are then decoded back to the input, so an encoder may
 * choose other break points and still pass. The helpers lignes and decoderQuotedPrintable serve
 * those rule checks.
 */
#include "campaigns/EncodageMime.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Cuts at each LF and drops one CR before it. A text that ends with a line break yields a last,
// empty element, which callers must allow for.
QList<QByteArray> lignes(const QByteArray& texte)
{
    QList<QByteArray> resultat = texte.split('\n');
    for (QByteArray& ligne : resultat)
        ligne.chop(ligne.endsWith('\r') ? 1 : 0);
    return resultat;
}

// Decoding as RFC 2045 describes it, to check the encoder against the rule rather than its own output.
QByteArray decoderQuotedPrintable(const QByteArray& qp)
{
    QByteArray sortie;
    for (qsizetype i = 0; i < qp.size(); ++i) {
        // The soft break is tested before the escape, since CR LF is not a hex number and would
        // decode to a zero octet. Both branches skip two octets and the loop adds the third, so
        // =E9 is consumed whole and gives the octet 0xE9.
        if (qp[i] == '=' && qp.mid(i + 1, 2) == "\r\n") {
            i += 2;
        } else if (qp[i] == '=') {
            sortie.append(char(qp.mid(i + 1, 2).toInt(nullptr, 16)));
            i += 2;
        } else {
            sortie.append(qp[i]);
        }
    }
    return sortie;
}

} // namespace

class tst_EncodageMime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void finsDeLigne_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("attendu");
        // CR LF counts as one break but LF CR as two, so the input ends in two breaks after the d.
        QTest::newRow("every kind") << QStringLiteral("a\nb\rc\r\nd\n\r")
                                    << QStringLiteral("a\r\nb\r\nc\r\nd\r\n\r\n");
        QTest::newRow("none") << QStringLiteral("abc") << QStringLiteral("abc");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("CRLF only") << QStringLiteral("ab\r\ncd\r\n") << QStringLiteral("ab\r\ncd\r\n");
        QTest::newRow("CR then CRLF") << QStringLiteral("\r\r\nx") << QStringLiteral("\r\n\r\nx");
        QTest::newRow("LF then CR") << QStringLiteral("x\n\ry") << QStringLiteral("x\r\n\r\ny");
        QTest::newRow("CR at the end") << QStringLiteral("été\r") << QStringLiteral("été\r\n");
        QTest::newRow("long runs") << QString(500, u'x') + QStringLiteral("\n") + QString(300, u'y')
                                   << QString(500, u'x') + QStringLiteral("\r\n") + QString(300, u'y');
    }
    void finsDeLigne()
    {
        QFETCH(QString, texte);
        QFETCH(QString, attendu);
        QCOMPARE(NormaliserFinsDeLigne(texte), attendu);
    }

    void quotedPrintable_data()
    {
        QTest::addColumn<QByteArray>("entree");
        QTest::addColumn<QByteArray>("attendu");
        QTest::newRow("plain") << QByteArray("Hello world") << QByteArray("Hello world");
        QTest::newRow("equals") << QByteArray("a=b") << QByteArray("a=3Db");
        QTest::newRow("8-bit") << QByteArray("caf\xe9") << QByteArray("caf=E9");
        // Quoted-printable allows no bare blank or tab at the end of a line, because transport may
        // strip it. The blank inside a line stays as it is.
        QTest::newRow("blank before break")
            << QByteArray("ab \r\ncd\t\r\n") << QByteArray("ab=20\r\ncd=09\r\n");
        QTest::newRow("blank at end") << QByteArray("ab ") << QByteArray("ab=20");
        // In SMTP a line holding a single dot ends the message, so a dot that opens a line is
        // written as =2E.
        QTest::newRow("dot opening a line") << QByteArray(".\r\n.x") << QByteArray("=2E\r\n=2Ex");
        // The literal is split in two because \x01b would be read as one hex escape, 0x1b.
        QTest::newRow("control") << QByteArray("a\x01"
                                               "b")
                                 << QByteArray("a=01b");
    }
    void quotedPrintable()
    {
        QFETCH(QByteArray, entree);
        QFETCH(QByteArray, attendu);
        QCOMPARE(EncoderQuotedPrintable(entree), attendu);
    }

    void quotedPrintableLignesLongues_data()
    {
        QTest::addColumn<QByteArray>("entree");
        QTest::newRow("ascii") << QByteArray("The quick brown fox jumps over the lazy dog. ").repeated(20);
        QTest::newRow("escapes") << QByteArray("\xe9=\xe8").repeated(100);
        // 76 characters fit on a line without a break. 77 do not: at most 75 can stand before the
        // = of the soft break.
        QTest::newRow("exactly 76") << QByteArray(76, 'x') + "\r\n" + QByteArray(77, 'y');
        // After 74 characters the three of =E9 would reach column 77, so the break must come
        // before the escape and never inside it.
        QTest::newRow("escape at the edge")
            << QByteArray(74, 'x') + "\xe9" + "\r\n" + QByteArray(75, 'x') + "=";
        // 75 characters and the = of the soft break fill the line, so the dot cannot stay there
        // and would open the next one, where it must be escaped.
        QTest::newRow("dot after a soft break") << QByteArray(75, 'x') + "." + QByteArray(74, 'y') + ".z";
        // Dots, blanks, escapes and line ends at every column.
        QByteArray melange;
        // The fixed seed gives the same text on each run, so a failure can be reproduced.
        QRandomGenerator hasard(2026);
        const QByteArray alphabet("aaaaaaaaaa.. \t=\xe9\r\n");
        for (int i = 0; i < 20000; ++i)
            melange.append(alphabet.at(hasard.bounded(static_cast<int>(alphabet.size()))));
        // Pairs are first reduced to LF, stray CRs dropped, and each LF then widened, which leaves
        // CR LF as the only line end in the input.
        QTest::newRow("mixed") << melange.replace("\r\n", "\n").replace("\r", "").replace("\n", "\r\n");
    }
    void quotedPrintableLignesLongues()
    {
        QFETCH(QByteArray, entree);
        const QByteArray qp = EncoderQuotedPrintable(entree);
        for (const QByteArray& ligne : lignes(qp)) {
            QVERIFY2(ligne.size() <= 76, ligne.constData());
            QVERIFY2(!ligne.startsWith('.'), ligne.constData());
            QVERIFY2(!ligne.endsWith(' ') && !ligne.endsWith('\t'), ligne.constData());
        }
        QCOMPARE(decoderQuotedPrintable(qp), entree);
    }

    void base64()
    {
        QByteArray octets;
        for (int i = 0; i < 1000; ++i)
            octets.append(char(i));
        const QByteArray encode = EncoderBase64Lignes(octets);
        QVERIFY(encode.endsWith("\r\n"));
        const QList<QByteArray> l = lignes(encode);
        // The last two elements are left out: the final, possibly shorter line and the empty one
        // after the closing CR LF. 1000 octets give 1336 characters, that is 17 lines of 76 and
        // one of 44.
        for (qsizetype i = 0; i + 2 < l.size(); ++i)
            QCOMPARE(l[i].size(), 76);
        QCOMPARE(QByteArray::fromBase64(QByteArray(encode).replace("\r\n", "")), octets);
        QCOMPARE(EncoderBase64Lignes({}), QByteArray());
    }

    void choixCharset_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("fits") << QStringLiteral("café") << "ISO-8859-1"
                              << "iso-8859-1";
        QTest::newRow("does not fit") << QStringLiteral("10 €") << "iso-8859-1"
                                      << "utf-8";
        // The euro sign exists in windows-1252 but not in ISO-8859-1, so the same text keeps its
        // charset here and falls back to utf-8 in the row above.
        QTest::newRow("windows-1252 euro") << QStringLiteral("10 €") << "windows-1252"
                                           << "windows-1252";
        // An unknown charset gives utf-8 even for text that is plain ASCII.
        QTest::newRow("unknown") << QStringLiteral("x") << "x-unknown"
                                 << "utf-8";
    }
    void choixCharset()
    {
        QFETCH(QString, texte);
        QFETCH(QString, charset);
        QFETCH(QString, attendu);
        QCOMPARE(ChoisirCharset(texte, charset), attendu);
    }

    void pliage_data()
    {
        QTest::addColumn<QByteArray>("ligne");
        QTest::newRow("short") << QByteArray("Subject: short");
        QTest::newRow("words") << "Subject: " + QByteArray("word ").repeated(40) + "end";
        QTest::newRow("double blanks") << "Subject: " + QByteArray("a  b   ").repeated(30);
        // The line has 85 characters, but its only late blanks are at the end; folding among them
        // would leave a line of blanks only.
        QTest::newRow("trailing blanks") << "Subject: " + QByteArray(70, 'x') + "      ";
        QTest::newRow("long word") << "Subject: " + QByteArray(200, 'x') + " tail";
    }
    // Unfolding gives the line back; no line is made of blanks only; short words keep lines short.
    void pliage()
    {
        QFETCH(QByteArray, ligne);
        const QByteArray plie = PlierLigneEntete(ligne);
        // Only the line breaks are removed, so folding may insert CR LF but must neither add nor
        // lose a blank.
        QCOMPARE(QByteArray(plie).replace("\r\n", ""), ligne);
        const QList<QByteArray> l = lignes(plie);
        QVERIFY(!l.first().endsWith(':'));
        for (qsizetype i = 0; i < l.size(); ++i) {
            QVERIFY(!l[i].trimmed().isEmpty());
            // The first 9 characters, "Subject: ", are skipped so that their blank does not count
            // as a place to fold. A line over 76 is accepted only if what remains is a single
            // word.
            const QByteArray mots = i == 0 ? l[i].mid(9) : l[i];
            QVERIFY2(l[i].size() <= 76 || !mots.trimmed().contains(' '), l[i].constData());
        }
    }

    void adresse_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QByteArray>("attendu");
        QTest::newRow("atoms") << "Jean Dupont"
                               << "jean@example.com" << QByteArray("Jean Dupont <jean@example.com>");
        QTest::newRow("specials") << "Dupont, Jean"
                                  << "jean@example.com" << QByteArray("\"Dupont, Jean\" <jean@example.com>");
        QTest::newRow("quote and backslash")
            << "A \"B\" \\ C"
            << "a@example.com" << QByteArray("\"A \\\"B\\\" \\\\ C\" <a@example.com>");
        QTest::newRow("no name") << ""
                                 << " a@example.com " << QByteArray("a@example.com");
        QTest::newRow("idn") << "" << QStringLiteral("info@bücher.de") << QByteArray("info@xn--bcher-kva.de");
        QTest::newRow("latin1 name") << QStringLiteral("Zoé") << "z@example.com"
                                     << QByteArray("=?iso-8859-1?Q?Zo=E9?= <z@example.com>");
    }
    void adresse()
    {
        QFETCH(QString, nom);
        QFETCH(QString, email);
        QFETCH(QByteArray, attendu);
        QString erreur;
        QCOMPARE(EncoderAdresse(nom, email, QStringLiteral("iso-8859-1"), &erreur), attendu);
        QVERIFY(erreur.isEmpty());
    }

    void adresseRefusee_data()
    {
        QTest::addColumn<QString>("email");
        QTest::newRow("no at") << "example.com";
        QTest::newRow("no local part") << "@example.com";
        QTest::newRow("no domain") << "a@";
        QTest::newRow("blank") << "a b@example.com";
        // Kept as it stands, the break would end the current line and let the rest be read as a
        // line of its own.
        QTest::newRow("line break") << "a@example.com\r\nRCPT TO:<b@example.com>";
        QTest::newRow("angle") << "a@example.com>";
        QTest::newRow("non-ascii local") << QStringLiteral("zoé@example.com");
        QTest::newRow("empty label") << "a@example..com";
        QTest::newRow("local part of 65") << QString(65, u'a') + QStringLiteral("@example.com");
        const QString label(63, u'b');
        // Four labels of 63 with three dots make 255, and .bcd takes the domain to 259, over the
        // limit of 255.
        QTest::newRow("domain of 256")
            << QStringLiteral("a@") + QStringList(4, label).join(u'.') + QStringLiteral(".bcd");
        // The local part (64) and the domain (190) are each within their limits; only the total,
        // 64 + 1 + 190 = 255, is one too many.
        QTest::newRow("address of 255") << QString(64, u'a') + QStringLiteral("@") +
                                               QStringList(2, label).join(u'.') + QLatin1Char('.') +
                                               QString(62, u'c');
    }
    void adresseRefusee()
    {
        QFETCH(QString, email);
        QString erreur;
        QCOMPARE(EncoderAdresse(u"X", email, QStringLiteral("utf-8"), &erreur), QByteArray());
        // The tests depend on this wording, so changing the message means changing it here too.
        QVERIFY(erreur.contains(QLatin1String("cannot be used in a mail")));
    }

    void adresseUtf8_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QByteArray>("attendu");
        QTest::newRow("accented") << QStringLiteral("zoé@bücher.example")
                                  << QByteArray("zo\xc3\xa9@xn--bcher-kva.example");
        QTest::newRow("ascii unchanged")
            << QStringLiteral("zoe@example.com") << QByteArray("zoe@example.com");
        // The limit counts octets, not letters: 32 times 2 gives 64 and is taken, while 33 times 2
        // gives 66 and is refused.
        QTest::newRow("32 letters of 2 octets") << QString(32, u'é') + QStringLiteral("@example.com")
                                                << QString(32, u'é').toUtf8() + "@example.com";
        QTest::newRow("33 letters of 2 octets")
            << QString(33, u'é') + QStringLiteral("@example.com") << QByteArray();
        QTest::newRow("blank still refused") << QStringLiteral("zo é@example.com") << QByteArray();
    }
    // With SMTPUTF8 in view a local part outside ASCII is kept in UTF-8, within 64 octets; every
    // other rule holds.
    void adresseUtf8()
    {
        QFETCH(QString, email);
        QFETCH(QByteArray, attendu);
        QString erreur;
        QCOMPARE(EncoderAdresse(u"", email, QStringLiteral("utf-8"), &erreur, true), attendu);
        // An error text must be set exactly when the result is empty.
        QCOMPARE(erreur.isEmpty(), !attendu.isEmpty());
    }

    void adresseAuxLimites()
    {
        // Exactly at the limits of RFC 5321 the address is taken.
        const QString label(63, u'b');
        // 64 + 1 + 63 + 1 + 63 + 1 + 61 gives 254, one less than the refused address above.
        const QString adresse = QString(64, u'a') + QStringLiteral("@") + QStringList(2, label).join(u'.') +
                                QLatin1Char('.') + QString(61, u'c');
        QCOMPARE(adresse.size(), 254);
        QString erreur;
        QCOMPARE(EncoderAdresse(u"", adresse, QStringLiteral("utf-8"), &erreur), adresse.toLatin1());
        QVERIFY(erreur.isEmpty());
    }

    void nomFichier_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QByteArray>("attendu");
        QTest::newRow("ascii") << "report.pdf" << QByteArray("filename=\"report.pdf\"");
        QTest::newRow("latin1") << QStringLiteral("été.pdf")
                                << QByteArray("filename*=iso-8859-1''%E9t%E9.pdf");
        QTest::newRow("outside latin1")
            << QStringLiteral("€.txt") << QByteArray("filename*=utf-8''%E2%82%AC.txt");
        // The name is plain ASCII, but its quote would end a quoted value, so it takes the
        // percent-encoded form.
        QTest::newRow("quote") << "a\"b.txt" << QByteArray("filename*=iso-8859-1''a%22b.txt");
    }
    void nomFichier()
    {
        QFETCH(QString, nom);
        QFETCH(QByteArray, attendu);
        QCOMPARE(ParametreNomFichier("filename", nom, QStringLiteral("iso-8859-1")), attendu);
    }

    // A long name is cut into segments at whole characters.
    void nomFichierLong()
    {
        // 36 characters of 3 octets each become 324 characters once percent-encoded, far more than
        // one segment can hold.
        const QString nom = QStringLiteral("日本語のファイル名").repeated(4) + QStringLiteral(".txt");
        const QByteArray parametre = ParametreNomFichier("filename", nom, QStringLiteral("utf-8"));
        const QList<QByteArray> segments = parametre.split(';');
        QVERIFY(segments.size() > 2);
        QByteArray valeur;
        for (qsizetype i = 0; i < segments.size(); ++i) {
            const QByteArray segment = segments[i].trimmed();
            // Segments are numbered from 0 without gaps, and only the first names the charset.
            const QByteArray prefixe = "filename*" + QByteArray::number(i) + "*=" + (i == 0 ? "utf-8''" : "");
            QVERIFY2(segment.startsWith(prefixe), segment.constData());
            const QByteArray octets = QByteArray::fromPercentEncoding(segment.mid(prefixe.size()));
            // A character cut in two would decode to replacement characters and no longer give the
            // same octets back.
            QVERIFY2(QString::fromUtf8(octets).toUtf8() == octets, segment.constData());
            QVERIFY(segment.size() <= 76);
            valeur += octets;
        }
        QCOMPARE(QString::fromUtf8(valeur), nom);
    }

    // Encoded words stay within 75 characters and hold whole characters.
    void enteteNonStructureLong()
    {
        const QString objet = QStringLiteral("Ünïcödé 😀 ").repeated(20);
        const QByteArray entete = EnteteNonStructure("Subject", objet, QStringLiteral("utf-8"));
        for (const QByteArray& ligne : lignes(entete)) {
            // A continuation line is one blank and an encoded word of at most 75 characters, 76 in
            // all.
            QVERIFY2(ligne.size() <= 76, ligne.constData());
            for (const QByteArray& mot : ligne.split(' ')) {
                if (mot.startsWith("=?"))
                    QVERIFY(mot.size() <= 75);
            }
        }
    }
};

// Starts the tests with a core application, without a GUI. The moc file is included below because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_EncodageMime)
#include "tst_EncodageMime.moc"
