/*
 * Checks ChampTable, the description of a column, in both directions: from name, type code, size,
 * decimals and required flag to SQL text for seven database kinds, and from a QSqlField back to
 * those values. Each _data slot fills the table that the slot of the same name reads row by row
 * through QFETCH. Two further tests look at the object itself, because asking it for a type name
 * can change its fields. Expected SQL is compared exactly, spaces included.
 */
#include "database/ChampTable.h"

#include <QSqlField>
#include <QTest>

class tst_ChampTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void construireDefinitionColonne_data();
    void construireDefinitionColonne();
    void normalisation_data();
    void normalisation();
    void foxProTexteLongDevientMemo();
    void dBaseDateHeureDevientTexte22();
    void obtenirTypeChamp_data();
    void obtenirTypeChamp();
    void depuisChampDeDonnees_data();
    void depuisChampDeDonnees();
};

namespace {
// Numbers passed as the sgbd argument of ChampTable's methods. They must match the codes
// ChampTable tests for, or a row would check another database's dialect. The enum is unscoped so
// that a member converts to int without a cast.
enum Kind
{
    Access = 0,
    DBase = 1,
    Excel = 3,
    FoxPro = 5,
    MySQL = 6,
    SQLServer = 11,
    SQLite = 14
};

// Adds one row whose name holds all the inputs, so a failure shows its case: the first MySQL text
// row is "kind6-type0-C-50-0-1". The values are streamed in the order of the addColumn calls
// below; the two orders must change together.
void ligne(int sgbd, const char* nom, int code, int taille, int decimales, int obligatoire,
           const char* attendu)
{
    QTest::addRow("kind%d-type%d-%s-%d-%d-%d", sgbd, code, nom, taille, decimales, obligatoire)
        << sgbd << QString::fromLatin1(nom) << code << taille << decimales << obligatoire
        << QString::fromLatin1(attendu);
}
} // namespace

void tst_ChampTable::construireDefinitionColonne_data()
{
    QTest::addColumn<int>("sgbd");
    QTest::addColumn<QString>("nom");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("taille");
    QTest::addColumn<int>("decimales");
    QTest::addColumn<int>("obligatoire");
    // The SQL is the name, the type, a space, the default if there is one, then " NOT NULL" if
    // required. A required column without a default thus shows two spaces, and an optional one
    // without a default ends in a space.
    QTest::addColumn<QString>("attendu");

    // Text of 50 characters, required.
    ligne(Access, "Dossier", 0, 50, 0, 1, "[Dossier] VARCHAR(50)  NOT NULL");
    // dBase and Excel get no NOT NULL, although the column is declared required here.
    ligne(DBase, "C", 0, 50, 0, 1, "[C] VARCHAR(50) ");
    ligne(Excel, "C", 0, 50, 0, 1, "[C] VARCHAR(50) ");
    ligne(FoxPro, "C", 0, 50, 0, 1, "[C] CHAR(50)  NOT NULL");
    ligne(MySQL, "C", 0, 50, 0, 1, "[C] VARCHAR(50)  NOT NULL");
    ligne(SQLServer, "C", 0, 50, 0, 1, "[C] VARCHAR(50)  NOT NULL");
    // The collation belongs to the type part, before the space kept for the default. It makes
    // SQLite compare this text without regard to ASCII case.
    ligne(SQLite, "C", 0, 50, 0, 1, "[C] VARCHAR(50) COLLATE NOCASE  NOT NULL");
    // Size 0 means no size: the parentheses go too, rather than giving VARCHAR(0).
    ligne(MySQL, "C", 0, 0, 0, 0, "[C] VARCHAR ");
    // The FoxPro limit from both sides: 254 characters still fit a CHAR, 255 turn the column into
    // a memo without a size.
    ligne(FoxPro, "C", 0, 254, 0, 0, "[C] CHAR(254) ");
    ligne(FoxPro, "C", 0, 255, 0, 0, "[C] M NOCPTRANS ");

    // Integer.
    ligne(Access, "C", 1, 0, 0, 0, "[C] INT ");
    ligne(DBase, "C", 1, 0, 0, 0, "[C] NUMERIC(10,0) ");
    ligne(Excel, "C", 1, 0, 0, 0, "[C] INT ");
    ligne(FoxPro, "C", 1, 0, 0, 0, "[C] INT ");
    // Of the seven kinds, MySQL, SQL Server and SQLite give numeric columns a zero default. With a
    // default present, a single space stands before NOT NULL.
    ligne(MySQL, "Indice Dossier", 1, 0, 0, 1, "[Indice Dossier] INT DEFAULT 0 NOT NULL");
    ligne(SQLServer, "C", 1, 0, 0, 0, "[C] INT DEFAULT 0");
    ligne(SQLite, "C", 1, 0, 0, 0, "[C] INT DEFAULT 0");
    // The size is left out of the SQL only: the constructor keeps it for an integer, as the
    // normalisation rows show.
    ligne(MySQL, "C", 1, 9, 0, 0, "[C] INT DEFAULT 0");

    // Small integer.
    ligne(Access, "C", 2, 0, 0, 0, "[C] SMALLINT ");
    ligne(DBase, "C", 2, 0, 0, 0, "[C] SMALLINT(10,0) ");
    ligne(Excel, "C", 2, 0, 0, 0, "[C] SMALLINT ");
    ligne(FoxPro, "C", 2, 0, 0, 0, "[C] SMALLINT ");
    ligne(MySQL, "C", 2, 0, 0, 0, "[C] SMALLINT DEFAULT 0");
    ligne(SQLServer, "C", 2, 0, 0, 0, "[C] SMALLINT DEFAULT 0");
    ligne(SQLite, "C", 2, 0, 0, 0, "[C] SMALLINT DEFAULT 0");

    // Real declared with a size and decimals: both are dropped.
    ligne(Access, "Taille Message", 3, 10, 2, 0, "[Taille Message] FLOAT ");
    ligne(DBase, "C", 3, 10, 2, 0, "[C] FLOAT ");
    ligne(Excel, "C", 3, 10, 2, 0, "[C] FLOAT ");
    ligne(FoxPro, "C", 3, 10, 2, 0, "[C] FLOAT ");
    // MySQL alone names this type DOUBLE; the other kinds say FLOAT.
    ligne(MySQL, "Taille Message", 3, 10, 2, 0, "[Taille Message] DOUBLE ");
    ligne(SQLServer, "C", 3, 10, 2, 0, "[C] FLOAT ");
    ligne(SQLite, "C", 3, 10, 2, 0, "[C] FLOAT ");

    // Decimal, both codes.
    ligne(Access, "C", 4, 12, 2, 0, "[C] DECIMAL(12,2) ");
    ligne(DBase, "C", 4, 12, 2, 0, "[C] DECIMAL(12,2) ");
    ligne(Excel, "C", 4, 12, 2, 0, "[C] DECIMAL(12,2) ");
    ligne(FoxPro, "C", 4, 12, 2, 0, "[C] DECIMAL(12,2) ");
    ligne(MySQL, "C", 4, 12, 2, 0, "[C] DECIMAL(12,2) DEFAULT 0");
    ligne(SQLServer, "C", 4, 12, 2, 0, "[C] DECIMAL(12,2) DEFAULT 0");
    ligne(SQLite, "C", 4, 12, 2, 0, "[C] DECIMAL(12,2) DEFAULT 0");
    // With 0 decimals the second number is left out: DECIMAL(12), not DECIMAL(12,0).
    ligne(Access, "C", 5, 12, 0, 0, "[C] DECIMAL(12) ");
    ligne(MySQL, "C", 5, 12, 0, 0, "[C] DECIMAL(12) DEFAULT 0");
    ligne(SQLServer, "C", 5, 12, 0, 1, "[C] DECIMAL(12) DEFAULT 0 NOT NULL");
    ligne(SQLite, "C", 5, 12, 2, 0, "[C] DECIMAL(12,2) DEFAULT 0");

    // Date, time.
    ligne(Access, "C", 6, 8, 0, 0, "[C] DATE ");
    ligne(DBase, "C", 6, 0, 0, 0, "[C] DATE ");
    ligne(MySQL, "C", 6, 0, 0, 1, "[C] DATE  NOT NULL");
    ligne(SQLite, "C", 6, 0, 0, 0, "[C] DATE ");
    ligne(Access, "C", 7, 0, 0, 0, "[C] TIME ");
    ligne(SQLServer, "C", 7, 0, 0, 0, "[C] TIME ");
    ligne(SQLite, "C", 7, 0, 0, 0, "[C] TIME ");

    // Date-time, required.
    ligne(Access, "C", 8, 0, 0, 1, "[C] DATETIME  NOT NULL");
    // dBase stores a date-time as text. The 22 comes from the type, since the row declares size 0.
    ligne(DBase, "C", 8, 0, 0, 1, "[C] VARCHAR(22) ");
    ligne(Excel, "C", 8, 0, 0, 1, "[C] DATETIME ");
    ligne(FoxPro, "C", 8, 0, 0, 1, "[C] DATETIME  NOT NULL");
    ligne(MySQL, "C", 8, 0, 0, 1, "[C] DATETIME  NOT NULL");
    ligne(SQLServer, "C", 8, 0, 0, 1, "[C] DATETIME  NOT NULL");
    ligne(SQLite, "C", 8, 0, 0, 1, "[C] DATETIME  NOT NULL");

    // Boolean.
    ligne(Access, "Deleted", 9, 0, 0, 0, "[Deleted] YESNO ");
    ligne(DBase, "C", 9, 0, 0, 0, "[C] YESNO ");
    ligne(Excel, "C", 9, 0, 0, 0, "[C] YESNO ");
    // FoxPro and SQL Server have their own names for this type, LOGICAL and BIT.
    ligne(FoxPro, "C", 9, 0, 0, 0, "[C] LOGICAL ");
    ligne(MySQL, "Deleted", 9, 0, 0, 0, "[Deleted] BOOL DEFAULT 0");
    ligne(SQLServer, "C", 9, 0, 0, 0, "[C] BIT DEFAULT 0");
    ligne(SQLite, "Deleted", 9, 0, 0, 0, "[Deleted] BOOL DEFAULT 0");

    // Auto-increment.
    ligne(Access, "C", 10, 0, 0, 0, "[C] COUNTER ");
    // This type name ends with a space of its own, hence two at the end here and one before the
    // size in the "(4)" row further down.
    ligne(DBase, "C", 10, 0, 0, 0, "[C] INT AUTO_INCREMENT  ");
    ligne(Excel, "C", 10, 0, 0, 0, "[C] INT AUTO_INCREMENT  ");
    ligne(FoxPro, "C", 10, 0, 0, 0, "[C] INT AUTO_INCREMENT  ");
    ligne(MySQL, "C", 10, 0, 0, 0, "[C] INT AUTO_INCREMENT  ");
    ligne(SQLServer, "Indice Auto", 10, 0, 0, 0, "[Indice Auto] INT IDENTITY ");
    ligne(SQLite, "Indice Auto", 10, 0, 0, 0, "[Indice Auto] INTEGER PRIMARY KEY AUTOINCREMENT ");
    ligne(Access, "C", 10, 4, 0, 0, "[C] COUNTER(4) ");
    ligne(MySQL, "C", 10, 4, 0, 0, "[C] INT AUTO_INCREMENT (4) ");
    // SQLite drops the size that Access and MySQL keep: it accepts AUTOINCREMENT only on a column
    // typed exactly INTEGER PRIMARY KEY.
    ligne(SQLite, "C", 10, 4, 0, 0, "[C] INTEGER PRIMARY KEY AUTOINCREMENT ");

    // Memo.
    ligne(Access, "C", 11, 0, 0, 0, "[C] TEXT ");
    ligne(DBase, "C", 11, 0, 0, 0, "[C] TEXT ");
    ligne(Excel, "C", 11, 0, 0, 0, "[C] TEXT ");
    ligne(FoxPro, "C", 11, 0, 0, 0, "[C] M NOCPTRANS ");
    ligne(MySQL, "C", 11, 0, 0, 1, "[C] TEXT  NOT NULL");
    ligne(SQLServer, "C", 11, 0, 0, 0, "[C] TEXT ");
    ligne(SQLite, "C", 11, 0, 0, 0, "[C] TEXT COLLATE NOCASE ");

    // Unknown code: no type name.
    ligne(Access, "C", 12, 0, 0, 0, "[C]  ");
    // Only the type name is missing for an unknown code; the size and NOT NULL are still written,
    // and no error is raised.
    ligne(MySQL, "C", 12, 5, 0, 1, "[C] (5)  NOT NULL");
}

void tst_ChampTable::construireDefinitionColonne()
{
    QFETCH(int, sgbd);
    QFETCH(QString, nom);
    QFETCH(int, code);
    QFETCH(int, taille);
    QFETCH(int, decimales);
    QFETCH(int, obligatoire);
    QFETCH(QString, attendu);

    // A new object for each row: a type name request can rewrite code and size, so a reused one
    // could carry one kind's changes into the next.
    ChampTable champ(nom, code, taille, decimales, obligatoire);
    QCOMPARE(champ.ConstruireDefinitionColonne(sgbd), attendu);
}

void tst_ChampTable::normalisation_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("tailleAttendue");
    QTest::addColumn<int>("decimalesAttendues");

    // Declared with size 10 and 2 decimals each time.
    QTest::newRow("texte") << 0 << 10 << 2;
    // Both integer codes lose the decimals but keep the size.
    QTest::newRow("entier") << 1 << 10 << 0;
    QTest::newRow("petit entier") << 2 << 10 << 0;
    // A real loses both values, which is why its SQL above shows neither.
    QTest::newRow("reel") << 3 << 0 << 0;
    QTest::newRow("decimal 4") << 4 << 10 << 2;
    QTest::newRow("decimal 5") << 5 << 10 << 2;
    QTest::newRow("date") << 6 << 0 << 0;
    QTest::newRow("heure") << 7 << 0 << 0;
    QTest::newRow("date-heure") << 8 << 0 << 0;
    QTest::newRow("booleen") << 9 << 0 << 0;
    // Auto-increment keeps both values, although decimals mean nothing to it; its size can reach
    // the SQL, as in COUNTER(4).
    QTest::newRow("auto") << 10 << 10 << 2;
    QTest::newRow("memo") << 11 << 0 << 0;
    // A code outside the known range is no error: its values pass through as given.
    QTest::newRow("inconnu") << 42 << 10 << 2;
}

void tst_ChampTable::normalisation()
{
    QFETCH(int, code);
    QFETCH(int, tailleAttendue);
    QFETCH(int, decimalesAttendues);

    // The constructor does the trimming, so the public fields are read straight away, with no SQL
    // built first. The type code and the required flag must come through unchanged.
    const ChampTable champ(QStringLiteral("C"), code, 10, 2, 1);
    QCOMPARE(champ.taille, tailleAttendue);
    QCOMPARE(champ.decimales, decimalesAttendues);
    QCOMPARE(champ.codeType, code);
    QCOMPARE(champ.obligatoire, 1);
}

// Asking FoxPro for the type name of a 255-character text rewrites the object: its code becomes
// Memo and its size 0. Without the second change, a size would follow a type that takes none.
void tst_ChampTable::foxProTexteLongDevientMemo()
{
    ChampTable champ(QStringLiteral("C"), ChampTable::Texte, 255);
    QCOMPARE(champ.ObtenirNomType(FoxPro), QStringLiteral("M NOCPTRANS"));
    QCOMPARE(champ.codeType, int(ChampTable::Memo));
    QCOMPARE(champ.taille, 0);

    // The same field under MySQL is the control: the name is plain VARCHAR and neither code nor
    // size moves.
    ChampTable court(QStringLiteral("C"), ChampTable::Texte, 255);
    QCOMPARE(court.ObtenirNomType(MySQL), QStringLiteral("VARCHAR"));
    QCOMPARE(court.codeType, int(ChampTable::Texte));
    QCOMPARE(court.taille, 255);
}

// Here only the size is rewritten, to 22, so that VARCHAR gets its length. The code stays
// DateHeure, so the field is still known as a date-time, unlike the FoxPro text that truly becomes
// a memo.
void tst_ChampTable::dBaseDateHeureDevientTexte22()
{
    ChampTable champ(QStringLiteral("C"), ChampTable::DateHeure);
    QCOMPARE(champ.ObtenirNomType(DBase), QStringLiteral("VARCHAR"));
    QCOMPARE(champ.taille, 22);
    QCOMPARE(champ.codeType, int(ChampTable::DateHeure));
}

void tst_ChampTable::obtenirTypeChamp_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("sgbd");
    QTest::addColumn<TypeDonneeChamp>("attendu");

    QTest::newRow("texte") << 0 << int(SQLite) << TypeDonneeChamp::Chaine;
    QTest::newRow("entier") << 1 << int(MySQL) << TypeDonneeChamp::Entier;
    // An auto-increment value is handled as an ordinary integer.
    QTest::newRow("auto") << 10 << int(MySQL) << TypeDonneeChamp::Entier;
    QTest::newRow("petit entier") << 2 << int(MySQL) << TypeDonneeChamp::PetitEntier;
    QTest::newRow("reel") << 3 << int(MySQL) << TypeDonneeChamp::Reel;
    QTest::newRow("decimal 4") << 4 << int(MySQL) << TypeDonneeChamp::BCD;
    QTest::newRow("decimal 5") << 5 << int(MySQL) << TypeDonneeChamp::BCD;
    // A plain date shares the date-time's data type; only a time has one of its own.
    QTest::newRow("date") << 6 << int(MySQL) << TypeDonneeChamp::Horodatage;
    QTest::newRow("date-heure") << 8 << int(MySQL) << TypeDonneeChamp::Horodatage;
    QTest::newRow("heure") << 7 << int(MySQL) << TypeDonneeChamp::Heure;
    QTest::newRow("booleen mysql") << 9 << int(MySQL) << TypeDonneeChamp::Booleen;
    QTest::newRow("booleen sqlite") << 9 << int(SQLite) << TypeDonneeChamp::Booleen;
    QTest::newRow("booleen access") << 9 << int(Access) << TypeDonneeChamp::Booleen;
    // The one code in this table whose answer depends on the kind: FoxPro's boolean is handled as
    // a small integer, while the other three kinds tried give Booleen.
    QTest::newRow("booleen foxpro") << 9 << int(FoxPro) << TypeDonneeChamp::PetitEntier;
    QTest::newRow("memo") << 11 << int(MySQL) << TypeDonneeChamp::Memo;
    QTest::newRow("inconnu") << 12 << int(MySQL) << TypeDonneeChamp::Inconnu;
}

void tst_ChampTable::obtenirTypeChamp()
{
    QFETCH(int, code);
    QFETCH(int, sgbd);
    QFETCH(TypeDonneeChamp, attendu);

    QCOMPARE(ChampTable(QStringLiteral("C"), code).ObtenirTypeChamp(sgbd), attendu);
}

void tst_ChampTable::depuisChampDeDonnees_data()
{
    QTest::addColumn<int>("typeMeta");
    QTest::addColumn<int>("longueur");
    QTest::addColumn<bool>("requis");
    QTest::addColumn<int>("codeAttendu");
    QTest::addColumn<int>("tailleAttendue");

    QTest::newRow("chaine") << int(QMetaType::QString) << 40 << true << 0 << 40;
    // Qt uses length -1 for unknown. Text without a known length becomes a memo, size 0.
    QTest::newRow("chaine sans taille") << int(QMetaType::QString) << -1 << false << 11 << 0;
    // A 16-bit integer is read as a boolean, code 9, not as small integer, code 2. A column
    // created from code 2 may therefore not come back with the same code.
    QTest::newRow("petit entier") << int(QMetaType::Short) << 5 << false << 9 << 0;
    QTest::newRow("booleen") << int(QMetaType::Bool) << 1 << false << 9 << 0;
    QTest::newRow("entier") << int(QMetaType::Int) << 11 << false << 1 << 11;
    // A 64-bit integer becomes a decimal of 20 digits, not an integer.
    QTest::newRow("entier 64") << int(QMetaType::LongLong) << 20 << false << 4 << 20;
    // The reported length is trimmed as for a declared real: 22 becomes 0.
    QTest::newRow("reel") << int(QMetaType::Double) << 22 << false << 3 << 0;
    QTest::newRow("date") << int(QMetaType::QDate) << 10 << false << 6 << 0;
    QTest::newRow("heure") << int(QMetaType::QTime) << 8 << false << 7 << 0;
    QTest::newRow("date-heure") << int(QMetaType::QDateTime) << 19 << true << 8 << 0;
    QTest::newRow("blob") << int(QMetaType::QByteArray) << 100 << false << 11 << 0;
}

void tst_ChampTable::depuisChampDeDonnees()
{
    QFETCH(int, typeMeta);
    QFETCH(int, longueur);
    QFETCH(bool, requis);
    QFETCH(int, codeAttendu);
    QFETCH(int, tailleAttendue);

    QSqlField champSql(QStringLiteral("Nom Client"), QMetaType(typeMeta));
    // Length and required flag are set by hand, as a driver would report them, so no database is
    // needed.
    champSql.setLength(longueur);
    champSql.setRequired(requis);

    const ChampTable champ(champSql);
    QCOMPARE(champ.nom, QStringLiteral("Nom Client"));
    QCOMPARE(champ.codeType, codeAttendu);
    QCOMPARE(champ.taille, tailleAttendue);
    // The field's precision is left at Qt's -1, unknown, which must come out as 0 decimals and not
    // as -1.
    QCOMPARE(champ.decimales, 0);
    QCOMPARE(champ.obligatoire, requis ? 1 : 0);
}

QTEST_GUILESS_MAIN(tst_ChampTable)
#include "tst_ChampTable.moc"
