// Connection strings of every import source kind, the Access view transform, source statements,
// and the file readers on real files (text charsets, .xlsx, .xls, dBase).

#include "database/SGBD.h"
#include "recipients/ConnexionsImport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <shapefil.h>
#include <xlsxwriter.h>

// Qt Test runs each slot once per row of the slot of the same name ending in _data, and codes(),
// which has none, just once. QFETCH looks columns up by name and type, so both must match the
// addColumn calls.
class tst_ConnexionsImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chaines_data();
    void chaines();
    void nomSourceFileMaker_data();
    void nomSourceFileMaker();
    void vueAccess_data();
    void vueAccess();
    void requeteSource_data();
    void requeteSource();
    void cheminParcouru_data();
    void cheminParcouru();
    void typesSansPiloteRefuses_data();
    void typesSansPiloteRefuses();
    void codes();
    void fichiers_data();
    void fichiers();
    void fichierEndommage_data();
    void fichierEndommage();
    void texteSansDonneesRefuseALaConnexion_data();
    void texteSansDonneesRefuseALaConnexion();
    void schemaIniAlaConnexion_data();
    void schemaIniAlaConnexion();
};

namespace {
// The user and password carry blanks on both sides, while the expected strings hold
// "Password=p;User ID=u": the trimming is checked by every row that expects credentials. An empty
// ace stands for a machine without the ACE provider.
ParametresSourceImport Parametres(int code, const QString& base, const QString& ace = {})
{
    ParametresSourceImport p;
    p.codeTypeBase = code;
    p.base = base;
    p.utilisateur = QStringLiteral(" u ");
    p.motDePasse = QStringLiteral(" p ");
    p.serveur = QStringLiteral("srv");
    p.fournisseurAce = ace;
    return p;
}
const QString Jet = QStringLiteral("Microsoft.Jet.OLEDB.4.0");
const QString Ace = QStringLiteral("Microsoft.ACE.OLEDB.12.0");
} // namespace

// The separator matters to the text rows only, and the other rows pass 2 throughout. Each expected
// string is compared whole, so the order of the properties, their quotes and the final semicolon
// are all part of the check.
void tst_ConnexionsImport::chaines_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("ace");
    QTest::addColumn<int>("separateur");
    QTest::addColumn<QString>("attendu");
    const QString communs =
        QStringLiteral("Password=p;User ID=u;Data Source=C:\\b\\x.mdb;Persist Security Info=False;");
    // The path ends with a line end that must not reach the string: the expected text is the same
    // as for the clean path of the next row, apart from the provider.
    QTest::newRow("access jet") << 0 << "C:\\b\\x.mdb\r\n"
                                << "" << 2 << "Provider=" + Jet + ";" + communs;
    QTest::newRow("access ace") << 0 << "C:\\b\\x.mdb" << Ace << 2 << "Provider=" + Ace + ";" + communs;
    QTest::newRow("dbase")
        << 1 << "C:\\d\\"
        << "" << 2
        << "Provider=" + Jet +
               ";Password=p;User ID=u;Data Source=C:\\d\\;Persist Security Info=False;Extended "
               "Properties=dBase 5.0";
    // Among these rows, this is the one whose string carries the server's name, "srv", as
    // Location.
    QTest::newRow("db2") << 2 << "DB"
                         << "" << 2
                         << "Provider=IBMDADB2.1;Password=p;User ID=u;Data Source=DB;Persist Security "
                            "Info=False;Location=srv;";
    QTest::newRow("excel xlsx ace")
        << 3 << "a.xlsx" << Ace << 2
        << "Provider=" + Ace +
               ";Extended Properties=\"Excel 12.0 Xml;HDR=Yes;IMEX=1\";Password=p;User "
               "ID=u;Data Source=a.xlsx;Persist Security Info=False;";
    // The extension is compared with its case: "a.XLSX" gets Jet and "Excel 8.0" even though ACE
    // is given, while "a.xlsx" above gets ACE and "Excel 12.0 Xml".
    QTest::newRow("excel XLSX capitals ace")
        << 3 << "a.XLSX" << Ace << 2
        << "Provider=" + Jet +
               ";Extended Properties=\"Excel 8.0;HDR=Yes;IMEX=1\";Password=p;User "
               "ID=u;Data Source=a.XLSX;Persist Security Info=False;";
    QTest::newRow("excel no ace") << 3 << "a.xlsx"
                                  << "" << 2
                                  << "Provider=" + Jet +
                                         ";Extended Properties=\"Excel 8.0;HDR=Yes;IMEX=1\";Password=p;User "
                                         "ID=u;Data Source=a.xlsx;Persist Security Info=False;";
    QTest::newRow("oracle")
        << 7 << "ORA"
        << "" << 2
        << "Provider=OraOLEDB.Oracle.1;Password=p;User ID=u;Data Source=ORA;Persist Security "
           "Info=False;";
    QTest::newRow("paradox") << 10 << "C:\\p\\"
                             << "" << 2
                             << "Provider=" + Jet +
                                    ";Password=p;User ID=u;Data Source=C:\\p\\;Persist Security "
                                    "Info=False;Extended Properties=Paradox 7.X";
    // For text the data source is the folder, with its final separator, and the file name and
    // credentials are left out. Separators 1 to 4 are comma, semicolon, tab and bar; comma and bar
    // both give CustomDelimited, so the string alone cannot tell them apart.
    QTest::newRow("text comma") << 13 << "C:\\t\\contacts.csv"
                                << "" << 1
                                << "Provider=" + Jet +
                                       ";Data Source=C:\\t\\;Persist Security Info=False;Extended "
                                       "Properties=\"Text;HDR=Yes;FMT=CustomDelimited\"";
    QTest::newRow("text semicolon") << 13 << "/t/contacts.csv"
                                    << "" << 2
                                    << "Provider=" + Jet +
                                           ";Data Source=/t/;Persist Security Info=False;Extended "
                                           "Properties=\"Text;HDR=Yes;FMT=Delimited\"";
    QTest::newRow("text tab") << 13 << "/t/c.txt"
                              << "" << 3
                              << "Provider=" + Jet +
                                     ";Data Source=/t/;Persist Security Info=False;Extended "
                                     "Properties=\"Text;HDR=Yes;FMT=TabDelimited\"";
    QTest::newRow("text bar") << 13 << "/t/c.txt"
                              << "" << 4
                              << "Provider=" + Jet +
                                     ";Data Source=/t/;Persist Security Info=False;Extended "
                                     "Properties=\"Text;HDR=Yes;FMT=CustomDelimited\"";
    // This kind and the next have no connection string at all, and the result is empty rather than
    // an error.
    QTest::newRow("outlook express") << 9 << ""
                                     << "" << 2 << "";
    QTest::newRow("other") << 12 << ""
                           << "" << 2 << "";
}

void tst_ConnexionsImport::chaines()
{
    QFETCH(int, code);
    QFETCH(QString, base);
    QFETCH(QString, ace);
    QFETCH(int, separateur);
    QFETCH(QString, attendu);
    QCOMPARE(ConnexionsImport::ChaineConnexion(Parametres(code, base, ace), separateur), attendu);
}

// The name is the last part of the path, cut at its extension, then percent-encoded byte by byte
// from UTF-8. The accent shows it: one letter, U+00E9, is the two bytes C3 A9 and so gives
// "%C3%A9".
void tst_ConnexionsImport::nomSourceFileMaker_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("path with blank") << "C:\\base\\Contacts Pro.fp7"
                                     << "Contacts%20Pro";
    QTest::newRow("no dot") << "Contacts"
                            << "Contacts";
    // The percent sign must become "%25" without touching the escapes made for the other
    // characters: encoding it after "#" would turn "%23" into "%2523".
    QTest::newRow("specials") << "a#b%c*d+e<f>g"
                              << "a%23b%25c%2Ad%2Be%3Cf%3Eg";
    QTest::newRow("accent") << QString::fromUtf8("Cé.fp7") << "C%C3%A9";
}

void tst_ConnexionsImport::nomSourceFileMaker()
{
    QFETCH(QString, base);
    QFETCH(QString, attendu);
    QCOMPARE(ConnexionsImport::NomSourceFileMaker(base), attendu);
    // Version 7 puts the encoded name at the end of the string as SDSN, inside the closing quote.
    // Version 5 names the FileMaker Pro driver and leaves Data Source empty, so the base does not
    // appear in it.
    ParametresSourceImport p = Parametres(4, base);
    p.versionFileMaker = 7;
    QVERIFY(ConnexionsImport::ChaineConnexion(p).endsWith("SDSN=" + attendu + "\""));
    p.versionFileMaker = 5;
    QCOMPARE(ConnexionsImport::ChaineConnexion(p),
             QStringLiteral(
                 "Provider= MSDASQL.1;Persist Security Info=False;Data Source=;Driver={FileMaker Pro}"));
}

void tst_ConnexionsImport::vueAccess_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("attendu");
    // A view without a definition falls back to a plain select on the name given as first
    // argument, "T" in the test below.
    QTest::newRow("none") << ""
                          << "select * from [T]";
    // Only the star between single quotes turns into the percent wildcard; the one in "SELECT *"
    // has to stay, or the statement would no longer be valid.
    QTest::newRow("star in quotes") << "SELECT * FROM C WHERE Name LIKE 'A*';"
                                    << "SELECT * FROM C WHERE Name LIKE 'A%';";
    // Double quotes become single ones, but the star inside them is kept. This row and the
    // previous one therefore pin two different results for the same pattern, and a change in the
    // order of the replacements would show here.
    QTest::newRow("double quotes") << "SELECT * FROM C WHERE Name LIKE \"A*\";"
                                   << "SELECT * FROM C WHERE Name LIKE 'A*';";
    // The carriage return and the line feed are each replaced by a blank, which is why two blanks
    // are expected.
    QTest::newRow("line breaks") << "SELECT a\r\nFROM b"
                                 << "SELECT a  FROM b";
    // The word is bracketed in either case and comes out in lower case.
    QTest::newRow("language") << "SELECT Language, LANGUAGE FROM b"
                              << "SELECT [language], [language] FROM b";
}

void tst_ConnexionsImport::vueAccess()
{
    QFETCH(QString, definition);
    QFETCH(QString, attendu);
    QCOMPARE(ConnexionsImport::LireDefinitionVueAccess(QStringLiteral("T"), definition), attendu);
}

// Each kind has its own quotes, and the closing quote is doubled inside a name. For SQL Server, c
// "x" first becomes c ""x"" and is then wrapped, which leaves three quotes at the end. For Access
// only the closing bracket is doubled.
void tst_ConnexionsImport::requeteSource_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("mysql") << 6 << "clients"
                           << "select * from `clients`";
    QTest::newRow("mysql backquote") << 6 << "a`b"
                                     << "select * from `a``b`";
    QTest::newRow("sql server") << 11 << "c \"x\""
                                << "select * from \"c \"\"x\"\"\"";
    QTest::newRow("oracle") << 7 << "T"
                            << "select * from \"S\".\"T\"";
    QTest::newRow("access") << 0 << "a]b"
                            << "select * from [a]]b]";
    // A text source ignores the table name and selects from the identifier passed as second
    // argument.
    QTest::newRow("text") << 13 << "c.csv"
                          << "select * from ID";
}

void tst_ConnexionsImport::requeteSource()
{
    QFETCH(int, code);
    QFETCH(QString, table);
    QFETCH(QString, attendu);
    ParametresSourceImport p = Parametres(code, {});
    p.table = table;
    // The schema is set for every row, though only the Oracle row expects it: the others check
    // that it is left out of the statement.
    p.schema = QStringLiteral("S");
    QCOMPARE(ConnexionsImport::RequeteSource(p, QStringLiteral("ID")), attendu);
}

// dBase and Paradox take a folder as their base, so the chosen file is cut off and the final
// separator kept, whichever slash the path uses. Excel and text keep the path whole.
void tst_ConnexionsImport::cheminParcouru_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("chemin");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("dbase") << 1 << "C:\\data\\clients.dbf"
                           << "C:\\data\\";
    QTest::newRow("paradox") << 10 << "/data/p/clients.db"
                             << "/data/p/";
    QTest::newRow("excel") << 3 << "/data/a.xls"
                           << "/data/a.xls";
    QTest::newRow("text keeps its file") << 13 << "/data/a.csv"
                                         << "/data/a.csv";
}

void tst_ConnexionsImport::cheminParcouru()
{
    QFETCH(int, code);
    QFETCH(QString, chemin);
    QFETCH(QString, attendu);
    QCOMPARE(ConnexionsImport::CheminParcouru(code, chemin), attendu);
}

void tst_ConnexionsImport::typesSansPiloteRefuses_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("debut");
    QTest::newRow("paradox") << 10 << "PARADOX sources cannot be read on this system";
    QTest::newRow("filemaker") << 4 << "FILEMAKER sources cannot be read on this system";
    QTest::newRow("outlook") << 8 << "OUTLOOK sources cannot be read on this system";
    QTest::newRow("sql server windows security") << 11 << "SQL SERVER sources cannot be read on this system";
}

void tst_ConnexionsImport::typesSansPiloteRefuses()
{
    QFETCH(int, code);
    QFETCH(QString, debut);
    ParametresSourceImport p = Parametres(code, QStringLiteral("x"));
    // Set for every row, though it is the SQL Server row that is named after it.
    p.securite = QStringLiteral("WINDOWS");
    QString erreur;
    // Tester reports a refusal through its result and the text it fills in, unlike Ouvrir and
    // ListerTables, whose ErreurSourceImport the tests further down catch. Only the start of the
    // text is compared, which leaves the rest free to vary.
    QVERIFY(!ConnexionsImport::Tester(p, erreur));
    QVERIFY2(erreur.startsWith(debut), qPrintable(erreur));
}

void tst_ConnexionsImport::codes()
{
    // There are thirteen names, yet TEXT-CSV has code 13, so a code is not the place of its name
    // counted from 0.
    QCOMPARE(ConnexionsImport::NomsTypes().size(), 13);
    QCOMPARE(ConnexionsImport::CodeType(QStringLiteral("TEXT-CSV")), 13);
    QCOMPARE(ConnexionsImport::CodeType(QStringLiteral("OTHER")), 12);
    QCOMPARE(ConnexionsImport::CodeType(QStringLiteral("MYSQL")), 6);
    // An unknown name gives 15 instead of failing, a value that none of the codes checked above
    // has.
    QCOMPARE(ConnexionsImport::CodeType(QStringLiteral("nothing")), 15);
    // The address book keeps its table of two columns, without rows.
    ParametresSourceImport p = Parametres(9, {});
    // No base is given here: listing and opening this kind must work without a file.
    QCOMPARE(ConnexionsImport::ListerTables(p), QStringList{QStringLiteral("Outlook Express")});
    auto source = ConnexionsImport::Ouvrir(p);
    QCOMPARE(source->NomsColonnes(), (QStringList{"Email", "Last Name"}));
    QStringList v;
    QVERIFY(!source->Suivant(v));
}

namespace {

using Lignes = QList<QStringList>;

// Succeeds only if the whole content was accepted. The file is opened without text translation, so
// line ends and zero bytes land as given, and it is closed on return, before a reader opens it.
bool EcrireOctets(const QString& chemin, const QByteArray& octets)
{
    QFile f(chemin);
    return f.open(QIODevice::WriteOnly) && f.write(octets) == octets.size();
}

// A workbook with a sheet before the one read; inline strings in constant-memory mode.
bool EcrireXlsx(const QString& chemin, bool memoireConstante)
{
    lxw_workbook_options options = {};
    // In constant-memory mode the library writes a row out once a later one begins, so the cells
    // below must stay in row order.
    options.constant_memory = memoireConstante ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* classeur = workbook_new_opt(QFile::encodeName(chemin).constData(), &options);
    if (!classeur)
        return false;
    // This sheet comes first so that a reader taking the first sheet, and not the one named, would
    // return "Ignored" and fail.
    lxw_worksheet* autre = workbook_add_worksheet(classeur, "Autre");
    worksheet_write_string(autre, 0, 0, "Ignored", nullptr);
    lxw_worksheet* f = workbook_add_worksheet(classeur, "Contacts");
    worksheet_write_string(f, 0, 0, "Email", nullptr);
    worksheet_write_string(f, 0, 1, "Nom", nullptr);
    worksheet_write_string(f, 0, 2, "Age", nullptr);
    worksheet_write_string(f, 0, 3, "Actif", nullptr);
    worksheet_write_string(f, 1, 0, "a@b.fr", nullptr);
    // The ampersand and angle brackets have to be escaped in the sheet's XML and must come back as
    // plain characters.
    worksheet_write_string(f, 1, 1, "Zo\u00eb D\u00e9j\u00e0 \u20ac & <x>", nullptr);
    worksheet_write_number(f, 1, 2, 42, nullptr);
    worksheet_write_boolean(f, 1, 3, 1, nullptr);
    // A row with a hole and a last column left out.
    worksheet_write_string(f, 2, 0, "c@d.fr", nullptr);
    worksheet_write_number(f, 2, 2, 3.5, nullptr);
    // The library assembles the file when the workbook is closed, so this result is the one that
    // tells whether it was written.
    return workbook_close(classeur) == LXW_NO_ERROR;
}

// contacts.dbf with a deleted record; `pageCode` as libshp takes it ("LDID/87" or "UTF-8").
bool EcrireDbf(const QString& dossier, const char* pageCode, const QByteArray& nom)
{
    DBFHandle dbf =
        DBFCreateEx(QFile::encodeName(dossier + QStringLiteral("/contacts.dbf")).constData(), pageCode);
    if (!dbf)
        return false;
    // DBFAddField returns the index of the new field, or -1. Comparing with 0, 1 and 2 confirms
    // the column numbers used by the writes below.
    bool ok = DBFAddField(dbf, "EMAIL", FTString, 40, 0) == 0 &&
              DBFAddField(dbf, "NOM", FTString, 30, 0) == 1 && DBFAddField(dbf, "AGE", FTInteger, 3, 0) == 2;
    ok = ok && DBFWriteStringAttribute(dbf, 0, 0, "a@b.fr") &&
         DBFWriteStringAttribute(dbf, 0, 1, nom.constData()) && DBFWriteIntegerAttribute(dbf, 0, 2, 42);
    // The deleted record lies between two live ones, so the reader has to step over it and go on,
    // not merely stop early.
    ok = ok && DBFWriteStringAttribute(dbf, 1, 0, "gone@b.fr") && DBFWriteStringAttribute(dbf, 1, 1, "x") &&
         DBFWriteIntegerAttribute(dbf, 1, 2, 1) && DBFMarkRecordDeleted(dbf, 1, 1);
    ok = ok && DBFWriteStringAttribute(dbf, 2, 0, "c@d.fr") && DBFWriteNULLAttribute(dbf, 2, 1) &&
         DBFWriteNULLAttribute(dbf, 2, 2);
    // Closed whether or not the writes succeeded, which frees the handle and flushes the file
    // before it is read.
    DBFClose(dbf);
    return ok;
}

// The euro sign separates windows-1252, where it is byte 0x80, from Latin-1, which has no such
// character.
const QString Accents = QString::fromUtf8("Zo\u00eb D\u00e9j\u00e0 \u20ac");

} // namespace

void tst_ConnexionsImport::fichiers_data()
{
    // The kind chooses how fichiers() makes the file. The content is the whole file for text, the
    // NOM value of the first record for dBase, and unused for workbooks.
    QTest::addColumn<QString>("genre");
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QByteArray>("schemaIni");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QStringList>("colonnes");
    QTest::addColumn<QList<int>>("tailles");
    QTest::addColumn<Lignes>("lignes");

    const QStringList csv{"c.csv"};
    const Lignes accents{{"a@b.fr", Accents}};
    // These bytes are not valid UTF-8, since 0xEB would have to be followed by continuation bytes
    // and a blank comes next; the file is thus read as windows-1252.
    QTest::newRow("text windows-1252")
        << "text" << QByteArray("Email;Nom\na@b.fr;Zo\xEB D\xE9j\xE0 \x80\n") << QByteArray() << csv
        << QStringList{"Email", "Nom"} << QList<int>{255, 255} << accents;
    QTest::newRow("text utf-8 without bom")
        << "text" << ("Email;Nom\na@b.fr;" + Accents.toUtf8() + "\n") << QByteArray() << csv
        << QStringList{"Email", "Nom"} << QList<int>{255, 255} << accents;
    // The sample that decides is 64 KB long: a character cut by its end keeps the file UTF-8.
    const QByteArray avant(65536 - 10 - 1, 'x');
    // The header line takes 10 bytes and the filler 65525, so 0xC3 is byte 65536, the last of the
    // sample, and its second half 0xA9 falls just outside.
    QTest::newRow("text utf-8 cut by the sample")
        << "text" << ("Email;Nom\n" + avant + "\xC3\xA9;y\n") << QByteArray() << csv
        << QStringList{"Email", "Nom"} << QList<int>{255, 255}
        << Lignes{{QString::fromLatin1(avant) + QChar(0xE9), "y"}};
    // The declared character set wins over what the bytes look like: C3 A9 would be one letter in
    // UTF-8 but is expected as two characters.
    QTest::newRow("text schema.ini ansi over utf-8")
        << "text" << QByteArray("Email;Nom\na@b.fr;D\xC3\xA9j\xC3\xA0\n")
        << QByteArray("[c.csv]\r\nFormat=Delimited(;)\r\nCharacterSet=ANSI\r\n") << csv
        << QStringList{"Email", "Nom"} << QList<int>{255, 255}
        << Lignes{{"a@b.fr", QString::fromUtf8("D\u00c3\u00a9j\u00c3\u00a0")}};
    // In the OEM code pages 437 and 850, bytes 0x82 and 0x85 are e acute and a grave; windows-1252
    // has other characters there.
    QTest::newRow("text schema.ini oem")
        << "text" << QByteArray("Email;Nom\na@b.fr;D\x82j\x85\n")
        << QByteArray("[c.csv]\r\nFormat=Delimited(;)\r\nCharacterSet=OEM\r\n") << csv
        << QStringList{"Email", "Nom"} << QList<int>{255, 255}
        << Lignes{{"a@b.fr", QString::fromUtf8("D\u00e9j\u00e0")}};

    const QStringList feuilles{"Autre", "Contacts"};
    const QStringList enTetes{"Email", "Nom", "Age", "Actif"};
    // Cells come back as text: the number 42 as "42" and the boolean as "True". The empty braces
    // are null strings, for the hole and for the missing last cell.
    const Lignes classeur{{"a@b.fr", Accents + " & <x>", "42", "True"}, {"c@d.fr", {}, "3.5", {}}};
    QTest::newRow("xlsx shared strings") << "xlsx" << QByteArray() << QByteArray() << feuilles << enTetes
                                         << QList<int>{255, 255, 255, 255} << classeur;
    QTest::newRow("xlsx inline strings") << "xlsx inline" << QByteArray() << QByteArray() << feuilles
                                         << enTetes << QList<int>{255, 255, 255, 255} << classeur;
    QTest::newRow("xls") << "xls" << QByteArray() << QByteArray() << feuilles
                         << QStringList{"Email", "Nom", "Age"} << QList<int>{255, 255, 255}
                         << Lignes{{"a@b.fr", Accents, "42"}, {"c@d.fr", {}, "3.5"}};

    // The deleted record is skipped; a null field reads null.
    const Lignes dbf{{"a@b.fr", Accents, "42"}, {"c@d.fr", {}, {}}};
    // The sizes are the field widths given in EcrireDbf, 40 and 30, and 0 for the integer field.
    // Text and workbook columns have no declared width and report 255.
    QTest::newRow("dbase windows-1252")
        << "dbf" << QByteArray("Zo\xEB D\xE9j\xE0 \x80") << QByteArray() << QStringList{"contacts.dbf"}
        << QStringList{"EMAIL", "NOM", "AGE"} << QList<int>{40, 30, 0} << dbf;
    QTest::newRow("dbase utf-8") << "dbf utf-8" << Accents.toUtf8() << QByteArray()
                                 << QStringList{"contacts.dbf"} << QStringList{"EMAIL", "NOM", "AGE"}
                                 << QList<int>{40, 30, 0} << dbf;
}

void tst_ConnexionsImport::fichiers()
{
    QFETCH(QString, genre);
    QFETCH(QByteArray, contenu);
    QFETCH(QByteArray, schemaIni);
    QFETCH(QStringList, tables);
    QFETCH(QStringList, colonnes);
    QFETCH(QList<int>, tailles);
    QFETCH(Lignes, lignes);
    QTemporaryDir dossier;
    QVERIFY(dossier.isValid());
    ParametresSourceImport p;
    if (genre == QLatin1String("text")) {
        p.codeTypeBase = SGBD::CodeTexte;
        p.base = dossier.filePath(QStringLiteral("c.csv"));
        QVERIFY(EcrireOctets(p.base, contenu));
        if (!schemaIni.isEmpty())
            QVERIFY(EcrireOctets(dossier.filePath(QStringLiteral("Schema.ini")), schemaIni));
    } else if (genre.startsWith(QLatin1String("xls"))) {
        p.codeTypeBase = SGBD::CodeExcel;
        if (genre == QLatin1String("xls")) {
            p.base = dossier.filePath(QStringLiteral("contacts.xls"));
            // The old format is copied from a sample in the test data, whose folder the build must
            // define as a string literal for the two parts to join.
            QVERIFY(QFile::copy(QStringLiteral(EMAIL_TEST_DATA "/import/contacts.xls"), p.base));
        } else {
            p.base = dossier.filePath(QStringLiteral("contacts.xlsx"));
            QVERIFY(EcrireXlsx(p.base, genre.endsWith(QLatin1String("inline"))));
        }
    } else {
        p.codeTypeBase = SGBD::CodeDBase;
        // The browse step keeps the folder of the chosen .dbf.
        p.base = ConnexionsImport::CheminParcouru(SGBD::CodeDBase,
                                                  dossier.filePath(QStringLiteral("contacts.dbf")));
        QVERIFY(
            EcrireDbf(dossier.path(), genre.endsWith(QLatin1String("utf-8")) ? "UTF-8" : "LDID/87", contenu));
    }
    QCOMPARE(ConnexionsImport::ListerTables(p), tables);
    // The last table is "Contacts" for the workbooks, past the decoy sheet, and the only file for
    // the other kinds.
    p.table = tables.last();
    std::unique_ptr<SourceImport> source = ConnexionsImport::Ouvrir(p);
    QCOMPARE(source->NomsColonnes(), colonnes);
    QList<int> lues;
    for (const ColonneSource& c : source->Colonnes())
        lues << c.taille;
    QCOMPARE(lues, tailles);
    // Counting comes before the first read on purpose: the first pass below would lack rows if the
    // count left the source at its end.
    QCOMPARE(source->CompterLignes(), lignes.size());
    // Read twice: the count and a rewind give the same rows again.
    for (int passe = 0; passe < 2; ++passe) {
        Lignes obtenues;
        QStringList v;
        while (source->Suivant(v))
            obtenues << v;
        // A mismatch leaves the test here, so the loops below can index both lists with the same
        // bounds.
        QCOMPARE(obtenues, lignes);
        // QString treats a null and an empty string as equal, so the comparison above cannot see
        // the difference; nullness is checked cell by cell.
        for (int i = 0; i < lignes.size(); ++i) {
            for (int j = 0; j < lignes.at(i).size(); ++j)
                QCOMPARE(obtenues.at(i).at(j).isNull(), lignes.at(i).at(j).isNull());
        }
        source->Rembobiner();
    }
}

void tst_ConnexionsImport::fichierEndommage_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QString>("message");
    // The extension selects the reader, and with it the wording expected, whatever the content is.
    QTest::newRow("xlsx not a zip") << int(SGBD::CodeExcel) << "a.xlsx" << QByteArray("not a zip")
                                    << "is not a readable Excel workbook (.xlsx)";
    QTest::newRow("xls not a workbook") << int(SGBD::CodeExcel) << "a.xls" << QByteArray(600, 'x')
                                        << "is not a readable Excel 97-2003 workbook (.xls)";
    // The length is explicit because the text holds zero bytes: two for the byte order mark and
    // four for "Em". The literal is split because the letter E would otherwise be read as one more
    // hexadecimal digit of the second escape.
    QTest::newRow("text utf-16") << int(SGBD::CodeTexte) << "a.csv"
                                 << QByteArray("\xFF\xFE"
                                               "E\0m\0",
                                               6)
                                 << "is written in UTF-16";
}

void tst_ConnexionsImport::fichierEndommage()
{
    QFETCH(int, code);
    QFETCH(QString, nom);
    QFETCH(QByteArray, contenu);
    QFETCH(QString, message);
    QTemporaryDir dossier;
    ParametresSourceImport p;
    p.codeTypeBase = code;
    p.base = dossier.filePath(nom);
    p.table = QStringLiteral("Contacts");
    QVERIFY(EcrireOctets(p.base, contenu));
    try {
        ConnexionsImport::Ouvrir(p);
        // Reached only if nothing was thrown. An exception of another type is not caught here and
        // fails the test as well.
        QFAIL("opened");
    } catch (const ErreurSourceImport& e) {
        QVERIFY2(e.Message().contains(message) && e.Message().contains(QDir::toNativeSeparators(p.base)),
                 qPrintable(e.Message()));
    }
}

void tst_ConnexionsImport::texteSansDonneesRefuseALaConnexion_data()
{
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QString>("message"); // empty: accepted
    QTest::newRow("utf-16, in the reader's words") << QByteArray("\xFF\xFE"
                                                                 "E\0m\0",
                                                                 6)
                                                   << "is written in UTF-16";
    // The zero is at index 2 and the message counts from 1, hence byte 3. The explicit length
    // keeps the constructor from stopping at the zero.
    QTest::newRow("zero byte")
        << QByteArray("ab\0cd", 5)
        << "is not a delimited text file: it holds binary data (a zero byte at byte 3)";
    // At 200000 bytes the line ends run well past 64 KiB, so the refusal has to rest on the whole
    // file and not on its first block.
    QTest::newRow("line ends only") << QByteArray(200000, '\n')
                                    << "holds no rows: it is empty or holds only line ends.";
    // The row starts at byte 70001, beyond the first 65536, and must still be found: a search that
    // gave up after one block would refuse a good file.
    QTest::newRow("a row after 64 KiB of line ends") << QByteArray(70000, '\r') + "a@b.fr\n"
                                                     << "";
    // The check for zero bytes covers the start of the file only, so this one, at byte 70001, does
    // not prevent the connection.
    QTest::newRow("zero byte past 64 KiB: left to the reader")
        << QByteArray(70000, 'x') + QByteArray(1, '\0') << "";
}

// A text file that holds no delimited rows is refused when it is connected to, named.
void tst_ConnexionsImport::texteSansDonneesRefuseALaConnexion()
{
    QFETCH(QByteArray, contenu);
    QFETCH(QString, message);
    QTemporaryDir dossier;
    ParametresSourceImport p;
    p.codeTypeBase = SGBD::CodeTexte;
    p.base = dossier.filePath(QStringLiteral("f.csv"));
    QVERIFY(EcrireOctets(p.base, contenu));
    try {
        // Listing the tables is the step that connects, so the refusal must come from here, before
        // Ouvrir is called. An accepted file is listed under its own name.
        const QStringList tables = ConnexionsImport::ListerTables(p);
        QVERIFY2(message.isEmpty(), "accepted");
        QCOMPARE(tables, QStringList{QStringLiteral("f.csv")});
    } catch (const ErreurSourceImport& e) {
        // An exception on a row that expects acceptance fails here too, because its message is
        // empty.
        QVERIFY2(!message.isEmpty() && e.Message().contains(message) &&
                     e.Message().contains(QDir::toNativeSeparators(p.base)),
                 qPrintable(e.Message()));
    }
}

// Connecting to a text file writes its "Schema.ini" section for the delimiters the connection
// cannot name (comma, bar), and leaves the file alone for the others.
void tst_ConnexionsImport::schemaIniAlaConnexion_data()
{
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QByteArray>("section");
    // The comma section also fixes the decimal symbol as a point, which the bar section does not.
    // The order of the lines counts, since the test compares the file byte for byte.
    QTest::newRow("comma") << QByteArray("Email,Nom\na@b.fr,Zoe\n")
                           << QByteArray("[c.csv]\nDecimalSymbol=.\nFormat=CSVDelimited\nColNameHeader=True\n"
                                         "MaxScanRows=0\n");
    QTest::newRow("bar") << QByteArray("Email|Nom\na@b.fr|Zoe\n")
                         << QByteArray("[c.csv]\nFormat=Delimited(|)\nColNameHeader=True\nMaxScanRows=0\n");
    QTest::newRow("semicolon") << QByteArray("Email;Nom\na@b.fr;Zoe\n") << QByteArray();
}

void tst_ConnexionsImport::schemaIniAlaConnexion()
{
    QFETCH(QByteArray, contenu);
    QFETCH(QByteArray, section);
    QTemporaryDir dossier;
    ParametresSourceImport p;
    p.codeTypeBase = SGBD::CodeTexte;
    p.base = dossier.filePath(QStringLiteral("c.csv"));
    QVERIFY(EcrireOctets(p.base, contenu));
    // The listing is called for its side effect as well: it detects the delimiter from the content
    // and writes the section.
    QCOMPARE(ConnexionsImport::ListerTables(p), QStringList{QStringLiteral("c.csv")});
    QFile schema(dossier.filePath(QStringLiteral("Schema.ini")));
    // An empty section means that no file at all may be created, not that an empty one is
    // accepted.
    if (section.isEmpty()) {
        QVERIFY(!schema.exists());
        return;
    }
    QVERIFY(schema.open(QIODevice::ReadOnly));
    QCOMPARE(schema.readAll(), section);
    // The columns still come from the file itself.
    p.table = QStringLiteral("c.csv");
    // Opened now with the new Schema.ini beside it, the file must still split its header into two
    // names on the right delimiter.
    QCOMPARE(ConnexionsImport::Ouvrir(p)->NomsColonnes(), (QStringList{"Email", "Nom"}));
}

// This main creates a QCoreApplication, so no display is needed. The include after it supplies the
// meta-object code of a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_ConnexionsImport)
#include "tst_ConnexionsImport.moc"
