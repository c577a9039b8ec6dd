// Delimiter detection and the "Schema.ini" section of delimited text files.

#include "core/FichierIni.h"
#include "recipients/Fichiercsv.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Writes small text files into temporary folders and checks two functions on them:
// DetecterSeparateur, which turns a file's content into a separator code, and EcrireSchemaIni,
// which takes such a code and a file path and writes a section into the "Schema.ini" of the same
// folder. The codes are 1 for comma, 2 for semicolon, 3 for tab and 4 for bar. Detection and the
// exact bytes written are driven by data rows; the last two tests read the result back through
// FichierIni, to check what happens to sections that already exist.
class tst_Fichiercsv : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void detection_data();
    void detection();
    void fichierAbsent();
    void schemaIni_data();
    void schemaIni();
    void schemaIniReecritSansDoublon();
    void schemaIniGardeLesAutresSections();
};

void tst_Fichiercsv::detection_data()
{
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<int>("code");
    // With nothing to go by, the answer is 2, the same code as for a semicolon; the "none" row and
    // the absent file expect it too.
    QTest::newRow("empty") << QByteArray() << 2;
    QTest::newRow("comma") << QByteArray("a,b\n1,2\n") << 1;
    QTest::newRow("semicolon") << QByteArray("a;b\n1;2\n") << 2;
    QTest::newRow("tab") << QByteArray("a\tb\n1\t2\n") << 3;
    QTest::newRow("bar") << QByteArray("a|b\n1|2\n") << 4;
    QTest::newRow("none") << QByteArray("abc\n") << 2;
    QTest::newRow("semicolon only inside quotes") << QByteArray("name,address\nx,\"1 street; town\"\n") << 1;
    // Presence decides, not frequency: two tabs lose to a single semicolon. With the next two rows
    // this fixes the order semicolon, tab, bar, comma.
    QTest::newRow("one semicolon wins over tabs") << QByteArray("a\tb\tc;d\n") << 2;
    QTest::newRow("tab wins over bar and comma") << QByteArray("a|b,c\td\n") << 3;
    QTest::newRow("bar wins over comma") << QByteArray("a,b|c\n") << 4;
    // The semicolon sits at offset 1104 (4 bytes, then 1100), so a detection that read the whole
    // file would answer 2 instead of 3.
    QTest::newRow("semicolon after 1024 bytes") << (QByteArray("a\tb\n") + QByteArray(1100, 'x') + ";") << 3;
    // The cut falls inside a quoted value: the semicolon's walk ends inside quotes, the tab's
    // walk starts outside them again.
    QTest::newRow("odd quotes") << (QByteArray("a\tb\n\"") + QByteArray(1100, 'x')) << 3;
}

void tst_Fichiercsv::detection()
{
    QFETCH(QByteArray, contenu);
    QFETCH(int, code);
    QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("f.csv"));
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(contenu);
    // Closing flushes the buffered bytes; the function under test opens the file again by its
    // path.
    f.close();
    QCOMPARE(DetecterSeparateur(chemin), code);
}

void tst_Fichiercsv::fichierAbsent()
{
    QCOMPARE(DetecterSeparateur(QStringLiteral("/nonexistent/f.csv")), 2);
}

void tst_Fichiercsv::schemaIni_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("attendu");
    QTest::newRow("comma") << 1
                           << QByteArray(
                                  "[contacts.csv]\nDecimalSymbol=.\nFormat=CSVDelimited\nColNameHeader=True\n"
                                  "MaxScanRows=0\n");
    QTest::newRow("bar") << 4
                         << QByteArray(
                                "[contacts.csv]\nFormat=Delimited(|)\nColNameHeader=True\nMaxScanRows=0\n");
    // An empty expected value stands for "no Schema.ini at all", not for an empty file.
    QTest::newRow("semicolon") << 2 << QByteArray();
    QTest::newRow("tab") << 3 << QByteArray();
}

void tst_Fichiercsv::schemaIni()
{
    QFETCH(int, code);
    QFETCH(QByteArray, attendu);
    QTemporaryDir dossier;
    EcrireSchemaIni(code, dossier.filePath(QStringLiteral("contacts.csv")));
    QFile f(dossier.filePath(QStringLiteral("Schema.ini")));
    if (attendu.isEmpty()) {
        QVERIFY(!f.exists());
        return;
    }
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), attendu);
}

void tst_Fichiercsv::schemaIniReecritSansDoublon()
{
    QTemporaryDir dossier;
    const QString csv = dossier.filePath(QStringLiteral("contacts.csv"));
    // The bar section has no DecimalSymbol key, so going from 4 to 1 shows whether the old section
    // is replaced as a whole: the key must come first, as in a fresh section. The repeated call
    // with 1 must change nothing.
    EcrireSchemaIni(4, csv);
    EcrireSchemaIni(1, csv);
    EcrireSchemaIni(1, csv);
    FichierIni ini(dossier.filePath(QStringLiteral("Schema.ini")));
    QCOMPARE(ini.sections(), QStringList{QStringLiteral("contacts.csv")});
    QCOMPARE(ini.cles(QStringLiteral("contacts.csv")),
             (QStringList{"DecimalSymbol", "Format", "ColNameHeader", "MaxScanRows"}));
    QCOMPARE(ini.lireTexte(QStringLiteral("contacts.csv"), QStringLiteral("Format")),
             QStringLiteral("CSVDelimited"));
}

void tst_Fichiercsv::schemaIniGardeLesAutresSections()
{
    QTemporaryDir dossier;
    QFile f(dossier.filePath(QStringLiteral("Schema.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[autre.csv]\nFormat=TabDelimited\n[liste.txt]\nFormat=CSVDelimited\n");
    f.close();
    // A semicolon file leaves a section written earlier for its name alone.
    EcrireSchemaIni(2, dossier.filePath(QStringLiteral("liste.txt")));
    EcrireSchemaIni(4, dossier.filePath(QStringLiteral("nouveau.csv")));
    FichierIni ini(dossier.filePath(QStringLiteral("Schema.ini")));
    // The lists are compared in order: existing sections keep their places and the new one goes to
    // the end.
    QCOMPARE(ini.sections(), (QStringList{"autre.csv", "liste.txt", "nouveau.csv"}));
    QCOMPARE(ini.lireTexte(QStringLiteral("liste.txt"), QStringLiteral("Format")),
             QStringLiteral("CSVDelimited"));
}

QTEST_GUILESS_MAIN(tst_Fichiercsv)
#include "tst_Fichiercsv.moc"
