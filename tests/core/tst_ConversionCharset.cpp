/*
 * Checks conversions between Unicode text and bytes, by code page number or by charset name, and a
 * separate routine that writes Latin-1 as UTF-8 into a caller's buffer. Text conversions report
 * through an optional flag whether everything could be converted; what could not is replaced, by
 * "?" in a single-byte page and by U+FFFD in UTF-8 or in decoded text. An unknown page number
 * gives an empty result, while an unknown charset name falls back to UTF-8. The flag is preset to
 * the opposite of the expected value, so a call that never set it would fail.
 */
#include "core/ConversionCharset.h"
#include "core/Encodages.h"

#include <QTest>

#include <cstring>

class tst_ConversionCharset : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void latin1VersUtf8_data();
    void latin1VersUtf8();
    void caractereParCharset_data();
    void caractereParCharset();
    void octetsSansCaractere_data();
    void octetsSansCaractere();
    void caracteresSansOctet_data();
    void caracteresSansOctet();
    void tousLesOctets_data();
    void tousLesOctets();
    void texteLong();
    void utf8();
    void pageCodeInconnue();
    void charsetInconnuEstUtf8();
};

void tst_ConversionCharset::latin1VersUtf8_data()
{
    // A row gives the source, the buffer size passed, the count returned, the bytes written and
    // whether a zero follows them.
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("taille");
    QTest::addColumn<int>("resultat");
    QTest::addColumn<QByteArray>("ecrit");
    QTest::addColumn<bool>("zeroFinal");

    // Size 0 asks for the length: 1 byte for "A" and 2 for E9 make 3, the final zero not counted.
    QTest::newRow("length needed, no buffer") << QByteArray("A\xE9") << 0 << 3 << QByteArray() << false;
    // After "A" one byte is left, too little for C3 A9. The character is not split: the result is
    // 1, and no zero is written even though a byte remains.
    QTest::newRow("two-byte character does not fit")
        << QByteArray("A\xE9") << 2 << 1 << QByteArray("A") << false;
    QTest::newRow("exact fit, no room for zero")
        << QByteArray("A\xE9") << 3 << 3 << QByteArray("A\xC3\xA9") << false;
    // The zero is written only when the whole text fits with a byte to spare: 3 bytes in a buffer
    // of 4.
    QTest::newRow("room for zero") << QByteArray("A\xE9") << 4 << 3 << QByteArray("A\xC3\xA9") << true;
    QTest::newRow("empty source") << QByteArray() << 4 << 0 << QByteArray() << true;
    // Bytes 80 to FF become two bytes each, so these two give 4: C2 80 for the lowest and C3 BF
    // for the highest.
    QTest::newRow("bytes at both ends of the upper half")
        << QByteArray("\x80\xFF") << 10 << 4 << QByteArray("\xC2\x80\xC3\xBF") << true;
    QTest::newRow("ascii only") << QByteArray("abc") << 10 << 3 << QByteArray("abc") << true;
}

void tst_ConversionCharset::latin1VersUtf8()
{
    QFETCH(QByteArray, source);
    QFETCH(int, taille);
    QFETCH(int, resultat);
    QFETCH(QByteArray, ecrit);
    QFETCH(bool, zeroFinal);

    if (taille == 0) {
        QCOMPARE(ConvertirLatin1VersUtf8(source.constData(), nullptr, 0), resultat);
        // Even with a real buffer, size 0 must only measure and leave the byte alone.
        char octet = 'x';
        QCOMPARE(ConvertirLatin1VersUtf8(source.constData(), &octet, 0), resultat);
        QCOMPARE(octet, 'x');
        return;
    }
    // One byte more than the size announced, filled with "#", shows a write past the end: on the
    // exact fit of 3, index 3 must still hold "#".
    QByteArray tampon(taille + 1, '#');
    QCOMPARE(ConvertirLatin1VersUtf8(source.constData(), tampon.data(), taille), resultat);
    QCOMPARE(tampon.left(resultat), ecrit);
    if (zeroFinal)
        QCOMPARE(tampon.at(resultat), '\0');
    else if (resultat < tampon.size())
        QCOMPARE(tampon.at(resultat), '#');
    // Agrees with Qt's own Latin-1 to UTF-8 when the whole text fits.
    if (resultat == ConvertirLatin1VersUtf8(source.constData(), nullptr, 0))
        QCOMPARE(ecrit, QString::fromLatin1(source).toUtf8());
}

void tst_ConversionCharset::caractereParCharset_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("caractere");
    QTest::addColumn<QByteArray>("octets");

    QTest::newRow("utf-8") << "utf-8" << QStringLiteral("\u00E9") << QByteArray("\xC3\xA9");
    QTest::newRow("us-ascii") << "us-ascii"
                              << "A" << QByteArray("A");
    QTest::newRow("windows-1251") << "windows-1251" << QStringLiteral("\u0416") << QByteArray("\xC6");
    QTest::newRow("windows-1252") << "windows-1252" << QStringLiteral("\u20AC") << QByteArray("\x80");
    QTest::newRow("windows-1253") << "windows-1253" << QStringLiteral("\u03A9") << QByteArray("\xD9");
    QTest::newRow("windows-1254") << "windows-1254" << QStringLiteral("\u011F") << QByteArray("\xF0");
    QTest::newRow("windows-1255") << "windows-1255" << QStringLiteral("\u05D0") << QByteArray("\xE0");
    QTest::newRow("windows-1256") << "windows-1256" << QStringLiteral("\u0639") << QByteArray("\xDA");
    QTest::newRow("iso-8859-1") << "iso-8859-1" << QStringLiteral("\u00E9") << QByteArray("\xE9");
    // The name is given in capitals here, which shows that charset names match whatever their
    // case.
    QTest::newRow("iso-8859-2") << "ISO-8859-2" << QStringLiteral("\u0142") << QByteArray("\xB3");
    QTest::newRow("iso-8859-3") << "iso-8859-3" << QStringLiteral("\u011D") << QByteArray("\xF8");
    QTest::newRow("iso-8859-4") << "iso-8859-4" << QStringLiteral("\u0101") << QByteArray("\xE0");
    QTest::newRow("iso-8859-5") << "iso-8859-5" << QStringLiteral("\u0416") << QByteArray("\xB6");
    QTest::newRow("iso-8859-6") << "iso-8859-6" << QStringLiteral("\u0639") << QByteArray("\xD9");
    QTest::newRow("iso-8859-7") << "iso-8859-7" << QStringLiteral("\u03A9") << QByteArray("\xD9");
    QTest::newRow("iso-8859-8") << "iso-8859-8" << QStringLiteral("\u05D0") << QByteArray("\xE0");
}

void tst_ConversionCharset::caractereParCharset()
{
    QFETCH(QString, charset);
    QFETCH(QString, caractere);
    QFETCH(QByteArray, octets);

    // ASCII on both sides shows that the character tested neither swallows nor shifts its
    // neighbours.
    const QString texte = QStringLiteral("x ") + caractere + QStringLiteral(" y");
    const QByteArray attendus = QByteArray("x ") + octets + QByteArray(" y");
    bool complet = false;
    QCOMPARE(EncoderCharset(texte, charset, &complet), attendus);
    QVERIFY(complet);
    complet = false;
    QCOMPARE(DecoderCharset(attendus, charset, &complet), texte);
    QVERIFY(complet);
}

// Undefined bytes do not stop the decoding: each gives one U+FFFD, its neighbours are kept and the
// flag turns false.
void tst_ConversionCharset::octetsSansCaractere_data()
{
    QTest::addColumn<int>("pageCode");
    QTest::addColumn<QByteArray>("octets");
    QTest::addColumn<QString>("texte");

    QTest::newRow("us-ascii upper half") << 20127 << QByteArray("a\xE9z") << QStringLiteral("a\uFFFDz");
    QTest::newRow("iso-8859-3 hole") << 28593 << QByteArray("a\xA5z") << QStringLiteral("a\uFFFDz");
    QTest::newRow("windows-1253 hole") << 1253 << QByteArray("\xAA") << QStringLiteral("\uFFFD");
    // E0 decodes to U+05D0 and BF has no character, so a failure on the last byte must not lose
    // the text before it.
    QTest::newRow("iso-8859-8 hole at the end")
        << 28598 << QByteArray("\xE0\xBF") << QStringLiteral("\u05D0\uFFFD");
    // C3 announces a two-byte sequence, but the input ends there.
    QTest::newRow("utf-8 truncated sequence") << 65001 << QByteArray("a\xC3") << QStringLiteral("a\uFFFD");
}

void tst_ConversionCharset::octetsSansCaractere()
{
    QFETCH(int, pageCode);
    QFETCH(QByteArray, octets);
    QFETCH(QString, texte);

    bool complet = true;
    QCOMPARE(DecoderPageCode(octets, pageCode, &complet), texte);
    QVERIFY(!complet);
}

void tst_ConversionCharset::caracteresSansOctet_data()
{
    QTest::addColumn<int>("pageCode");
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QByteArray>("octets");

    QTest::newRow("cyrillic in iso-8859-1") << 28591 << QStringLiteral("a\u0416b") << QByteArray("a?b");
    QTest::newRow("euro in iso-8859-1") << 28591 << QStringLiteral("\u20AC") << QByteArray("?");
    // U+1F600 takes two UTF-16 units yet must give a single "?", so a surrogate pair is replaced
    // as a whole.
    QTest::newRow("non-BMP is one character") << 1251 << QStringLiteral("a\U0001F600b") << QByteArray("a?b");
    QTest::newRow("lone surrogate") << 28592 << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")
                                    << QByteArray("a?b");
    // With nothing after it to pair with, the surrogate must be handled without reading past the
    // end of the text.
    QTest::newRow("lone surrogate at the end")
        << 1255 << QStringLiteral("a") + QChar(0xD800) << QByteArray("a?");
    QTest::newRow("accent in us-ascii") << 20127 << QStringLiteral("caf\u00E9") << QByteArray("caf?");
    // UTF-8 can write its own replacement, so EF BF BD, which is U+FFFD, stands here in place of
    // "?". The literal is split because "b" is a hexadecimal digit and would otherwise be read as
    // part of the last escape.
    QTest::newRow("lone surrogate in utf-8")
        << 65001 << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")
        << QByteArray("a\xEF\xBF\xBD"
                      "b");
    QTest::newRow("greek in windows-1252") << 1252 << QStringLiteral("\u03A9\U0001F600") << QByteArray("??");
}

void tst_ConversionCharset::caracteresSansOctet()
{
    QFETCH(int, pageCode);
    QFETCH(QString, texte);
    QFETCH(QByteArray, octets);

    bool complet = true;
    QCOMPARE(EncoderPageCode(texte, pageCode, &complet), octets);
    QVERIFY(!complet);
}

// The pages come from the program's own catalogue, so an encoding added there is tested without a
// change here. UTF-8 is left out because its bytes from 80 up are not characters on their own.
void tst_ConversionCharset::tousLesOctets_data()
{
    QTest::addColumn<int>("pageCode");
    const Encodages catalogue;
    for (int i = 0; i < catalogue.Nombre(); ++i) {
        const Encodage& e = catalogue.DonnerEncodage(i);
        if (e.DonnerPageCode() != Encodages::PageCodeUtf8)
            QTest::newRow(qPrintable(e.DonnerCode())) << e.DonnerPageCode();
    }
}

void tst_ConversionCharset::tousLesOctets()
{
    // Every byte a single-byte page can read comes back as the same byte.
    QFETCH(int, pageCode);
    QVERIFY(EstPageCodeConnue(pageCode));
    int lus = 0;
    for (int b = 0; b < 256; ++b) {
        const QByteArray octet(1, static_cast<char>(b));
        bool complet = false;
        const QString texte = DecoderPageCode(octet, pageCode, &complet);
        // A byte with no character in this page has nothing to bring back and is skipped, not
        // counted.
        if (!complet)
            continue;
        ++lus;
        QCOMPARE(texte.size(), 1);
        QCOMPARE(EncoderPageCode(texte, pageCode, &complet), octet);
        QVERIFY(complet);
    }
    // Guards against a page that decodes almost nothing and would pass the loop by skipping: at
    // least 128 bytes must be readable, as many as ASCII has.
    QVERIFY(lus >= 128);
}

void tst_ConversionCharset::texteLong()
{
    // Longer than the conversion's working buffers.
    QString texte;
    // Each line has 8 fixed characters plus the digits of its number, which makes 58890 characters
    // in all. The number varies from line to line, so a lost or repeated stretch would show.
    for (int i = 0; i < 5000; ++i)
        texte += QStringLiteral("\u0416\u0438\u0437\u043D\u044C %1\r\n").arg(i);
    for (const int page : {1251, 28595}) {
        bool complet = false;
        const QByteArray octets = EncoderPageCode(texte, page, &complet);
        QVERIFY(complet);
        // Both pages use one byte per character and the text has no surrogate pairs, so the two
        // sizes must be equal.
        QCOMPARE(octets.size(), texte.size());
        QCOMPARE(DecoderPageCode(octets, page, &complet), texte);
        QVERIFY(complet);
    }
}

void tst_ConversionCharset::utf8()
{
    // Covers every UTF-8 length: 3 bytes for the mark, 1 for "a", 2 for U+00E9, 3 for U+20AC and 4
    // for U+1F600, 13 in all.
    const QString texte = QStringLiteral("\uFEFFa\u00E9\u20AC\U0001F600");
    bool complet = false;
    const QByteArray octets = EncoderPageCode(texte, 65001, &complet);
    QVERIFY(complet);
    QCOMPARE(octets, texte.toUtf8());
    // The byte-order mark is a character like any other here.
    QCOMPARE(DecoderPageCode(octets, 65001, &complet), texte);
    QVERIFY(complet);
}

void tst_ConversionCharset::pageCodeInconnue()
{
    // Page 437 exists elsewhere but is not known here. The result is empty in both directions,
    // even for plain ASCII, instead of a text full of replacements.
    QVERIFY(!EstPageCodeConnue(437));
    bool complet = true;
    QVERIFY(EncoderPageCode(u"abc", 437, &complet).isEmpty());
    QVERIFY(!complet);
    complet = true;
    QVERIFY(DecoderPageCode("abc", 437, &complet).isEmpty());
    QVERIFY(!complet);
}

void tst_ConversionCharset::charsetInconnuEstUtf8()
{
    const QString texte = QStringLiteral("\u0416");
    // U+0416 comes out as the UTF-8 bytes D0 96, not as a KOI8-R byte. The flag is omitted here,
    // since that argument is optional.
    QCOMPARE(EncoderCharset(texte, QStringLiteral("koi8-r")), texte.toUtf8());
    QCOMPARE(DecoderCharset(texte.toUtf8(), QStringLiteral("koi8-r")), texte);
}

QTEST_GUILESS_MAIN(tst_ConversionCharset)
#include "tst_ConversionCharset.moc"
