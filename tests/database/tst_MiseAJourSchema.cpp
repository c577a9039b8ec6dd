/*
 * Compares, as whole strings, the SQL built to create tables, to create indexes and to bring
 * existing columns in line with declared ones. The table statements start from the program's own
 * catalogue, looked up by name, so changing one of those tables there means changing the text
 * expected here; the index and column tests write their input themselves. The kind of database
 * travels as an int, and the data rows vary it over the same input, which puts the differences of
 * dialect side by side.
 */
#include "database/CatalogueTables.h"
#include "database/MiseAJourSchema.h"

#include <QTest>

// The statements of the synchronisation for each database kind, without a database: SQL Server and
// Access have no server here, MySQL and SQLite are run for real by the schema suites.
class tst_MiseAJourSchema : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void creationTable_data();
    void creationTable();
    void creationIndex_data();
    void creationIndex();
    void alignementColonnes_data();
    void alignementColonnes();
    void alignementSurplusConserve();
};

namespace {
// The values are those the tested functions take as sgbd, so they must match the numbers used
// there. Being unscoped, the enum converts to int by itself in a plain call, but the data rows
// need the int(...) cast: QtTest checks that a streamed value has exactly the type of its column.
enum Kind
{
    Access = 0,
    MySQL = 6,
    SQLServer = 11,
    SQLite = 14
};
}

void tst_MiseAJourSchema::creationTable_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("sgbd");
    QTest::addColumn<QString>("attendu");

    // Access gets no DEFAULT clause. The two spaces in "INT  NOT NULL" are where the other kinds
    // have DEFAULT 0, and they count, since the comparison is made character by character.
    QTest::newRow("Dossiers Access")
        << "Dossiers" << int(Access)
        << "CREATE TABLE [Dossiers] ([Indice Dossier] INT  NOT NULL,[Dossier] VARCHAR(50)  "
           "NOT NULL,[Verrou] SMALLINT ,[Deleted] YESNO ,PRIMARY KEY ([Indice Dossier]))";
    // Same four fields as on Access, now with defaults for the numbers and the boolean but none
    // for the text. MySQL alone adds table options after the closing parenthesis.
    QTest::newRow("Dossiers MySQL")
        << "Dossiers" << int(MySQL)
        << "CREATE TABLE [Dossiers] ([Indice Dossier] INT DEFAULT 0 NOT NULL,[Dossier] "
           "VARCHAR(50)  NOT NULL,[Verrou] SMALLINT DEFAULT 0,[Deleted] BOOL DEFAULT 0,"
           "PRIMARY KEY ([Indice Dossier])) DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_520_ci "
           "ROW_FORMAT=DYNAMIC";
    QTest::newRow("Dossiers SQL Server")
        << "Dossiers" << int(SQLServer)
        << "CREATE TABLE [Dossiers] ([Indice Dossier] INT DEFAULT 0 NOT NULL,[Dossier] "
           "VARCHAR(50)  NOT NULL,[Verrou] SMALLINT DEFAULT 0,[Deleted] BIT DEFAULT 0,"
           "PRIMARY KEY ([Indice Dossier]))";
    // Text columns take COLLATE NOCASE here, so SQLite compares them without regard to the case of
    // ASCII letters. The clause comes between the type and NOT NULL.
    QTest::newRow("Dossiers SQLite")
        << "Dossiers" << int(SQLite)
        << "CREATE TABLE [Dossiers] ([Indice Dossier] INT DEFAULT 0 NOT NULL,[Dossier] "
           "VARCHAR(50) COLLATE NOCASE  NOT NULL,[Verrou] SMALLINT DEFAULT 0,[Deleted] BOOL "
           "DEFAULT 0,PRIMARY KEY ([Indice Dossier]))";
    // The auto-increment key is inline on SQLite only.
    QTest::newRow("DmdInterProcess SQLite")
        << "DmdInterProcess" << int(SQLite)
        << "CREATE TABLE [DmdInterProcess] ([IdAuto] INTEGER PRIMARY KEY AUTOINCREMENT ,[IdNumber] INT "
           "DEFAULT 0,"
           "[Dmd] INT DEFAULT 0,[Param1] INT DEFAULT 0,[Param2] INT DEFAULT 0,[Destination] INT DEFAULT 0,"
           "[Infos] VARCHAR(255) COLLATE NOCASE ,[Date] DATETIME )";
    // The identity is marked on the column, while the key stays a separate clause at the end. On
    // SQLite the same table has both inside the column and no closing PRIMARY KEY clause, as a
    // second one would be an error.
    QTest::newRow("DmdInterProcess SQL Server")
        << "DmdInterProcess" << int(SQLServer)
        << "CREATE TABLE [DmdInterProcess] ([IdAuto] INT IDENTITY ,[IdNumber] INT DEFAULT 0,[Dmd] INT "
           "DEFAULT 0,"
           "[Param1] INT DEFAULT 0,[Param2] INT DEFAULT 0,[Destination] INT DEFAULT 0,[Infos] VARCHAR(255) ,"
           "[Date] DATETIME ,PRIMARY KEY ([IdAuto]))";
    // Covers a text key and a second unique column: the UNIQUE clause follows the key inside the
    // parentheses, ahead of the table options. Dates and texts get no default, integers get
    // DEFAULT 0.
    QTest::newRow("SoftBounces MySQL")
        << "SoftBounces" << int(MySQL)
        << "CREATE TABLE [SoftBounces] ([Email] VARCHAR(255) ,[UpdateDate] DATETIME ,"
           "[NbError] INT DEFAULT 0,[IdCampagne] INT DEFAULT 0,[Status] INT DEFAULT 0,"
           "PRIMARY KEY ([Email]),UNIQUE ([UpdateDate])) DEFAULT CHARACTER SET utf8mb4 COLLATE "
           "utf8mb4_unicode_520_ci ROW_FORMAT=DYNAMIC";
    // A table created without any key clause: the list ends with its last column. It also has a
    // text without a length, written TEXT, beside one of 200, written VARCHAR(200).
    QTest::newRow("EntSuivisLiens Access")
        << "EntSuivisLiens" << int(Access)
        << "CREATE TABLE [EntSuivisLiens] ([Indice Suivi Lien] INT ,[Indice Suivi] INT ,[Lien] TEXT ,"
           "[LienTronque] VARCHAR(200) ,[NbClic] INT )";
}

void tst_MiseAJourSchema::creationTable()
{
    QFETCH(QString, table);
    QFETCH(int, sgbd);
    QFETCH(QString, attendu);

    // A null result ends the row at the QVERIFY, before description and champs are read through
    // the pointer.
    const TableCatalogue* t = catalogueTables().table(table);
    QVERIFY(t);
    QCOMPARE(InstructionCreationTable(t->description, t->champs, sgbd), attendu);
}

void tst_MiseAJourSchema::creationIndex_data()
{
    QTest::addColumn<int>("sgbd");
    QTest::addColumn<GenreIndexSchema>("genre");
    QTest::addColumn<bool>("creation");
    QTest::addColumn<QString>("attendu");

    // In these rows, creation matters only for the name of the first non-unique index:
    // IndexNonUnique when the table is being created, IndexNonUnique1 on a rebuild. The second is
    // IndexNonUnique2, with SQLite's prefix where that applies.
    const auto P = GenreIndexSchema::Primaire;
    const auto U = GenreIndexSchema::Unique;
    const auto N1 = GenreIndexSchema::NonUnique1;
    const auto N2 = GenreIndexSchema::NonUnique2;
    // Access makes its primary key through CREATE INDEX with a closing WITH PRIMARY, where MySQL
    // and SQL Server use ALTER TABLE.
    QTest::newRow("Access primary")
        << int(Access) << P << false
        << "CREATE INDEX IndexPrimaire ON ExcludedDomains ([Indice Message],[Domain]) WITH "
           "PRIMARY";
    QTest::newRow("Access unique")
        << int(Access) << U << false
        << "CREATE UNIQUE INDEX IndexUnique ON ExcludedDomains ([Indice Message],[Domain]) ";
    QTest::newRow("Access first, creation")
        << int(Access) << N1 << true
        << "CREATE INDEX IndexNonUnique ON ExcludedDomains ([Indice Message],[Domain]) ";
    QTest::newRow("Access first, rebuild")
        << int(Access) << N1 << false
        << "CREATE INDEX IndexNonUnique1 ON ExcludedDomains ([Indice Message],[Domain]) ";
    QTest::newRow("Access second")
        << int(Access) << N2 << true
        << "CREATE INDEX IndexNonUnique2 ON ExcludedDomains ([Indice Message],[Domain]) ";
    // MySQL goes through ALTER TABLE for all four kinds and gives no index name. So creation
    // leaves no trace: the first index with true and the second with false produce the same text.
    QTest::newRow("MySQL primary")
        << int(MySQL) << P << false
        << "ALTER TABLE ExcludedDomains ADD PRIMARY KEY ([Indice Message],[Domain]) ";
    QTest::newRow("MySQL unique") << int(MySQL) << U << false
                                  << "ALTER TABLE ExcludedDomains ADD UNIQUE  ([Indice Message],[Domain]) ";
    QTest::newRow("MySQL first") << int(MySQL) << N1 << true
                                 << "ALTER TABLE ExcludedDomains ADD INDEX  ([Indice Message],[Domain]) ";
    QTest::newRow("MySQL second") << int(MySQL) << N2 << false
                                  << "ALTER TABLE ExcludedDomains ADD INDEX  ([Indice Message],[Domain]) ";
    QTest::newRow("SQL Server primary")
        << int(SQLServer) << P << false
        << "ALTER TABLE ExcludedDomains ADD PRIMARY KEY ([Indice Message],[Domain]) ";
    // SQL Server mixes the two forms: its primary key is added as on MySQL, its other indexes are
    // created and named as on Access.
    QTest::newRow("SQL Server unique")
        << int(SQLServer) << U << false
        << "CREATE UNIQUE INDEX IndexUnique ON ExcludedDomains ([Indice Message],[Domain]) ";
    QTest::newRow("SQL Server first, rebuild")
        << int(SQLServer) << N1 << false
        << "CREATE INDEX IndexNonUnique1 ON ExcludedDomains ([Indice Message],[Domain]) ";
    // In SQLite an index name must be unique in the whole database, not just within its table.
    // Without the table's name in front, the second table to get an IndexNonUnique would be
    // refused.
    QTest::newRow("SQLite first, creation")
        << int(SQLite) << N1 << true
        << "CREATE INDEX [ExcludedDomains_IndexNonUnique] ON ExcludedDomains ([Indice Message],[Domain]) ";
    QTest::newRow("SQLite second")
        << int(SQLite) << N2 << true
        << "CREATE INDEX [ExcludedDomains_IndexNonUnique2] ON ExcludedDomains ([Indice Message],[Domain]) ";
}

void tst_MiseAJourSchema::creationIndex()
{
    QFETCH(int, sgbd);
    QFETCH(GenreIndexSchema, genre);
    QFETCH(bool, creation);
    QFETCH(QString, attendu);

    // The columns go in as one comma-separated string and come out bracketed one by one. The space
    // in "Indice Message" must not split the name: the result is ([Indice Message],[Domain]).
    QCOMPARE(InstructionCreationIndex(sgbd, genre, QStringLiteral("ExcludedDomains"),
                                      QStringLiteral("Indice Message,Domain"), creation),
             attendu);
}

void tst_MiseAJourSchema::alignementColonnes_data()
{
    QTest::addColumn<int>("sgbd");
    // The order of the list is part of the check: changes and additions follow the declared
    // fields, then come the drops. For Access that gives Indice Auto, Nom, Note, then Vieux; Actif
    // already matches and yields nothing.
    QTest::addColumn<QStringList>("attendu");

    // Existing: "indice auto" as text (wrong type), "Nom" 20 long (declared 40), "Actif" right,
    // "Vieux" surplus; "Note" missing.
    QTest::newRow("Access") << int(Access)
                            << QStringList{"ALTER TABLE [T] ALTER COLUMN [Indice Auto] COUNTER ",
                                           "ALTER TABLE [T] ALTER COLUMN [Nom] VARCHAR(40)  NOT NULL",
                                           "ALTER TABLE [T] ADD COLUMN [Note] INT ",
                                           "ALTER TABLE [T] DROP COLUMN [Vieux]"};
    // MODIFY COLUMN replaces the whole definition of a column in MySQL, so the statement has to
    // repeat NOT NULL and AUTO_INCREMENT along with the type; leaving them out would remove them.
    QTest::newRow("MySQL") << int(MySQL)
                           << QStringList{"ALTER TABLE [T] MODIFY COLUMN [Indice Auto] INT AUTO_INCREMENT  ",
                                          "ALTER TABLE [T] MODIFY COLUMN [Nom] VARCHAR(40)  NOT NULL",
                                          "ALTER TABLE [T] ADD COLUMN [Note] INT DEFAULT 0",
                                          "ALTER TABLE [T] DROP COLUMN [Vieux]"};
    // No identity column altered, no default clause in ALTER COLUMN, no word COLUMN in ADD.
    QTest::newRow("SQL Server") << int(SQLServer)
                                << QStringList{"ALTER TABLE [T] ALTER COLUMN [Nom] VARCHAR(40)  NOT NULL",
                                               "ALTER TABLE [T] ADD  [Note] INT DEFAULT 0",
                                               "ALTER TABLE [T] DROP COLUMN [Vieux]"};
    // SQLite alters nothing in place.
    QTest::newRow("SQLite") << int(SQLite)
                            << QStringList{"ALTER TABLE [T] ADD COLUMN [Note] INT DEFAULT 0",
                                           "ALTER TABLE [T] DROP COLUMN [Vieux]"};
}

void tst_MiseAJourSchema::alignementColonnes()
{
    QFETCH(int, sgbd);
    QFETCH(QStringList, attendu);

    const QList<ChampTable> champs{ChampTable(QStringLiteral("Indice Auto"), ChampTable::AutoIncrement),
                                   ChampTable(QStringLiteral("Nom"), ChampTable::Texte, 40, 0, 1),
                                   ChampTable(QStringLiteral("Actif"), ChampTable::Booleen),
                                   ChampTable(QStringLiteral("Note"), ChampTable::Entier)};
    // The names differ in case from the declared ones and stand in another order, so matching must
    // ignore both. Otherwise "NOM" would be dropped and "Nom" added, losing the column's data,
    // instead of a single change of length from 20 to 40.
    const QList<ColonneExistante> existantes{{QStringLiteral("indice auto"), TypeDonneeChamp::Chaine, 10},
                                             {QStringLiteral("NOM"), TypeDonneeChamp::Chaine, 20},
                                             {QStringLiteral("Vieux"), TypeDonneeChamp::Entier, 0},
                                             {QStringLiteral("Actif"), TypeDonneeChamp::Booleen, 0}};
    // The last argument, false, means surplus columns are not kept: Vieux is dropped and text
    // lengths are compared.
    QCOMPARE(InstructionsAlignementColonnes(QStringLiteral("T"), champs, existantes, sgbd, false), attendu);
}

// With extra columns kept: no drop and no size comparison; a type change still counts.
void tst_MiseAJourSchema::alignementSurplusConserve()
{
    const QList<ChampTable> champs{ChampTable(QStringLiteral("Email"), ChampTable::Texte, 255),
                                   ChampTable(QStringLiteral("Indice Import"), ChampTable::Entier)};
    const QList<ColonneExistante> existantes{{QStringLiteral("Email"), TypeDonneeChamp::Chaine, 100},
                                             {QStringLiteral("Indice Import"), TypeDonneeChamp::Reel, 0},
                                             {QStringLiteral("Ville"), TypeDonneeChamp::Chaine, 50}};
    // Email stays as it is although it is 100 long and declared 255, and Ville stays although it
    // is not declared. Indice Import is real where an integer is declared, which leaves exactly
    // one statement.
    QCOMPARE(
        InstructionsAlignementColonnes(QStringLiteral("Destinataires3"), champs, existantes, MySQL, true),
        QStringList{
            QStringLiteral("ALTER TABLE [Destinataires3] MODIFY COLUMN [Indice Import] INT DEFAULT 0")});
}

QTEST_GUILESS_MAIN(tst_MiseAJourSchema)
#include "tst_MiseAJourSchema.moc"
