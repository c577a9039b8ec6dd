/*
 * Pins the table catalogue to literal expectations: the order of its tables, the shape and key
 * lists of each one, and the exact column SQL produced for several database servers. The cases
 * read the shared catalogue through catalogueTables(), by walking tables() or by looking one up
 * with table(name). Two data-driven cases take their rows from the matching _data slots, so a
 * deliberate schema change has to be repeated here. Qt Test runs the slots in declaration order,
 * and the two that destroy and rebuild the shared catalogue come last, each leaving it built.
 */
#include "core/InitialisationApplication.h"
#include "database/CatalogueTables.h"

#include <QSet>
#include <QTest>

class tst_DescTableSQL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ordreDesTables();
    // Not a case of its own: Qt Test calls it first, then runs tables() once for each row it adds.
    void tables_data();
    void tables();
    void colonnesDesCles();
    void definitionsExactes_data();
    void definitionsExactes();
    void rechercheSansCasse();
    void cycleDeVie();
    void etapeDeDemarrage();
};

void tst_DescTableSQL::ordreDesTables()
{
    // Position counts as well as presence: a table inserted in the middle of the catalogue, or two
    // swapped, fails the comparison even if no name is missing. A new table needs its name here,
    // at the same rank, and also changes the total of 24 checked by the last two cases.
    const QStringList attendus{"Dossiers",
                               "Compteurs",
                               "Parametres",
                               "ParamsGenerauxAppli",
                               "Messages",
                               "Ent_Structs_Tables",
                               "Det_Structs_Tables",
                               "ListeRouge",
                               "ExcludedDomains",
                               "Ent_Suivis",
                               "Det_Suivis",
                               "EntLiensMessages",
                               "EntSuivisLiens",
                               "DetSuivisLiens",
                               "Attachments",
                               "DestinatairesProb",
                               "HardBounces",
                               "SoftBounces",
                               "Ent_Formats_Imports",
                               "Det_Formats_Imports",
                               "Filtres_Destinataires",
                               "Filtres_Import",
                               "ObjetsMessages",
                               "DmdInterProcess"};
    QStringList noms;
    for (const TableCatalogue& t : catalogueTables().tables())
        noms << t.description.nomTable;
    QCOMPARE(noms, attendus);
    // Ties the separate name constant to the fourth entry above, so renaming the table in one
    // place only is caught.
    QCOMPARE(QString::fromLatin1(NomTableParamsGenerauxAppli), QStringLiteral("ParamsGenerauxAppli"));
}

void tst_DescTableSQL::tables_data()
{
    // QFETCH finds these columns by name and type, so each must match its counterpart in tables().
    // In the last four, an empty string means the catalogue's list must be empty; it does not mean
    // the list goes unchecked.
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("nbColonnes");
    QTest::addColumn<QString>("premiere");
    QTest::addColumn<QString>("derniere");
    QTest::addColumn<QString>("cle");
    QTest::addColumn<QString>("unique");
    QTest::addColumn<QString>("index1");
    QTest::addColumn<QString>("index2");

    // Reads as: 4 columns, from "Indice Dossier" to "Deleted", primary key "Indice Dossier", then
    // no unique list and no secondary index.
    QTest::newRow("Dossiers") << "Dossiers" << 4 << "Indice Dossier"
                              << "Deleted"
                              << "Indice Dossier"
                              << ""
                              << ""
                              << "";
    QTest::newRow("Compteurs") << "Compteurs" << 13 << "Indice Auto"
                               << "Verrou"
                               << "Indice Auto"
                               << ""
                               << ""
                               << "";
    // The key need not be the first column: the table opens with IndicePoste but is keyed on
    // Poste.
    QTest::newRow("Parametres") << "Parametres" << 38 << "IndicePoste"
                                << "AppliMaximized"
                                << "Poste"
                                << ""
                                << ""
                                << "";
    QTest::newRow("ParamsGenerauxAppli") << "ParamsGenerauxAppli" << 10 << "Indice"
                                         << "FTPPath"
                                         << "Indice"
                                         << ""
                                         << ""
                                         << "";
    QTest::newRow("Messages") << "Messages" << 34 << "Indice Message"
                              << "ObjectsOnline"
                              << "Indice Message"
                              << ""
                              << ""
                              << "";
    QTest::newRow("Ent_Structs_Tables") << "Ent_Structs_Tables" << 3 << "Indice Structure Table"
                                        << "Verrou"
                                        << "Indice Structure Table"
                                        << ""
                                        << ""
                                        << "";
    QTest::newRow("Det_Structs_Tables") << "Det_Structs_Tables" << 6 << "Indice Structure Table"
                                        << "Verrou"
                                        << "Indice Structure Table,Nom Champ"
                                        << ""
                                        << ""
                                        << "";
    // Email is the second part of the key and also has an index of its own. An index on
    // (IdDossier, Email) serves searches that give IdDossier, but not well those by Email alone.
    QTest::newRow("ListeRouge") << "ListeRouge" << 11 << "Indice"
                                << "Verrou"
                                << "IdDossier,Email"
                                << ""
                                << "Email"
                                << "";
    QTest::newRow("ExcludedDomains") << "ExcludedDomains" << 4 << "Indice Message"
                                     << "Date"
                                     << "Indice Message,Domain"
                                     << ""
                                     << "Domain"
                                     << "";
    QTest::newRow("Ent_Suivis") << "Ent_Suivis" << 32 << "Indice Suivi"
                                << "TailleFichiersHtmlTXT"
                                << "Indice Suivi"
                                << ""
                                << ""
                                << "";
    // No primary key is expected here, but two non-unique indexes are. This is the only row that
    // fills index2, so it alone shows that the second index list is carried through.
    QTest::newRow("Det_Suivis") << "Det_Suivis" << 17 << "Indice Suivi"
                                << "Verrou"
                                << ""
                                << ""
                                << "Indice Email,Indice Suivi,Read"
                                << "Indice Suivi";
    QTest::newRow("EntLiensMessages") << "EntLiensMessages" << 4 << "IdMessage"
                                      << "ToDelete"
                                      << "IdMessage,IdLien"
                                      << ""
                                      << ""
                                      << "";
    // All four lists are expected empty: the table has neither a key nor an index, and adding one
    // to the catalogue would fail this row.
    QTest::newRow("EntSuivisLiens") << "EntSuivisLiens" << 5 << "Indice Suivi Lien"
                                    << "NbClic"
                                    << ""
                                    << ""
                                    << ""
                                    << "";
    // The index takes the first and last parts of the three-part key and leaves out "Indice Suivi"
    // between them.
    QTest::newRow("DetSuivisLiens") << "DetSuivisLiens" << 5 << "Indice Suivi Lien"
                                    << "DateHeure"
                                    << "Indice Suivi Lien,Indice Suivi,Indice Email"
                                    << ""
                                    << "Indice Suivi Lien,Indice Email"
                                    << "";
    QTest::newRow("Attachments") << "Attachments" << 3 << "Indice Message"
                                 << "Verrou"
                                 << "Indice Message,Attachment"
                                 << ""
                                 << ""
                                 << "";
    QTest::newRow("DestinatairesProb") << "DestinatairesProb" << 8 << "IndicePoste"
                                       << "HardBounce"
                                       << "IndicePoste,IdEmail"
                                       << ""
                                       << "IndicePoste,Email,IdEmail"
                                       << "";
    QTest::newRow("HardBounces") << "HardBounces" << 6 << "Email"
                                 << "Status"
                                 << "Email"
                                 << ""
                                 << "Date"
                                 << "";
    // The only row with a unique list. HardBounces above has its date column in index1 instead, so
    // the two similar tables are not interchangeable.
    QTest::newRow("SoftBounces") << "SoftBounces" << 5 << "Email"
                                 << "Status"
                                 << "Email"
                                 << "UpdateDate"
                                 << ""
                                 << "";
    QTest::newRow("Ent_Formats_Imports") << "Ent_Formats_Imports" << 16 << "Indice Message"
                                         << "Verrou"
                                         << "Indice Message,Indice Import"
                                         << ""
                                         << ""
                                         << "";
    QTest::newRow("Det_Formats_Imports") << "Det_Formats_Imports" << 6 << "Indice Import"
                                         << "Verrou"
                                         << "Indice Import,Nom Champ Destinataire"
                                         << ""
                                         << ""
                                         << "";
    // The last column, Indice, is not part of the key: a filter is identified by its message,
    // field, operator and value together. Filtres_Import follows the same pattern with "Indice
    // Import" in place of the message.
    QTest::newRow("Filtres_Destinataires") << "Filtres_Destinataires" << 7 << "Indice Message"
                                           << "Indice"
                                           << "Indice Message,Champ,Operateur,Valeur"
                                           << ""
                                           << ""
                                           << "";
    QTest::newRow("Filtres_Import") << "Filtres_Import" << 7 << "Indice Import"
                                    << "IsModele"
                                    << "Indice Import,Champ,Operateur,Valeur"
                                    << ""
                                    << ""
                                    << "";
    QTest::newRow("ObjetsMessages") << "ObjetsMessages" << 9 << "Indice Message"
                                    << "Verrou"
                                    << "Indice Message,No Objet"
                                    << ""
                                    << ""
                                    << "";
    QTest::newRow("DmdInterProcess") << "DmdInterProcess" << 8 << "IdAuto"
                                     << "Date"
                                     << "IdAuto"
                                     << ""
                                     << ""
                                     << "";
}

void tst_DescTableSQL::tables()
{
    QFETCH(QString, table);
    QFETCH(int, nbColonnes);
    QFETCH(QString, premiere);
    QFETCH(QString, derniere);
    QFETCH(QString, cle);
    QFETCH(QString, unique);
    QFETCH(QString, index1);
    QFETCH(QString, index2);

    // The lookup gives a pointer that is null for an unknown name. QVERIFY leaves the function on
    // failure, so the lines below never dereference null.
    const TableCatalogue* t = catalogueTables().table(table);
    QVERIFY(t);
    QCOMPARE(t->description.nomTable, table);
    // Must come before the first and last names are read: constFirst() and constLast() require a
    // non-empty list, and every expected count is above zero, so an empty table stops here.
    QCOMPARE(t->champs.size(), nbColonnes);
    QCOMPARE(t->champs.constFirst().nom, premiere);
    QCOMPARE(t->champs.constLast().nom, derniere);
    // The lists are compared as whole strings, so column order, letter case and any space after a
    // comma matter: "Email,IdDossier" would not match "IdDossier,Email".
    QCOMPARE(t->description.clePrimaire, cle);
    QCOMPARE(t->description.listeUnique, unique);
    QCOMPARE(t->description.indexNonUnique1, index1);
    QCOMPARE(t->description.indexNonUnique2, index2);
}

// Every name in a key or index list is one of the table's columns, and no column name repeats.
void tst_DescTableSQL::colonnesDesCles()
{
    for (const TableCatalogue& t : catalogueTables().tables()) {
        QSet<QString> noms;
        for (const ChampTable& c : t.champs) {
            QVERIFY2(!c.nom.isEmpty(), qPrintable(t.description.nomTable));
            // Names are folded to lower case before they are compared and stored, so "Email" and
            // "email" in one table count as a repeat.
            QVERIFY2(!noms.contains(c.nom.toLower()), qPrintable(t.description.nomTable + " " + c.nom));
            noms.insert(c.nom.toLower());
        }
        const DescTableSQL& d = t.description;
        for (const QString& liste : {d.clePrimaire, d.listeUnique, d.indexNonUnique1, d.indexNonUnique2}) {
            // Splitting an empty string yields one empty item, not none. Without this skip, a
            // table with no unique list would be reported as naming an unknown column.
            if (liste.isEmpty())
                continue;
            // Items are not trimmed: "Email, Date" would search for " date" and fail, as would a
            // trailing comma. Spaces inside a name such as "Indice Message" are kept.
            for (const QString& nom : liste.split(QLatin1Char(',')))
                QVERIFY2(noms.contains(nom.toLower()), qPrintable(d.nomTable + ": " + nom));
        }
    }
}

void tst_DescTableSQL::definitionsExactes_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("colonne");
    // The server code handed to the SQL builder. As the row labels show, 0 goes with Access, 6
    // with MySQL, 11 with SQL Server and 14 with SQLite.
    QTest::addColumn<int>("sgbd");
    QTest::addColumn<QString>("attendu");

    // The expected text is exact down to its blanks: two spaces precede NOT NULL here, while the
    // next row, which has a DEFAULT clause, has only one.
    QTest::newRow("Dossiers.Dossier Access") << "Dossiers"
                                             << "Dossier" << 0 << "[Dossier] VARCHAR(50)  NOT NULL";
    QTest::newRow("Dossiers.Indice Dossier MySQL")
        << "Dossiers"
        << "Indice Dossier" << 6 << "[Indice Dossier] INT DEFAULT 0 NOT NULL";
    QTest::newRow("Dossiers.Deleted MySQL") << "Dossiers"
                                            << "Deleted" << 6 << "[Deleted] BOOL DEFAULT 0";
    // The trailing space belongs to the expected value; an editor or a tidy-up that strips it
    // breaks the row.
    QTest::newRow("Compteurs.Indice Auto SQL Server") << "Compteurs"
                                                      << "Indice Auto" << 11 << "[Indice Auto] INT IDENTITY ";
    QTest::newRow("Compteurs.Verrou SQLite") << "Compteurs"
                                             << "Verrou" << 14 << "[Verrou] SMALLINT DEFAULT 0";
    // For SQLite the text column gains COLLATE NOCASE, because SQLite compares text
    // case-sensitively by default. The MySQL row for Ent_Suivis.Poste shows the same kind of
    // column without it.
    QTest::newRow("Parametres.Poste SQLite")
        << "Parametres"
        << "Poste" << 14 << "[Poste] VARCHAR(255) COLLATE NOCASE  NOT NULL";
    QTest::newRow("Parametres.Last Database Compress MySQL")
        << "Parametres"
        << "Last Database Compress" << 6 << "[Last Database Compress] DATETIME ";
    QTest::newRow("Parametres.UserFtp MySQL") << "Parametres"
                                              << "UserFtp" << 6 << "[UserFtp] VARCHAR(150) ";
    QTest::newRow("Messages.DataEncodage SQL Server")
        << "Messages"
        << "DataEncodage" << 11 << "[DataEncodage] VARCHAR(15) ";
    QTest::newRow("Ent_Suivis.Taille Message MySQL") << "Ent_Suivis"
                                                     << "Taille Message" << 6 << "[Taille Message] DOUBLE ";
    QTest::newRow("Ent_Suivis.Poste MySQL") << "Ent_Suivis"
                                            << "Poste" << 6 << "[Poste] VARCHAR(50)  NOT NULL";
    QTest::newRow("ListeRouge.Email SQLite")
        << "ListeRouge"
        << "Email" << 14 << "[Email] VARCHAR(255) COLLATE NOCASE  NOT NULL";
    QTest::newRow("ExcludedDomains.Domain MySQL") << "ExcludedDomains"
                                                  << "Domain" << 6 << "[Domain] VARCHAR(200)  NOT NULL";
    QTest::newRow("EntSuivisLiens.Lien MySQL") << "EntSuivisLiens"
                                               << "Lien" << 6 << "[Lien] TEXT ";
    QTest::newRow("Filtres_Destinataires.Operateur MySQL") << "Filtres_Destinataires"
                                                           << "Operateur" << 6 << "[Operateur] VARCHAR(15) ";
    // Ends with two spaces, unlike the SQLite row below, which ends with one.
    QTest::newRow("DmdInterProcess.IdAuto MySQL") << "DmdInterProcess"
                                                  << "IdAuto" << 6 << "[IdAuto] INT AUTO_INCREMENT  ";
    // SQLite accepts AUTOINCREMENT only on a column declared INTEGER PRIMARY KEY, so the key has
    // to be part of the column definition and the type cannot be shortened to INT.
    QTest::newRow("DmdInterProcess.IdAuto SQLite")
        << "DmdInterProcess"
        << "IdAuto" << 14 << "[IdAuto] INTEGER PRIMARY KEY AUTOINCREMENT ";
}

void tst_DescTableSQL::definitionsExactes()
{
    QFETCH(QString, table);
    QFETCH(QString, colonne);
    QFETCH(int, sgbd);
    QFETCH(QString, attendu);

    const TableCatalogue* t = catalogueTables().table(table);
    QVERIFY(t);
    // Each column is taken by value, so building the definition works on a copy and cannot alter
    // the shared catalogue.
    for (ChampTable champ : t->champs) {
        // Column names are matched with exact case here, unlike the table name, whose lookup
        // ignores case.
        if (champ.nom == colonne) {
            QCOMPARE(champ.ConstruireDefinitionColonne(sgbd), attendu);
            return;
        }
    }
    // Reached only when no column matched, so a misspelt name in a data row fails instead of
    // passing without having compared anything.
    QFAIL("column not in the catalogue");
}

void tst_DescTableSQL::rechercheSansCasse()
{
    const TableCatalogue* t = catalogueTables().table(QStringLiteral("listerouge"));
    QVERIFY(t);
    QCOMPARE(t->description.nomTable, QStringLiteral("ListeRouge"));
    // An unknown name gives null, even though it shares its first thirteen letters with
    // DestinatairesProb: a common prefix is not a match.
    QCOMPARE(catalogueTables().table(QStringLiteral("Destinataires12")), nullptr);
}

void tst_DescTableSQL::cycleDeVie()
{
    // Kept only to compare addresses. It must not be used after the catalogue is destroyed below.
    const CatalogueTables* avant = &catalogueTables();
    InitialiserCatalogueTables();
    // A second initialisation must keep the existing object; replacing it would leave pointers
    // obtained earlier from table() dangling.
    QCOMPARE(&catalogueTables(), avant);
    DetruireCatalogueTables();
    InitialiserCatalogueTables();
    // The rebuilt catalogue must be complete again, with the same 24 tables that ordreDesTables()
    // names.
    QCOMPARE(catalogueTables().tables().size(), 24);
}

// Built by the start-up step after the shared objects of priority 30, destroyed before them.
void tst_DescTableSQL::etapeDeDemarrage()
{
    // Drops the catalogue that the previous case left built, so the start-up step does not begin
    // with it in place.
    DetruireCatalogueTables();
    InitialisationApplication initialisation;
    QVERIFY(initialisation.Enregistrer(QStringLiteral("VarGlob"), 30, [] {}));
    QVERIFY(EnregistrerCatalogueTables(initialisation));
    // Registered last but with priority 0, and expected first below, which shows that priority
    // decides the order and not the sequence of registration.
    QVERIFY(initialisation.Enregistrer(QStringLiteral("Premier"), 0, [] {}));
    // Read before Initialiser() runs, so it checks the planned order: 0, then 30, then the
    // catalogue.
    QCOMPARE(initialisation.DonnerOrdre(), QStringList({QStringLiteral("Premier"), QStringLiteral("VarGlob"),
                                                        QStringLiteral("CatalogueTables")}));
    initialisation.Initialiser();
    QVERIFY(initialisation.EstInitialise(QStringLiteral("CatalogueTables")));
    QCOMPARE(catalogueTables().tables().size(), 24);
}

QTEST_GUILESS_MAIN(tst_DescTableSQL)
#include "tst_DescTableSQL.moc"
