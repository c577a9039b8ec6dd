// The text export's byte writer: a UTF-8 value gives the bytes its QString would give, well-formed
// or not; Latin-1 bytes and UTF-16 text agree with the code page's encoder, which tells each
// character it could not hold; gone over to UTF-8, the bytes held so far keep every character.

#include "core/Windows1252.h"
#include "recipients/TamponTexteExport.h"

#include <QTest>

class tst_TamponTexteExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void utf8_data();
    void utf8();
    void latin1();
    void lignes();
    void passageEnUtf8();
};

void tst_TamponTexteExport::utf8_data()
{
    QTest::addColumn<QByteArray>("utf8");
    // Empty when the value is not well-formed: the QString's bytes are then the reference.
    QTest::addColumn<QByteArray>("attendu");
    // A leading byte order mark is a character here (SQLite's reading); QString::fromUtf8 drops it.
    QTest::addColumn<bool>("commeQString");
    const auto ligne = [](const char* nom, const QByteArray& utf8, const QByteArray& attendu,
                          bool commeQString = true) {
        QTest::newRow(nom) << utf8 << attendu << commeQString;
    };
    ligne("ASCII, quotes doubled", "a\"b\"\"", "\"a\"\"b\"\"\"\"\";");
    ligne("separators and line ends", "x;y\r\nz\n", "\"x;y\r\nz\n\";");
    ligne("code page's own", "\xC3\xA9\xE2\x82\xAC\xC5\x92\xE2\x80\x99\xC3\xBF", "\"\xE9\x80\x8C\x92\xFF\";");
    ligne("outside the code page", "\xCE\xA9\xE4\xB8\xAD", "\"??\";");
    ligne("outside the BMP, one ?",
          "a\xF0\x9F\x98\x80"
          "b",
          "\"a?b\";");
    ligne("byte order mark first",
          "\xEF\xBB\xBF"
          "a",
          "\"?a\";", false);
    ligne("byte order mark inside", "a\xEF\xBB\xBF", "\"a?\";");
    ligne("C1 controls", "\xC2\x80\xC2\x81", "\"?\x81\";");
    ligne("empty", "", "\"\";");
    ligne("NUL inside", QByteArray("a\0b", 3), QByteArray("\"a\0b\";", 6));
    ligne("lone continuation",
          "a\x80"
          "b",
          {});
    ligne("overlong", "\xC0\xAF", {});
    ligne("overlong, three bytes", "\xE0\x80\xAF", {});
    ligne("surrogate", "\xED\xA0\x80", {});
    ligne("past U+10FFFF", "\xF4\x90\x80\x80", {});
    ligne("cut at the end", "ab\xE2\x82", {});
    ligne("cut before ASCII", "\xE2\x82z\"", {});
    ligne("five-byte lead", "\xF8\x88\x80\x80\x80", {});
}

void tst_TamponTexteExport::utf8()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, attendu);
    QFETCH(bool, commeQString);
    TamponTexteExport octets;
    octets.AjouterUtf8(utf8);
    if (!commeQString) {
        QCOMPARE(octets.Octets().toByteArray(), attendu);
        return;
    }
    TamponTexteExport texte;
    texte.AjouterTexte(QString::fromUtf8(utf8));
    QCOMPARE(octets.Octets().toByteArray(), texte.Octets().toByteArray());
    if (!attendu.isEmpty())
        QCOMPARE(octets.Octets().toByteArray(), attendu);
    // What the code page's encoder gives, between quotes.
    bool complet = true;
    QByteArray encode = EncoderWindows1252(QString::fromUtf8(utf8), &complet);
    encode.replace('"', "\"\"");
    QCOMPARE(octets.Octets().toByteArray(), "\"" + encode + "\";");
    QCOMPARE(octets.Perte(), !complet);
    QCOMPARE(texte.Perte(), !complet);
    // In UTF-8 the value is the QString's UTF-8, quotes doubled, nothing lost.
    TamponTexteExport enUtf8;
    enUtf8.PasserEnUtf8();
    enUtf8.AjouterUtf8(utf8);
    QByteArray attenduUtf8 = QString::fromUtf8(utf8).toUtf8();
    attenduUtf8.replace('"', "\"\"");
    QCOMPARE(enUtf8.Octets().toByteArray(), "\"" + attenduUtf8 + "\";");
    QVERIFY(!enUtf8.Perte());
    enUtf8.Vider();
    enUtf8.AjouterTexte(QString::fromUtf8(utf8));
    QCOMPARE(enUtf8.Octets().toByteArray(), "\"" + attenduUtf8 + "\";");
}

// Every byte read as Latin-1 gives the byte the code page's encoder gives its character.
void tst_TamponTexteExport::latin1()
{
    QByteArray tous;
    for (int octet = 0; octet < 256; ++octet)
        tous += static_cast<char>(octet);
    TamponTexteExport octets;
    octets.AjouterLatin1(tous);
    bool complet = true;
    QByteArray encode = EncoderWindows1252(QString::fromLatin1(tous), &complet);
    encode.replace('"', "\"\"");
    QCOMPARE(octets.Octets().toByteArray(), "\"" + encode + "\";");
    QCOMPARE(octets.Perte(), !complet);
    TamponTexteExport enUtf8;
    enUtf8.PasserEnUtf8();
    enUtf8.AjouterLatin1(tous);
    QByteArray attendu = QString::fromLatin1(tous).toUtf8();
    attendu.replace('"', "\"\"");
    QCOMPARE(enUtf8.Octets().toByteArray(), "\"" + attendu + "\";");
}

// Values follow one another on a line; emptied, the buffer starts a new line.
void tst_TamponTexteExport::lignes()
{
    TamponTexteExport tampon;
    tampon.AjouterAscii("12");
    tampon.AjouterAscii({});
    tampon.AjouterTexte(u"\"");
    tampon.FinirLigne();
    QCOMPARE(tampon.Octets().toByteArray(), QByteArray("\"12\";\"\";\"\"\"\";\r\n"));
    tampon.Vider();
    tampon.AjouterUtf8("b");
    QCOMPARE(tampon.Octets().toByteArray(), QByteArray("\"b\";"));
}

// Lines of the code page, then a character it cannot hold: the lines held are re-encoded, their
// ends follow them, the line is written again, and the lines after it stay in UTF-8.
void tst_TamponTexteExport::passageEnUtf8()
{
    TamponTexteExport tampon;
    std::vector<qsizetype> fins;
    const QStringList lignes{QStringLiteral("Zürich"), QStringLiteral("a"), QStringLiteral("€5 – l’été"),
                             QStringLiteral("Łódź")};
    for (const QString& ligne : lignes) {
        const qsizetype debut = tampon.Taille();
        tampon.AjouterTexte(ligne);
        if (tampon.Perte()) {
            QCOMPARE(tampon.EncodageTexte(), TamponTexteExport::Encodage::Windows1252);
            tampon.Tronquer(debut);
            tampon.PasserEnUtf8(&fins);
            tampon.AjouterTexte(ligne);
            QVERIFY(!tampon.Perte());
        }
        tampon.FinirLigne();
        fins.push_back(tampon.Taille());
    }
    QCOMPARE(tampon.EncodageTexte(), TamponTexteExport::Encodage::Utf8);
    QByteArray attendu;
    std::vector<qsizetype> finsAttendues;
    for (const QString& ligne : lignes) {
        attendu += "\"" + ligne.toUtf8() + "\";\r\n";
        finsAttendues.push_back(attendu.size());
    }
    QCOMPARE(tampon.Octets().toByteArray(), attendu);
    QCOMPARE(fins, finsAttendues);
    // And a file's bytes read back: the same characters.
    QByteArray converti;
    TamponTexteExport::ConvertirWindows1252EnUtf8(EncoderWindows1252(u"Œuvre € ÿ \x81"), converti);
    QCOMPARE(converti, QStringLiteral("Œuvre € ÿ \x81").toUtf8());
}

QTEST_APPLESS_MAIN(tst_TamponTexteExport)
#include "tst_TamponTexteExport.moc"
