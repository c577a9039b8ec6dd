/*
 * Checks the conversion between Windows-1252 bytes and Unicode text in both directions. Selected
 * bytes are tried one by one, then all 256 together in a round trip, and finally text that has no
 * byte in the code page. The encoder also reports through a flag whether the whole text could be
 * represented.
 */
#include "core/Windows1252.h"

#include <QTest>

class tst_Windows1252 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void caracteres_data();
    void caracteres();
    void tousLesOctets();
    void sansOctet_data();
    void sansOctet();
};

void tst_Windows1252::caracteres_data()
{
    QTest::addColumn<int>("octet");
    QTest::addColumn<int>("caractere");

    QTest::newRow("ascii") << 0x41 << 0x41;
    QTest::newRow("zero") << 0x00 << 0x00;
    QTest::newRow("euro") << 0x80 << 0x20AC;
    // The code page assigns nothing to 0x81, 0x8D, 0x8F, 0x90 and 0x9D. They map to the code point
    // of the same value, which lets them survive a round trip.
    QTest::newRow("undefined 0x81") << 0x81 << 0x81;
    QTest::newRow("single low quote") << 0x82 << 0x201A;
    QTest::newRow("ellipsis") << 0x85 << 0x2026;
    QTest::newRow("undefined 0x8D") << 0x8D << 0x8D;
    QTest::newRow("Z caron") << 0x8E << 0x017D;
    QTest::newRow("undefined 0x8F") << 0x8F << 0x8F;
    QTest::newRow("undefined 0x90") << 0x90 << 0x90;
    QTest::newRow("trade mark") << 0x99 << 0x2122;
    QTest::newRow("undefined 0x9D") << 0x9D << 0x9D;
    QTest::newRow("Y diaeresis") << 0x9F << 0x0178;
    QTest::newRow("no-break space") << 0xA0 << 0xA0;
    QTest::newRow("e acute") << 0xE9 << 0xE9;
    QTest::newRow("y diaeresis") << 0xFF << 0xFF;
}

void tst_Windows1252::caracteres()
{
    QFETCH(int, octet);
    QFETCH(int, caractere);

    QCOMPARE(int(CaractereWindows1252(static_cast<uchar>(octet))), caractere);
    // Built from a count and a character, so byte 0x00 gives an array of length 1 and not an empty
    // one.
    const QByteArray octets(1, static_cast<char>(octet));
    const QString texte(QChar(static_cast<char16_t>(caractere)));
    QCOMPARE(DecoderWindows1252(octets), texte);
    bool complet = false;
    QCOMPARE(EncoderWindows1252(texte, &complet), octets);
    QVERIFY(complet);
}

void tst_Windows1252::tousLesOctets()
{
    QByteArray octets;
    for (int b = 0; b < 256; ++b)
        octets.append(static_cast<char>(b));
    const QString texte = DecoderWindows1252(octets);
    QCOMPARE(texte.size(), 256);
    bool complet = false;
    QCOMPARE(EncoderWindows1252(texte, &complet), octets);
    QVERIFY(complet);
    // Outside 0x80-0x9F the code page is ISO 8859-1.
    for (int b = 0; b < 256; ++b) {
        if (b < 0x80 || b > 0x9F)
            QCOMPARE(texte.at(b), QChar(static_cast<char16_t>(b)));
    }
}

void tst_Windows1252::sansOctet_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QByteArray>("octets");

    QTest::newRow("cyrillic") << QStringLiteral("a\u0416b") << QByteArray("a?b");
    // U+1F600 takes two UTF-16 units but must yield a single "?", so the three units of this text
    // become two bytes.
    QTest::newRow("non-BMP counts once") << QStringLiteral("\U0001F600!") << QByteArray("?!");
    QTest::newRow("lone surrogate") << QString(QChar(0xDC00)) << QByteArray("?");
}

void tst_Windows1252::sansOctet()
{
    QFETCH(QString, texte);
    QFETCH(QByteArray, octets);

    // Starts at true so that the final check passes only if the encoder itself clears the flag.
    bool complet = true;
    QCOMPARE(EncoderWindows1252(texte, &complet), octets);
    QVERIFY(!complet);
}

QTEST_GUILESS_MAIN(tst_Windows1252)
#include "tst_Windows1252.moc"
