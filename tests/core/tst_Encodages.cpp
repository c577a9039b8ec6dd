/*
 * Pins down the catalogue of character encodings, then two things checked against it: an Encodage
 * built from a code, and the charset found in an HTML text. The slots ending in _data supply rows,
 * and the slot with the same name runs once per row. Expected codes, labels and page numbers are
 * written out in full, so a change to a catalogue entry has to be made here too. Codes match
 * whatever their ASCII case and labels match exactly; where a lookup has a fallback, it is UTF-8.
 */
#include "core/Encodage.h"
#include "core/Encodages.h"

#include <QTest>

class tst_Encodages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void catalogue_data();
    void catalogue();
    void ordreEtNombre();
    void chercherParCode_data();
    void chercherParCode();
    void codeParLibelle_data();
    void codeParLibelle();
    void codeInconnu();
    void encodageDepuisCode_data();
    void encodageDepuisCode();
    void detecterEncodage_data();
    void detecterEncodage();
};

void tst_Encodages::catalogue_data()
{
    // QFETCH finds a column by this name and type, so a renamed or retyped column must change in
    // the test slot as well.
    QTest::addColumn<int>("rang");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("libelle");
    QTest::addColumn<int>("pageCode");

    // The row name counts from 1 and rang from 0: row "1" is index 0. The order is part of what is
    // tested, because rang goes straight to DonnerEncodage.
    QTest::newRow("1") << 0 << "utf-8"
                       << "International Unicode (UTF-8)" << 65001;
    QTest::newRow("2") << 1 << "us-ascii"
                       << "US-ASCII" << 20127;
    QTest::newRow("3") << 2 << "windows-1251"
                       << "Cyrillic (Windows-1251)" << 1251;
    QTest::newRow("4") << 3 << "windows-1252"
                       << "Western Europe (Windows-1252, Latin 1)" << 1252;
    QTest::newRow("5") << 4 << "windows-1253"
                       << "Greek (Windows-1253)" << 1253;
    QTest::newRow("6") << 5 << "windows-1254"
                       << "Turkish (Windows-1254)" << 1254;
    QTest::newRow("7") << 6 << "windows-1255"
                       << "Hebrew (Windows-1255)" << 1255;
    QTest::newRow("8") << 7 << "windows-1256"
                       << "Arabic (Windows-1256)" << 1256;
    // The label has two blanks after the comma. Labels are compared character for character, so
    // tidying it here would break the match with the catalogue.
    QTest::newRow("9 two blanks") << 8 << "iso-8859-1"
                                  << "Western Europe (ISO-8859-1,  latin 1)" << 28591;
    QTest::newRow("10") << 9 << "iso-8859-2"
                        << "Central Europe (ISO-8859-2, latin 2)" << 28592;
    QTest::newRow("11") << 10 << "iso-8859-3"
                        << "South Europe (ISO-8859-3, latin 3)" << 28593;
    QTest::newRow("12 latin4") << 11 << "iso-8859-4"
                               << "North Europe (ISO-8859-4, latin4)" << 28594;
    QTest::newRow("13") << 12 << "iso-8859-5"
                        << "Cyrillic (ISO-8859-5)" << 28595;
    QTest::newRow("14") << 13 << "iso-8859-6"
                        << "Arabic (ISO-8859-6)" << 28596;
    QTest::newRow("15") << 14 << "iso-8859-7"
                        << "Greek (ISO-8859-7)" << 28597;
    QTest::newRow("16") << 15 << "iso-8859-8"
                        << "Hebrew (ISO-8859-8)" << 28598;
}

void tst_Encodages::catalogue()
{
    QFETCH(int, rang);
    QFETCH(QString, code);
    QFETCH(QString, libelle);
    QFETCH(int, pageCode);

    const Encodages catalogue;
    const Encodage& e = catalogue.DonnerEncodage(rang);
    QCOMPARE(e.DonnerCode(), code);
    QCOMPARE(e.DonnerLibelle(), libelle);
    QCOMPARE(e.DonnerPageCode(), pageCode);
    QCOMPARE(catalogue.DonnerLibelleParCode(code), libelle);
    // The codes in the rows are lower case, so the upper-case form proves that this lookup ignores
    // case as well.
    QCOMPARE(catalogue.DonnerPageCode(code.toUpper()), pageCode);
    QCOMPARE(catalogue.DonnerCodeParLibelle(libelle), code);
    // Compares addresses, not contents: the search must return the catalogue's own entry, the same
    // object that DonnerEncodage refers to, and not a copy.
    QCOMPARE(catalogue.ChercherParCode(code), &e);
}

void tst_Encodages::ordreEtNombre()
{
    const Encodages catalogue;
    QCOMPARE(catalogue.Nombre(), 16);

    // The list starts with a stale entry to show that ListerLibelles replaces the contents.
    // Appending would give 17 entries with "left over" in front.
    QStringList liste{QStringLiteral("left over")};
    QCOMPARE(catalogue.ListerLibelles(liste), 16);
    QCOMPARE(liste.size(), 16);
    QCOMPARE(liste.first(), QStringLiteral("International Unicode (UTF-8)"));
    QCOMPARE(liste.last(), QStringLiteral("Hebrew (ISO-8859-8)"));
    // A caller can use a position in the list as an index into the catalogue, since both keep the
    // same order.
    for (int i = 0; i < catalogue.Nombre(); ++i)
        QCOMPARE(liste.at(i), catalogue.DonnerEncodage(i).DonnerLibelle());
}

void tst_Encodages::chercherParCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("attendu");

    QTest::newRow("exact") << "iso-8859-2"
                           << "iso-8859-2";
    QTest::newRow("upper case") << "ISO-8859-2"
                                << "iso-8859-2";
    QTest::newRow("mixed case") << "Windows-1256"
                                << "windows-1256";
    QTest::newRow("unknown") << "koi8-r"
                             << "";
    QTest::newRow("empty") << ""
                           << "";
    // The code is not trimmed before the search, so one leading blank is enough to miss the entry.
    QTest::newRow("blank around") << " utf-8"
                                  << "";
    // Only ASCII letters fold: U+017F (long s) folds to "s" under Unicode rules, not here.
    QTest::newRow("long s") << QStringLiteral("u\u017F-ascii") << "";
}

void tst_Encodages::chercherParCode()
{
    QFETCH(QString, code);
    QFETCH(QString, attendu);

    const Encodages catalogue;
    const Encodage* e = catalogue.ChercherParCode(code);
    // An empty attendu marks a row whose code must not be found.
    if (attendu.isEmpty()) {
        QVERIFY(!e);
        QCOMPARE(catalogue.DonnerLibelleParCode(code), QString());
        // The two lookups differ on an unknown code: the label comes back empty, while the page
        // code falls back to that of UTF-8.
        QCOMPARE(catalogue.DonnerPageCode(code), 65001);
    } else {
        QVERIFY(e);
        QCOMPARE(e->DonnerCode(), attendu);
    }
}

void tst_Encodages::codeParLibelle_data()
{
    QTest::addColumn<QString>("libelle");
    QTest::addColumn<QString>("code");

    QTest::newRow("exact") << "Greek (ISO-8859-7)"
                           << "iso-8859-7";
    // The catalogue's label has two blanks at this place. With one blank it is an unknown label,
    // which yields utf-8 rather than the near match iso-8859-1.
    QTest::newRow("ninth with one blank") << "Western Europe (ISO-8859-1, latin 1)"
                                          << "utf-8";
    // Labels keep their case in the comparison, unlike codes.
    QTest::newRow("case differs") << "greek (iso-8859-7)"
                                  << "utf-8";
    QTest::newRow("empty") << ""
                           << "utf-8";
}

void tst_Encodages::codeParLibelle()
{
    QFETCH(QString, libelle);
    QFETCH(QString, code);
    QCOMPARE(Encodages().DonnerCodeParLibelle(libelle), code);
}

void tst_Encodages::codeInconnu()
{
    const Encodages catalogue;
    // Together with the literal 65001 expected elsewhere for an unknown code, this ties the named
    // constant to that number.
    QCOMPARE(catalogue.DonnerPageCode(QStringLiteral("koi8-r")), Encodages::PageCodeUtf8);
    QCOMPARE(catalogue.DonnerLibelleParCode(QStringLiteral("koi8-r")), QString());
}

void tst_Encodages::encodageDepuisCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("codeAttendu");
    QTest::addColumn<QString>("libelle");
    QTest::addColumn<int>("pageCode");

    // A known code is stored as it was given, not in the catalogue's lower case, yet it still gets
    // the catalogue's label and page code.
    QTest::newRow("UTF-8 keeps its case") << "UTF-8"
                                          << "UTF-8"
                                          << "International Unicode (UTF-8)" << 65001;
    QTest::newRow("iso-8859-5") << "iso-8859-5"
                                << "iso-8859-5"
                                << "Cyrillic (ISO-8859-5)" << 28595;
    // An unknown code is replaced as a whole: code, label and page code all become those of UTF-8,
    // so the three stay consistent.
    QTest::newRow("koi8-r becomes utf-8") << "koi8-r"
                                          << "utf-8"
                                          << "International Unicode (UTF-8)" << 65001;
    QTest::newRow("empty becomes utf-8") << ""
                                         << "utf-8"
                                         << "International Unicode (UTF-8)" << 65001;
}

void tst_Encodages::encodageDepuisCode()
{
    QFETCH(QString, code);
    QFETCH(QString, codeAttendu);
    QFETCH(QString, libelle);
    QFETCH(int, pageCode);

    const Encodage e(code);
    QCOMPARE(e.DonnerCode(), codeAttendu);
    QCOMPARE(e.DonnerLibelle(), libelle);
    QCOMPARE(e.DonnerPageCode(), pageCode);
}

void tst_Encodages::detecterEncodage_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("pageCode");

    // The charset sits inside a quoted attribute, so its value ends at the closing quote. Its
    // upper case is kept in the code.
    QTest::newRow("content attribute")
        << "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-2\">"
           "</head><body>x</body></html>"
        << "ISO-8859-2" << 28592;
    // A quote directly after the equals sign yields no charset, so the expected result is the
    // utf-8 default and not windows-1251.
    QTest::newRow("html5 quoted charset") << "<meta charset=\"windows-1251\">"
                                          << "utf-8" << 65001;
    // Without quotes, the closing bracket of the tag has to end the value. The tag and attribute
    // names are found in upper case too.
    QTest::newRow("unquoted charset ends at tag") << "<META CHARSET=windows-1251>"
                                                  << "windows-1251" << 1251;
    // The word charset in body text does not count without a meta tag.
    QTest::newRow("no meta") << "<html><body>charset=iso-8859-7</body></html>"
                             << "utf-8" << 65001;
    QTest::newRow("empty text") << ""
                                << "utf-8" << 65001;
    QTest::newRow("unknown charset") << "<meta content=\"text/html; charset=koi8-r\">"
                                     << "utf-8" << 65001;
    // A meta tag without a charset must not end the search; the next one is still examined.
    QTest::newRow("first meta without charset is passed over")
        << "<meta name=\"author\" content=\"x\"><meta content=\"text/html; charset=iso-8859-7\">"
        << "iso-8859-7" << 28597;
    // Line breaks may fall even inside the word charset, and blanks may surround the equals sign
    // and the value. What remains here is charset=iso-8859-8.
    QTest::newRow("line breaks and blanks inside")
        << "<meta content=\"text/html; char\r\nset = \r\n iso-8859-8 \">"
        << "iso-8859-8" << 28598;
    // The search stops at the end of the tag, so text that follows cannot supply the charset.
    QTest::newRow("charset after the tag end is not read") << "<meta name=\"x\"> charset=iso-8859-2"
                                                           << "utf-8" << 65001;
}

void tst_Encodages::detecterEncodage()
{
    QFETCH(QString, html);
    QFETCH(QString, code);
    QFETCH(int, pageCode);

    const Encodage e = DetecterEncodage(html);
    QCOMPARE(e.DonnerCode(), code);
    QCOMPARE(e.DonnerPageCode(), pageCode);
    // The code may keep the document's case, as ISO-8859-2 does above; the label lookup ignores
    // case and still finds the entry.
    QCOMPARE(e.DonnerLibelle(), Encodages().DonnerLibelleParCode(code));
}

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// below, after the class.
QTEST_GUILESS_MAIN(tst_Encodages)
#include "tst_Encodages.moc"
