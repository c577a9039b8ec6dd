/*
 * Checks two pure conversions from a database's type description to a TypeDonneeChamp and a size,
 * with no database open. One reads the declared type as text, the other takes a type name and a
 * length in bytes as SQL Server's catalogue gives them. Each has a table of rows and a test that
 * runs once per row and compares both results. The size is a number of characters and is kept for
 * bounded strings; the other types must report 0.
 */
#include "database/StructureBase.h"

#include <QTest>

// Reading declared types back; the live listings are exercised by the schema suites.
class tst_StructureBase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typeDepuisTypeSQL_data();
    void typeDepuisTypeSQL();
    void typeDepuisCatalogueSQLServer_data();
    void typeDepuisCatalogueSQLServer();
};

void tst_StructureBase::typeDepuisTypeSQL_data()
{
    // The rows pass plain literals, which Qt Test stores as QString; the column has to be declared
    // with that type for QFETCH to find it.
    QTest::addColumn<QString>("declare");
    QTest::addColumn<TypeDonneeChamp>("type");
    QTest::addColumn<int>("taille");

    // As SQLite's table_info gives them (our own DDL).
    QTest::newRow("VARCHAR(50)") << "VARCHAR(50)" << TypeDonneeChamp::Chaine << 50;
    // A string type without a length is still Chaine; 0 says that no size was declared.
    QTest::newRow("VARCHAR") << "VARCHAR" << TypeDonneeChamp::Chaine << 0;
    QTest::newRow("INT") << "INT" << TypeDonneeChamp::Entier << 0;
    QTest::newRow("INTEGER") << "INTEGER" << TypeDonneeChamp::Entier << 0;
    QTest::newRow("SMALLINT") << "SMALLINT" << TypeDonneeChamp::PetitEntier << 0;
    QTest::newRow("FLOAT") << "FLOAT" << TypeDonneeChamp::Reel << 0;
    // The 12 and the 2 are precision and scale, not a length in characters, so the size stays 0.
    QTest::newRow("DECIMAL(12,2)") << "DECIMAL(12,2)" << TypeDonneeChamp::BCD << 0;
    QTest::newRow("DATE") << "DATE" << TypeDonneeChamp::Horodatage << 0;
    QTest::newRow("DATETIME") << "DATETIME" << TypeDonneeChamp::Horodatage << 0;
    QTest::newRow("TIME") << "TIME" << TypeDonneeChamp::Heure << 0;
    QTest::newRow("BOOL") << "BOOL" << TypeDonneeChamp::Booleen << 0;
    QTest::newRow("TEXT") << "TEXT" << TypeDonneeChamp::Memo << 0;
    // As MariaDB's COLUMN_TYPE gives them.
    QTest::newRow("varchar(255)") << "varchar(255)" << TypeDonneeChamp::Chaine << 255;
    // The number in brackets is a display width here and must not come out as a size.
    QTest::newRow("int(11)") << "int(11)" << TypeDonneeChamp::Entier << 0;
    QTest::newRow("int(10) unsigned") << "int(10) unsigned" << TypeDonneeChamp::Entier << 0;
    QTest::newRow("smallint(6)") << "smallint(6)" << TypeDonneeChamp::PetitEntier << 0;
    // The width decides for this one type: tinyint(1), MariaDB's form of BOOL, is a boolean, while
    // tinyint(4) is a small integer.
    QTest::newRow("tinyint(1)") << "tinyint(1)" << TypeDonneeChamp::Booleen << 0;
    QTest::newRow("tinyint(4)") << "tinyint(4)" << TypeDonneeChamp::PetitEntier << 0;
    QTest::newRow("double") << "double" << TypeDonneeChamp::Reel << 0;
    QTest::newRow("mediumtext") << "mediumtext" << TypeDonneeChamp::Memo << 0;
    QTest::newRow("bigint(20)") << "bigint(20)" << TypeDonneeChamp::Entier << 0;
    // Spaces inside the brackets must not spoil the number.
    QTest::newRow("char( 8 )") << "char( 8 )" << TypeDonneeChamp::Chaine << 8;
    // Unknown or empty.
    QTest::newRow("blob") << "blob" << TypeDonneeChamp::Inconnu << 0;
    QTest::newRow("empty") << "" << TypeDonneeChamp::Inconnu << 0;
}

void tst_StructureBase::typeDepuisTypeSQL()
{
    QFETCH(QString, declare);
    QFETCH(TypeDonneeChamp, type);
    QFETCH(int, taille);

    // Starts at -1, which no row expects, so a size of 0 passes only if the function really wrote
    // it.
    int lue = -1;
    QCOMPARE(TypeDonneeDepuisTypeSQL(declare, &lue), type);
    QCOMPARE(lue, taille);
}

void tst_StructureBase::typeDepuisCatalogueSQLServer_data()
{
    QTest::addColumn<QString>("nomType");
    QTest::addColumn<int>("octets");
    QTest::addColumn<TypeDonneeChamp>("type");
    QTest::addColumn<int>("taille");

    QTest::newRow("varchar") << "varchar" << 50 << TypeDonneeChamp::Chaine << 50;
    // nvarchar uses two bytes per character, so 200 bytes make 100 characters; varchar above keeps
    // its 50.
    QTest::newRow("nvarchar") << "nvarchar" << 200 << TypeDonneeChamp::Chaine << 100;
    // The catalogue gives -1 as the length of a varchar(max): it has no bound, so it becomes a
    // Memo of size 0 and the -1 must not leak out.
    QTest::newRow("varchar(max)") << "varchar" << -1 << TypeDonneeChamp::Memo << 0;
    QTest::newRow("text") << "text" << 16 << TypeDonneeChamp::Memo << 0;
    QTest::newRow("ntext") << "ntext" << 16 << TypeDonneeChamp::Memo << 0;
    QTest::newRow("int") << "int" << 4 << TypeDonneeChamp::Entier << 0;
    QTest::newRow("smallint") << "smallint" << 2 << TypeDonneeChamp::PetitEntier << 0;
    // Always a small integer here, whatever MariaDB's tinyint(1) means: SQL Server has bit for
    // booleans.
    QTest::newRow("tinyint") << "tinyint" << 1 << TypeDonneeChamp::PetitEntier << 0;
    QTest::newRow("bit") << "bit" << 1 << TypeDonneeChamp::Booleen << 0;
    QTest::newRow("float") << "float" << 8 << TypeDonneeChamp::Reel << 0;
    QTest::newRow("decimal") << "decimal" << 9 << TypeDonneeChamp::BCD << 0;
    QTest::newRow("datetime") << "datetime" << 8 << TypeDonneeChamp::Horodatage << 0;
    QTest::newRow("time") << "time" << 5 << TypeDonneeChamp::Heure << 0;
}

void tst_StructureBase::typeDepuisCatalogueSQLServer()
{
    QFETCH(QString, nomType);
    QFETCH(int, octets);
    QFETCH(TypeDonneeChamp, type);
    QFETCH(int, taille);

    int lue = -1;
    QCOMPARE(TypeDonneeDepuisCatalogueSQLServer(nomType, octets, &lue), type);
    QCOMPARE(lue, taille);
}

QTEST_GUILESS_MAIN(tst_StructureBase)
#include "tst_StructureBase.moc"
