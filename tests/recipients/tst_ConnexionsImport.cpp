// Connection strings of every import source kind, the Access view transform, source statements.

#include "database/SGBD.h"
#include "recipients/ConnexionsImport.h"

#include <QDir>
#include <QTest>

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
};

namespace {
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

void tst_ConnexionsImport::chaines_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("ace");
    QTest::addColumn<int>("separateur");
    QTest::addColumn<QString>("attendu");
    const QString communs =
        QStringLiteral("Password=p;User ID=u;Data Source=C:\\b\\x.mdb;Persist Security Info=False;");
    QTest::newRow("access jet") << 0 << "C:\\b\\x.mdb\r\n"
                                << "" << 2 << "Provider=" + Jet + ";" + communs;
    QTest::newRow("access ace") << 0 << "C:\\b\\x.mdb" << Ace << 2 << "Provider=" + Ace + ";" + communs;
    QTest::newRow("dbase")
        << 1 << "C:\\d\\"
        << "" << 2
        << "Provider=" + Jet +
               ";Password=p;User ID=u;Data Source=C:\\d\\;Persist Security Info=False;Extended "
               "Properties=dBase 5.0";
    QTest::newRow("db2") << 2 << "DB"
                         << "" << 2
                         << "Provider=IBMDADB2.1;Password=p;User ID=u;Data Source=DB;Persist Security "
                            "Info=False;Location=srv;";
    QTest::newRow("excel xlsx ace")
        << 3 << "a.xlsx" << Ace << 2
        << "Provider=" + Ace +
               ";Extended Properties=\"Excel 12.0 Xml;HDR=Yes;IMEX=1\";Password=p;User "
               "ID=u;Data Source=a.xlsx;Persist Security Info=False;";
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

void tst_ConnexionsImport::nomSourceFileMaker_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("path with blank") << "C:\\base\\Contacts Pro.fp7"
                                     << "Contacts%20Pro";
    QTest::newRow("no dot") << "Contacts"
                            << "Contacts";
    QTest::newRow("specials") << "a#b%c*d+e<f>g"
                              << "a%23b%25c%2Ad%2Be%3Cf%3Eg";
    QTest::newRow("accent") << QString::fromUtf8("Cé.fp7") << "C%C3%A9";
}

void tst_ConnexionsImport::nomSourceFileMaker()
{
    QFETCH(QString, base);
    QFETCH(QString, attendu);
    QCOMPARE(ConnexionsImport::NomSourceFileMaker(base), attendu);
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
    QTest::newRow("none") << ""
                          << "select * from [T]";
    QTest::newRow("star in quotes") << "SELECT * FROM C WHERE Name LIKE 'A*';"
                                    << "SELECT * FROM C WHERE Name LIKE 'A%';";
    QTest::newRow("double quotes") << "SELECT * FROM C WHERE Name LIKE \"A*\";"
                                   << "SELECT * FROM C WHERE Name LIKE 'A*';";
    QTest::newRow("line breaks") << "SELECT a\r\nFROM b"
                                 << "SELECT a  FROM b";
    QTest::newRow("language") << "SELECT Language, LANGUAGE FROM b"
                              << "SELECT [language], [language] FROM b";
}

void tst_ConnexionsImport::vueAccess()
{
    QFETCH(QString, definition);
    QFETCH(QString, attendu);
    QCOMPARE(ConnexionsImport::LireDefinitionVueAccess(QStringLiteral("T"), definition), attendu);
}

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
    p.schema = QStringLiteral("S");
    QCOMPARE(ConnexionsImport::RequeteSource(p, QStringLiteral("ID")), attendu);
}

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
    p.securite = QStringLiteral("WINDOWS");
    QString erreur;
    QVERIFY(!ConnexionsImport::Tester(p, erreur));
    QVERIFY2(erreur.startsWith(debut), qPrintable(erreur));
}

void tst_ConnexionsImport::codes()
{
    QCOMPARE(ConnexionsImport::NomsTypes().size(), 13);
    QCOMPARE(ConnexionsImport::CodeType(QStringLiteral("TEXT-CSV")), 13);
    QCOMPARE(ConnexionsImport::CodeType(QStringLiteral("OTHER")), 12);
    QCOMPARE(ConnexionsImport::CodeType(QStringLiteral("MYSQL")), 6);
    QCOMPARE(ConnexionsImport::CodeType(QStringLiteral("nothing")), 15);
    // The address book keeps its table of two columns, without rows.
    ParametresSourceImport p = Parametres(9, {});
    QCOMPARE(ConnexionsImport::ListerTables(p), QStringList{QStringLiteral("Outlook Express")});
    auto source = ConnexionsImport::Ouvrir(p);
    QCOMPARE(source->NomsColonnes(), (QStringList{"Email", "Last Name"}));
    QStringList v;
    QVERIFY(!source->Suivant(v));
}

QTEST_GUILESS_MAIN(tst_ConnexionsImport)
#include "tst_ConnexionsImport.moc"
