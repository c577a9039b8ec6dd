/*
 * Checks the tables made for a message, which hold its recipients, test recipients and DetStat
 * rows, together with the counters that number records, on the kind of database given by genre().
 * Most recipient cases declare columns in Ent_Structs_Tables and Det_Structs_Tables, call
 * SynchroniserTableDestinataires, then read back the table, the declaration or both. The main
 * question is which side wins when they differ: during a declared change the table follows the
 * declaration, otherwise columns holding values are kept and the declaration is repaired. m_tables
 * uses m_compteurs, and both use the connection of m_base, which fixes the order in init and
 * cleanup.
 */
#include "support/CasTablesMessage.h"

#include "core/PassageEntreFils.h"
#include "core/VarGlob.h"
#include "database/ChangementDeclare.h"
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/FiltreSQL.h"
#include "database/ObservateurTableDestinataires.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/StructureBase.h"
#include "database/TablesMessage.h"
#include "support/BaseSchemaTemporaire.h"
#include "support/ThreadTirageIdentifiants.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <barrier>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Colonnes = QList<std::pair<QString, int>>;

// Records what the recipient-dataset owner is asked to do.
class ObservateurEnregistreur : public ObservateurTableDestinataires
{
public:
    // Calls in the order received, so that a case can compare the whole sequence. Reading the
    // field names leaves no entry.
    QStringList appels;
    QString sql;
    // The answer given by NomsChampsDestinataires. It has no link with the real table, so a case
    // fills it in before opening.
    QStringList champs;
    QStringList libelles;

    void FermerDestinataires() override { appels << QStringLiteral("fermer"); }
    void OuvrirDestinataires(const QString& sqlTraduit) override
    {
        appels << QStringLiteral("ouvrir");
        // Kept exactly as received, which lets a case run the statement itself.
        sql = sqlTraduit;
    }
    void ConfigurerGrillesDestinataires() override { appels << QStringLiteral("grilles"); }
    QStringList NomsChampsDestinataires() const override { return champs; }
    void ReconstruireMenusChamps(const QStringList& l) override
    {
        appels << QStringLiteral("menus");
        libelles = l;
    }
};

} // namespace

// Gives each case and each data row a new database with its schema. A failed base stops here,
// before its connection is used, and the test function is then not run.
void CasTablesMessage::init()
{
    m_base = std::make_unique<BaseSchemaTemporaire>(genre());
    if (!m_base->Erreur().isEmpty())
        QFAIL(qPrintable(m_base->Erreur()));
    // The counters come first because TablesMessage receives a reference to them.
    m_compteurs = std::make_unique<CompteursIdentifiants>(m_base->sgbd());
    m_tables = std::make_unique<TablesMessage>(m_base->sgbd(), *m_compteurs);
}

// Reverse order of init: the users of the connection go before the base that owns it.
void CasTablesMessage::cleanup()
{
    m_tables.reset();
    m_compteurs.reset();
    m_base.reset();
}

void CasTablesMessage::noms_data()
{
    QTest::addColumn<int>("numero");
    QTest::addColumn<bool>("test");
    QTest::addColumn<QString>("destinataires");
    QTest::addColumn<QString>("detStat");

    QTest::newRow("1") << 1 << false << "Destinataires1"
                       << "DetStat1";
    // The test flag changes the name of the recipient table alone; the DetStat table has the same
    // name either way.
    QTest::newRow("test 1") << 1 << true << "DestinatairesTest1"
                            << "DetStat1";
    QTest::newRow("no leading zeros") << 1200 << false << "Destinataires1200"
                                      << "DetStat1200";
}

void CasTablesMessage::noms()
{
    QFETCH(int, numero);
    QFETCH(bool, test);
    QFETCH(QString, destinataires);
    QFETCH(QString, detStat);
    // Both are static and build the name from the number without looking at the database.
    QCOMPARE(TablesMessage::ObtenirNomTableDestinataires(numero, test), destinataires);
    QCOMPARE(TablesMessage::ObtenirNomTableDetStat(numero), detStat);
}

// A declaration written beforehand gives the new table its user columns, with their sizes.
void CasTablesMessage::creationDepuisColonnesDeclarees()
{
    // Email is declared although it is also a fixed column: it must appear once, in its fixed
    // place.
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires5"),
                          {{"Email", 255}, {"Nom", 50}, {"Ville", 30}});
    const TablesMessage::Resultat resultat =
        m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false);
    // Complet() can be false with an empty erreur, when columns were refused, so the messages are
    // printed too.
    QVERIFY2(resultat.Complet(), qPrintable(resultat.erreur + resultat.messages.join(u' ')));
    // Five fixed columns first, then the declared ones in the order of their declaration.
    QCOMPARE(
        m_base->NomsColonnes(QStringLiteral("Destinataires5")),
        (QStringList{"Indice Auto", "Indice Message", "Indice Import", "Email", "Domaine", "Nom", "Ville"}));
    QCOMPARE(m_base->TailleColonne(QStringLiteral("Destinataires5"), QStringLiteral("Nom")), 50);
    QCOMPARE(m_base->TailleColonne(QStringLiteral("Destinataires5"), QStringLiteral("Ville")), 30);
    // User columns compare without case, as the fixed text columns do.
    m_base->Executer(
        QStringLiteral("INSERT INTO Destinataires5 ([Indice Auto], [Indice Message], Email, Ville) "
                       "VALUES (1, 5, 'a@x.com', 'Paris')"));
    QCOMPARE(m_base->Valeurs(QStringLiteral("select Email from Destinataires5 where Ville = 'PARIS'")),
             QStringList{"a@x.com"});
    // A second run changes nothing.
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());
    // Still five fixed columns and two declared ones; the row written between the two runs is kept
    // as well.
    QCOMPARE(m_base->NomsColonnes(QStringLiteral("Destinataires5")).size(), 7);
    QCOMPARE(m_base->Valeurs(QStringLiteral("select Ville from Destinataires5")), QStringList{"Paris"});
}

// With no declaration the table gets its fixed columns, and a declaration is written from them for
// later runs.
void CasTablesMessage::sansDeclarationEnregistreeEtFiltree()
{
    QVERIFY(m_tables->SynchroniserTableDestinataires(7, m_base->connexion(), false).Complet());
    QCOMPARE(m_base->NomsColonnes(QStringLiteral("Destinataires7")),
             (QStringList{"Indice Auto", "Indice Message", "Indice Import", "Email", "Domaine"}));
    // The declaration was recorded from the table's columns, every one marked required.
    const QStringList numeros = m_base->Valeurs(
        QStringLiteral("select [Indice Structure Table] from Ent_Structs_Tables where [Nom Table] = "
                       "'Destinataires7'"));
    // One declaration exactly. The check also guards the uses of numeros.first() below, as
    // QCOMPARE leaves the case when it fails.
    QCOMPARE(numeros.size(), 1);
    QCOMPARE(
        m_base->Valeurs(
            QStringLiteral("select [Nom Champ] from Det_Structs_Tables where [Indice Structure Table] = %1 "
                           "order by [Nom Champ]")
                .arg(numeros.first())),
        (QStringList{"Domaine", "Email", "Indice Auto", "Indice Import", "Indice Message"}));
    // The count of 5 equals the number of fixed columns, so none is left optional. LiteralVrai
    // writes true in the form this kind expects.
    QCOMPARE(
        m_base->Valeurs(
            QStringLiteral("select count(*) from Det_Structs_Tables where [Indice Structure Table] = %1 and "
                           "Obligatoire = %2")
                .arg(numeros.first(), m_base->sgbd().LiteralVrai())),
        QStringList{"5"});
    QCOMPARE(
        m_base->Valeurs(QStringLiteral("select Taille from Det_Structs_Tables where [Nom Champ] = 'Email'")),
        QStringList{"255"});
    // 1 is the code stored for a text column, the same that enregistrerStructureTable finds for a
    // VARCHAR.
    QCOMPARE(
        m_base->Valeurs(QStringLiteral("select Type from Det_Structs_Tables where [Nom Champ] = 'Email'")),
        QStringList{"1"});

    // The filter for editing hides the technical columns but Email.
    varGlob().IndiceStructureTable = 0;
    const TablesMessage::FiltreStructure filtre =
        m_tables->FiltrerStructureTable(QStringLiteral("Destinataires7"), m_base->connexion());
    QVERIFY(filtre.trouve);
    QCOMPARE(QString::number(filtre.indiceStructureTable), numeros.first());
    QCOMPARE(varGlob().IndiceStructureTable, filtre.indiceStructureTable);
    // The filter is a bare condition without its "where". Running it shows both that it is valid
    // SQL and which rows it lets through.
    QCOMPARE(
        m_base->Valeurs(QStringLiteral("select [Nom Champ] from Det_Structs_Tables where ") + filtre.filtre),
        QStringList{"Email"});
}

// The test table is requested while the recipient table does not exist yet; it must still take the
// columns declared under the recipient table's name.
void CasTablesMessage::tableTestMemesColonnes()
{
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires5"),
                          {{"Email", 255}, {"Nom", 50}, {"Ville", 30}});
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), true).Complet());
    QCOMPARE(
        m_base->NomsColonnes(QStringLiteral("DestinatairesTest5")),
        (QStringList{"Indice Auto", "Indice Message", "Indice Import", "Email", "Domaine", "Nom", "Ville"}));
    // One declaration serves both tables: none was added under DestinatairesTest5.
    QCOMPARE(m_base->Valeurs(QStringLiteral("select count(*) from Ent_Structs_Tables")), QStringList{"1"});
}

// With the declaration lost, the columns of the recipient table are the remaining trace of what
// the user wanted, and the test table must be built from them.
void CasTablesMessage::tableTestSansDeclarationPrendCelleDesDestinataires()
{
    // A recipient table with a user column and no declaration (older data).
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires5"), {{"Nom", 40}});
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());
    // Deleted after the table was made, so that Nom exists in the table but is declared nowhere.
    m_base->Executer(QStringLiteral("delete from Det_Structs_Tables"));
    m_base->Executer(QStringLiteral("delete from Ent_Structs_Tables"));

    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), true).Complet());
    QVERIFY(m_base->NomsColonnes(QStringLiteral("DestinatairesTest5")).contains(QStringLiteral("Nom")));
    // Recorded once, under the recipient table's name only.
    QCOMPARE(m_base->Valeurs(QStringLiteral("select [Nom Table] from Ent_Structs_Tables")),
             QStringList{"Destinataires5"});
    // The recipient table keeps its column.
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());
    QVERIFY(m_base->NomsColonnes(QStringLiteral("Destinataires5")).contains(QStringLiteral("Nom")));
}

// Declared changes in both directions at once, on a table that holds a row: one column to drop,
// one to add, and one to leave alone though it is not declared.
void CasTablesMessage::ajoutEtSuppressionDeColonnes()
{
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires5"), {{"Nom", 50}, {"Ville", 30}});
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());
    // ListeRouge is added by hand and stays undeclared. Unlike Ville it must survive, with its
    // value.
    m_base->Executer(QStringLiteral("ALTER TABLE Destinataires5 ADD COLUMN [ListeRouge] VARCHAR(10)"));
    m_base->Executer(
        QStringLiteral("INSERT INTO Destinataires5 ([Indice Auto], [Indice Message], Email, Nom, Ville, "
                       "ListeRouge) VALUES (1, 5, 'a@x.com', 'Dupont', 'Paris', 'x')"));

    // Ville is no longer declared; Pays is new.
    m_base->Executer(QStringLiteral("delete from Det_Structs_Tables where [Nom Champ] = 'Ville'"));
    // The select supplies the number of the declaration without reading it first; it inserts one
    // row because there is one declaration.
    m_base->Executer(
        QStringLiteral("INSERT INTO Det_Structs_Tables ([Indice Structure Table], [Nom Champ], Taille, "
                       "Type, Obligatoire) SELECT [Indice Structure Table], 'Pays', 20, 1, 0 FROM "
                       "Ent_Structs_Tables"));
    // As the user's own change of the columns runs it: the table follows the declaration.
    const ChangementDeclare changement;
    // The object above lives to the end of the case and marks the change as wanted. Without it, a
    // column holding values and no longer declared is kept, as the last row of
    // reparationDepuisLaTable shows.
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());
    // Ville is gone although it held 'Paris', and Pays is added at the end, after ListeRouge.
    QCOMPARE(m_base->NomsColonnes(QStringLiteral("Destinataires5")),
             (QStringList{"Indice Auto", "Indice Message", "Indice Import", "Email", "Domaine", "Nom",
                          "ListeRouge", "Pays"}));
    QCOMPARE(m_base->TailleColonne(QStringLiteral("Destinataires5"), QStringLiteral("Pays")), 20);
    QCOMPARE(m_base->Valeurs(QStringLiteral("select Nom from Destinataires5")), QStringList{"Dupont"});
    QCOMPARE(m_base->Valeurs(QStringLiteral("select ListeRouge from Destinataires5")), QStringList{"x"});
}

// Ways in which table and declaration can disagree after an interrupted change. desaccord holds
// the SQL that causes it, colonnes the sorted user columns expected on both sides, and dits the
// pieces of text the report must contain.
void CasTablesMessage::reparationDepuisLaTable_data()
{
    QTest::addColumn<QStringList>("desaccord");
    QTest::addColumn<QStringList>("colonnes");
    QTest::addColumn<QStringList>("dits");
    // The table wins: Ville keeps its name, and the City entry is replaced in the declaration.
    QTest::newRow("declaration renamed, table not")
        << QStringList{"update Det_Structs_Tables set [Nom Champ] = 'City', Taille = 100 where [Nom Champ] = "
                       "'Ville'"}
        << QStringList{"Nom", "Ville"} << QStringList{"\"Ville\" kept", "\"City\" no longer declared"};
    // The opposite case. Here the column really is called City, so the declaration must follow it.
    QTest::newRow("table renamed, declaration not")
        << QStringList{"ALTER TABLE Destinataires5 RENAME COLUMN [Ville] TO [City]"}
        << QStringList{"City", "Nom"} << QStringList{"\"City\" kept", "\"Ville\" no longer declared"};
    // A declared column that the table lacks is not created here: its entry is removed from the
    // declaration.
    QTest::newRow("declared column missing from the table")
        << QStringList{"insert into Det_Structs_Tables ([Indice Structure Table], [Nom Champ], Taille, Type, "
                       "Obligatoire) select [Indice Structure Table], 'Extra', 50, 1, 0 from "
                       "Ent_Structs_Tables"}
        << QStringList{"Nom", "Ville"} << QStringList{"\"Extra\" no longer declared"};
    // The column holds cities, so it is declared again and not dropped.
    QTest::newRow("column with values not declared")
        << QStringList{"delete from Det_Structs_Tables where [Nom Champ] = 'Ville'"}
        << QStringList{"Nom", "Ville"} << QStringList{"\"Ville\" kept"};
}

// No ChangementDeclare object is alive in this case, so the synchronisation repairs the
// declaration from the table and reports what it did.
void CasTablesMessage::reparationDepuisLaTable()
{
    QFETCH(QStringList, desaccord);
    QFETCH(QStringList, colonnes);
    QFETCH(QStringList, dits);
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires5"), {{"Nom", 50}, {"Ville", 40}});
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());
    // Making a new table from its declaration is not a repair, so there is nothing to report. It
    // also shows that no report is left from an earlier case.
    QCOMPARE(ChangementDeclare::Prendre(), QStringList());
    // Already in alphabetical order, so the list can be compared directly with the sorted values
    // read back.
    const QStringList villes = {"Lyon", "Nancy", "Rouen"};
    for (int i = 0; i < villes.size(); ++i)
        m_base->Executer(
            QStringLiteral("INSERT INTO Destinataires5 ([Indice Auto], [Indice Message], Email, Nom, "
                           "Ville) VALUES (%1, 5, 'r%1@x.com', 'Name %1', '%2')")
                .arg(i + 1)
                .arg(villes.at(i)));
    for (const QString& sql : std::as_const(desaccord))
        m_base->Executer(sql);

    // The opening after the interruption.
    const TablesMessage::Resultat resultat =
        m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false);
    QVERIFY2(resultat.Complet(), qPrintable(resultat.erreur));
    // Removes the five fixed columns and sorts the rest, because the table and the declaration may
    // list their columns in different orders. The list is taken by value, so the caller's list is
    // not changed.
    const auto utilisateur = [](QStringList noms) {
        for (const char* fixe : {"Indice Auto", "Indice Message", "Indice Import", "Email", "Domaine"})
            noms.removeAll(QLatin1String(fixe));
        noms.sort();
        return noms;
    };
    QCOMPARE(utilisateur(m_base->NomsColonnes(QStringLiteral("Destinataires5"))), colonnes);
    QCOMPARE(utilisateur(m_base->Valeurs(QStringLiteral("select [Nom Champ] from Det_Structs_Tables"))),
             colonnes);
    // The values must be read under the name the column ended with, which is City in one data row
    // and Ville in the others.
    const QString colonneVilles =
        colonnes.contains(QStringLiteral("City")) ? QStringLiteral("City") : QStringLiteral("Ville");
    QStringList lues = m_base->Valeurs(QStringLiteral("select [%1] from Destinataires5").arg(colonneVilles));
    lues.sort();
    // The three cities are intact whichever side was damaged.
    QCOMPARE(lues, villes);
    QCOMPARE(m_base->Valeurs(QStringLiteral("select count(*) from Destinataires5 where Nom like 'Name %'")),
             QStringList{"3"});
    // Taking the reports also empties the list, which is why the check after the next opening can
    // expect none. One synchronisation gives one report, even when it names two columns.
    const QStringList reparations = ChangementDeclare::Prendre();
    QCOMPARE(reparations.size(), 1);
    QVERIFY2(reparations.first().contains(QLatin1String("recipient list of message 5")),
             qPrintable(reparations.first()));
    for (const QString& dit : std::as_const(dits))
        QVERIFY2(reparations.first().contains(dit), qPrintable(reparations.first()));

    // Whole again: the next opening finds nothing to repair.
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());
    QCOMPARE(ChangementDeclare::Prendre(), QStringList());
    QCOMPARE(utilisateur(m_base->NomsColonnes(QStringLiteral("Destinataires5"))), colonnes);
}

// Renaming a declared column must carry its values over to the new name.
void CasTablesMessage::renommageGardeLesValeurs()
{
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires5"), {{"Nom", 50}});
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());
    // The doubled quote stores O'Brien, a value that would break a copy made by pasting values
    // into SQL.
    m_base->Executer(
        QStringLiteral("INSERT INTO Destinataires5 ([Indice Auto], [Indice Message], Email, Nom) VALUES "
                       "(1, 5, 'a@x.com', 'O''Brien')"));
    // A null must stay null after the rename and not become an empty text.
    m_base->Executer(
        QStringLiteral("INSERT INTO Destinataires5 ([Indice Auto], [Indice Message], Email, Nom) VALUES "
                       "(2, 5, 'b@x.com', NULL)"));
    // The declaration is renamed first, then the table is brought into line with it.
    m_base->Executer(
        QStringLiteral("update Det_Structs_Tables set [Nom Champ] = 'Nom de famille' where [Nom Champ] = "
                       "'Nom'"));

    // The old and new names tell the call that one column continues the other. From the
    // declaration alone it would see one column gone and another missing, and would undo the
    // rename as in reparationDepuisLaTable.
    QVERIFY(m_tables
                ->SynchroniserTableDestinataires(5, m_base->connexion(), false, QStringLiteral("Nom"),
                                                 QStringLiteral("Nom de famille"))
                .Complet());
    const QStringList colonnes = m_base->NomsColonnes(QStringLiteral("Destinataires5"));
    QVERIFY(colonnes.contains(QStringLiteral("Nom de famille")));
    QVERIFY(!colonnes.contains(QStringLiteral("Nom")));
    // Valeurs writes a null as "<null>", which tells it apart from an empty text.
    QCOMPARE(
        m_base->Valeurs(QStringLiteral("select [Nom de famille] from Destinataires5 order by [Indice Auto]")),
        (QStringList{"O'Brien", "<null>"}));
}

// The exact statements expected for the same change on each kind. code is the number of the kind,
// 14 for SQLite, 6 for MySQL, 11 for SQL Server and 0 for Access. renommage tells whether Vieux
// becomes Pays or is dropped while Pays is added.
void CasTablesMessage::instructionsParGenre_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("renommage");
    QTest::addColumn<QStringList>("attendues");

    // Shared pieces. On SQLite the added column also needs COLLATE NOCASE, so that its text
    // compares without case.
    const QString ajout = QStringLiteral("ALTER TABLE Destinataires5 ADD COLUMN [Pays] VARCHAR(20)");
    const QString copie = QStringLiteral("UPDATE [Destinataires5] SET [Pays]=[Vieux]");
    const QString suppression = QStringLiteral("ALTER TABLE Destinataires5 DROP COLUMN [Vieux]");
    // Nom goes from 50 to 80, but no statement is expected for it since SQLite cannot change a
    // column's size in place.
    QTest::newRow("SQLite: no resize")
        << 14 << false << QStringList{ajout + QStringLiteral(" COLLATE NOCASE"), suppression};
    QTest::newRow("MySQL") << 6 << false
                           << QStringList{"ALTER TABLE Destinataires5 MODIFY COLUMN [Nom] VARCHAR(80)", ajout,
                                          suppression};
    // The two spaces after ADD stand where the word COLUMN would be. The comparison is exact, so
    // both are needed.
    QTest::newRow("SQL Server: no COLUMN word")
        << 11 << false
        << QStringList{"ALTER TABLE Destinataires5 ALTER COLUMN [Nom] VARCHAR(80)",
                       "ALTER TABLE Destinataires5 ADD  [Pays] VARCHAR(20)", suppression};
    QTest::newRow("Access") << 0 << false
                            << QStringList{"ALTER TABLE Destinataires5 ALTER COLUMN [Nom] VARCHAR(80)", ajout,
                                           suppression};
    // One statement, that a stop on the server leaves undone as a whole.
    QTest::newRow("MySQL rename: one change of the column")
        << 6 << true
        << QStringList{"ALTER TABLE Destinataires5 MODIFY COLUMN [Nom] VARCHAR(80)",
                       "ALTER TABLE Destinataires5 CHANGE COLUMN [Vieux] [Pays] VARCHAR(20)"};
    // SQLite's whole change runs in one transaction.
    QTest::newRow("SQLite rename: add, copy, then drop")
        << 14 << true << QStringList{ajout + QStringLiteral(" COLLATE NOCASE"), copie, suppression};
}

// Builds statements without running them, so every row of data can be checked whatever database
// the suite uses.
void CasTablesMessage::instructionsParGenre()
{
    QFETCH(int, code);
    QFETCH(bool, renommage);
    QFETCH(QStringList, attendues);

    // Existing: the fixed columns, Nom, Vieux (no longer declared) and ListeRouge (never dropped).
    const QList<ColonneExistante> champs{
        {"Indice Auto", TypeDonneeChamp::Entier, 0},   {"Indice Message", TypeDonneeChamp::Entier, 0},
        {"Indice Import", TypeDonneeChamp::Entier, 0}, {"Vieux", TypeDonneeChamp::Chaine, 10},
        {"Email", TypeDonneeChamp::Chaine, 255},       {"Domaine", TypeDonneeChamp::Chaine, 100},
        {"nom", TypeDonneeChamp::Chaine, 50},          {"ListeRouge", TypeDonneeChamp::Chaine, 10}};
    // Declared: Email unchanged, Nom wider (matched without case), Pays new, and a size on the
    // integer key, which must never make it text.
    const QList<TablesMessage::ColonneDeclaree> declarees{
        {"Email", 255}, {"Nom", 80}, {"Pays", 20}, {"Indice Auto", 4}};
    TablesMessage::Resultat resultat;
    // Empty names mean that there is no rename. Traced for MySQL: nom is 50 and declared 80, so it
    // is resized; Pays is missing, so it is added; Vieux is undeclared, so it is dropped.
    const QStringList instructions = TablesMessage::ConstruireInstructionsColonnes(
        code, QStringLiteral("Destinataires5"), champs, declarees,
        renommage ? QStringLiteral("Vieux") : QString(), renommage ? QStringLiteral("Pays") : QString(),
        resultat);
    // The order counts: in a rename by copy, the values must be copied after the column is added
    // and before the old one is dropped.
    QCOMPARE(instructions, attendues);
    QVERIFY(resultat.Complet());
}

// A declared name goes into SQL between brackets, so some characters cannot be accepted. Such a
// column is refused and reported, and the others are still made.
void CasTablesMessage::nomsDeclaresRefuses()
{
    // In the second name the "]" would close the bracket early and the rest would be read as part
    // of the statement.
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires5"),
                          {{"Nom", 50}, {"Bad] VARCHAR(5), [x", 20}, {"Quote'd", 20}, {"Ville", 30}});
    // A control character cannot come through a text literal; it can come from elsewhere.
    m_base->Executer(
        QStringLiteral("INSERT INTO Det_Structs_Tables ([Indice Structure Table], [Nom Champ], Taille, "
                       "Type, Obligatoire) SELECT [Indice Structure Table], %1, 20, 1, 0 FROM "
                       "Ent_Structs_Tables")
            .arg(genre() == BaseSchemaTemporaire::Genre::SQLite
                     ? QStringLiteral("'Line' || char(10) || 'break'")
                     : QStringLiteral("concat('Line', char(10), 'break')")));
    const TablesMessage::Resultat resultat =
        m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false);
    // Refused columns make the result incomplete, yet erreur stays empty because the
    // synchronisation itself went through.
    QVERIFY(!resultat.Complet());
    QVERIFY(resultat.erreur.isEmpty());
    QStringList refusees = resultat.colonnesRefusees;
    // Sorted because the order of the refusals is not part of what is checked.
    refusees.sort();
    QCOMPARE(refusees, (QStringList{"Bad] VARCHAR(5), [x", "Line\nbreak", "Quote'd"}));
    QCOMPARE(resultat.messages.size(), 3);
    // The line break is shown by its code, so that the message stays on one line and the character
    // can be seen.
    QVERIFY(resultat.messages.join(u' ').contains(QLatin1String("\"Line<U+000A>break\" cannot be used")));
    // The acceptable columns are there; nothing was built from the refused ones.
    QCOMPARE(
        m_base->NomsColonnes(QStringLiteral("Destinataires5")),
        (QStringList{"Indice Auto", "Indice Message", "Indice Import", "Email", "Domaine", "Nom", "Ville"}));

    // A rename whose old name is not acceptable adds the new column without copying.
    m_base->Executer(
        QStringLiteral("update Det_Structs_Tables set [Nom Champ] = 'Prenom' where [Nom Champ] = 'Nom'"));
    // The three names refused before are still declared and refused again, so the check looks for
    // the old name in the list and does not compare the whole list.
    const TablesMessage::Resultat renomme = m_tables->SynchroniserTableDestinataires(
        5, m_base->connexion(), false, QStringLiteral("N]om"), QStringLiteral("Prenom"));
    QVERIFY(renomme.colonnesRefusees.contains(QStringLiteral("N]om")));
    QVERIFY(m_base->NomsColonnes(QStringLiteral("Destinataires5")).contains(QStringLiteral("Prenom")));
}

// The DetStat table has fixed columns and no declaration. The case makes it, damages it and
// synchronises again.
void CasTablesMessage::tableDetStat()
{
    m_tables->SynchroniserTableDetStat(12);
    const QStringList attendues{
        "Email",  "Indice Email",    "Status",        "Read",       "Remove",   "Date",
        "NbClic", "ReadDate",        "RemoveDate",    "UpdateDate", "Computer", "Language",
        "OS",     "RenderingEngine", "ClientSoftware"};
    // Fifteen columns, in this order; tableDetStatCreeeEnMemeTemps relies on the same number.
    QCOMPARE(m_base->NomsColonnes(QStringLiteral("DetStat12")), attendues);
    const QStringList index =
        LireIndexTable(m_base->sgbd(), m_base->connexion(), QStringLiteral("DetStat12"));
    // What is listed as an index differs between kinds, so two is the minimum here and the exact
    // count is checked on MariaDB alone.
    QVERIFY2(index.size() >= 2, qPrintable(index.join(u',')));
    if (genre() == BaseSchemaTemporaire::Genre::MariaDB)
        QCOMPARE(index.size(), 3);

    // An existing table keeps its extra columns and rows; a missing column comes back.
    m_base->Executer(
        QStringLiteral("INSERT INTO DetStat12 (Email, [Indice Email], Status) VALUES ('a@x.com', 1, 2)"));
    // A row written without the flags reads false.
    QCOMPARE(m_base->Lire(QStringLiteral("select [Read] from DetStat12")).toInt(), 0);
    // One column too many and one missing, so that a single call has to keep the first and restore
    // the second.
    m_base->Executer(QStringLiteral("ALTER TABLE DetStat12 ADD COLUMN Extra INT"));
    m_base->Executer(QStringLiteral("ALTER TABLE DetStat12 DROP COLUMN ClientSoftware"));
    // Returns no result to test: an error comes out as an exception, which
    // tableDetStatCreeeEnMemeTemps catches.
    m_tables->SynchroniserTableDetStat(12);
    const QStringList colonnes = m_base->NomsColonnes(QStringLiteral("DetStat12"));
    QVERIFY(colonnes.contains(QStringLiteral("Extra")));
    QVERIFY(colonnes.contains(QStringLiteral("ClientSoftware")));
    QCOMPARE(m_base->Valeurs(QStringLiteral("select Email from DetStat12")), QStringList{"a@x.com"});
}

// Writes a declaration from the columns of an existing table, here one that is not a recipient
// table.
void CasTablesMessage::enregistrerStructureTable()
{
    // One column of each sort, text, integer and date, to see the size and type code recorded for
    // each.
    m_base->Executer(
        QStringLiteral("CREATE TABLE Source ([Nom] VARCHAR(40), [Age] INT, [Inscrit] DATETIME)"));
    // Read before the call, so that the expected number does not depend on what the new database
    // has already used.
    const int avant = m_base->Lire(QStringLiteral("select [Indice Structure Table] from Compteurs")).toInt();
    const int numero = m_tables->EnregistrerStructureTable(m_base->connexion(), QStringLiteral("Source"));
    QCOMPARE(numero, avant + 1);
    QCOMPARE(
        m_base->Valeurs(
            QStringLiteral("select [Nom Table] from Ent_Structs_Tables where [Indice Structure Table] = %1")
                .arg(numero)),
        QStringList{"Source"});
    // Name, size and type are joined into one text to check a column in one comparison. "Nom:40:1"
    // is a text of 40; the integer and the date have size 0 and the codes 3 and 11. The first arg
    // inserts an expression without % marks, which leaves %2 for the number.
    QCOMPARE(m_base->Valeurs(
                 QStringLiteral("select %1 from Det_Structs_Tables where [Indice Structure Table] = %2 "
                                "order by [Nom Champ]")
                     .arg(genre() == BaseSchemaTemporaire::Genre::SQLite
                              ? QStringLiteral("[Nom Champ] || ':' || Taille || ':' || Type")
                              : QStringLiteral("concat([Nom Champ], ':', Taille, ':', Type)"))
                     .arg(numero)),
             (QStringList{"Age:0:3", "Inscrit:0:11", "Nom:40:1"}));
    // Under another name.
    const int autre = m_tables->EnregistrerStructureTable(m_base->connexion(), QStringLiteral("Source"),
                                                          QStringLiteral("Autre"));
    QCOMPARE(autre, numero + 1);
    QCOMPARE(m_base
                 ->Lire(QStringLiteral(
                            "select [Nom Table] from Ent_Structs_Tables where [Indice Structure Table] = "
                            "%1")
                            .arg(autre))
                 .toString(),
             QStringLiteral("Autre"));
}

// An unknown table still gives a filter that can be used, and the current structure number is left
// as it was.
void CasTablesMessage::filtrerStructureTableAbsente()
{
    varGlob().IndiceStructureTable = 77;
    // The quotes in the name must stay part of the text searched for. Pasted in as they are, they
    // would end the text and make the condition true for any row.
    const TablesMessage::FiltreStructure filtre =
        m_tables->FiltrerStructureTable(QStringLiteral("Destinataires' or '1'='1"), m_base->connexion());
    QVERIFY(!filtre.trouve);
    // No declaration was found, so the filter names -2, and trouve is what tells the caller.
    QCOMPARE(filtre.filtre, QStringLiteral("[Indice Structure Table] = -2"));
    QCOMPARE(varGlob().IndiceStructureTable, 77);
}

// The labels offered in the field menus: the fields first, then three tags that follow whatever
// the fields are.
void CasTablesMessage::libellesMenus_data()
{
    QTest::addColumn<QStringList>("champs");
    QTest::addColumn<QStringList>("attendus");

    const QStringList tags{"Remove_Tag", "Remove_Folder_Tag", "Email_Online_Tag"};
    // Email is kept although it is a fixed column, and the lower-case "ville" takes its place in
    // the alphabet. The + binds tighter than <<, so the tags join the list before it is added to
    // the row.
    QTest::newRow("technical columns removed, rest sorted without case")
        << QStringList{"Indice Auto", "Indice Message", "Indice Import", "Email", "Domaine", "ville", "Nom"}
        << QStringList{"Email", "Nom", "ville"} + tags;
    // Two fields are below the limit of three, so the technical ones stay, sorted.
    QTest::newRow("fewer than 3 fields keep them all")
        << QStringList{"Indice Auto", "Domaine"} << QStringList{"Domaine", "Indice Auto"} + tags;
    QTest::newRow("no field") << QStringList{} << tags;
    // A technical field listed twice does not vanish from the menu: one Domaine is left beside
    // Email.
    QTest::newRow("first occurrence only")
        << QStringList{"Domaine", "Domaine", "Email"} << QStringList{"Domaine", "Email"} + tags;
}

void CasTablesMessage::libellesMenus()
{
    QFETCH(QStringList, champs);
    QFETCH(QStringList, attendus);
    QCOMPARE(TablesMessage::LibellesMenusChamps(champs), attendus);
}

// Opening a message synchronises its table, then drives the owner of the dataset through the
// observer, in a fixed order.
void CasTablesMessage::ouvrirTableDestinataires()
{
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires5"), {{"Nom", 50}});
    // A saved filter on Nom. The doubled quote stores O'Brien, which must be doubled again in the
    // SELECT that is built from it.
    m_base->Executer(
        QStringLiteral("INSERT INTO Filtres_Destinataires ([Indice Message], Champ, Operateur, Valeur, "
                       "TypeChamp) VALUES (5, 'Nom', '=', 'O''Brien', 0)"));
    ObservateurEnregistreur observateur;
    // Stands in for the fields of the opened dataset, from which the menu labels are made.
    observateur.champs =
        QStringList{"Indice Auto", "Indice Message", "Indice Import", "Email", "Domaine", "Nom"};
    QVERIFY(m_tables->OuvrirTableDestinataires(m_base->connexion(), 2, 5, QString(), QString(), observateur)
                .Complet());
    // The old dataset is closed first, since its table may be altered; grids and menus come last
    // because they need the fields of the new one.
    QCOMPARE(observateur.appels, (QStringList{"fermer", "ouvrir", "grilles", "menus"}));
    QVERIFY(m_base->NomsColonnes(QStringLiteral("Destinataires5")).contains(QStringLiteral("Nom")));
    // The SELECT is handed over as written (the dataset translates it once), and runs.
    QVERIFY2(observateur.sql.contains(QLatin1String("[Nom] = 'O''Brien'")), qPrintable(observateur.sql));
    QVERIFY2(observateur.sql.contains(QLatin1String("order by Destinataires5.[Email]")),
             qPrintable(observateur.sql));
    m_base->Executer(
        QStringLiteral("INSERT INTO Destinataires5 ([Indice Auto], [Indice Message], Email, Nom) VALUES "
                       "(1, 5, 'a@x.com', 'O''Brien')"));
    // The row was inserted after the opening, so the statement is run again here. It is accepted
    // by this database and its filter lets O'Brien through.
    RequeteLiberee requete = m_base->sgbd().OuvrirRequete(observateur.sql);
    QCOMPARE(requete->Texte(QStringLiteral("Email")), QStringLiteral("a@x.com"));
    QCOMPARE(observateur.libelles,
             (QStringList{"Email", "Nom", "Remove_Tag", "Remove_Folder_Tag", "Email_Online_Tag"}));
}

// With -1 as the folder nothing is opened, but the grids and menus are still refreshed, so they do
// not keep the fields of the previous message.
void CasTablesMessage::ouvrirSansDossierCourant()
{
    ObservateurEnregistreur observateur;
    QVERIFY(m_tables->OuvrirTableDestinataires(m_base->connexion(), -1, 5, QString(), QString(), observateur)
                .Complet());
    QCOMPARE(observateur.appels, (QStringList{"fermer", "grilles", "menus"}));
    // The observer has no fields, which leaves the three tags.
    QCOMPARE(observateur.libelles, (QStringList{"Remove_Tag", "Remove_Folder_Tag", "Email_Online_Tag"}));
    // No table was made for a message that is not open.
    QVERIFY(!ListerTablesUtilisateur(m_base->sgbd(), m_base->connexion())
                 .contains(QStringLiteral("Destinataires5")));
}

// autresPostes chooses between separate workstations and threads of one program, verrouActif
// whether the flag in Compteurs is used.
void CasTablesMessage::tiragesConcurrents_data()
{
    QTest::addColumn<bool>("autresPostes");
    QTest::addColumn<bool>("verrouActif");
    // On SQLite the workstations wait for each other's commits on the file, however loaded its disk.
    QTest::newRow("4 workstations, flag taken") << true << true;
    // Without the flag the numbers must still be distinct.
    QTest::newRow("4 workstations, no flag") << true << false;
    QTest::newRow("4 threads of one program, flag taken") << false << true;
}

// Four threads draw 1000 numbers each at the same time. Together they must get a run of 4000 with
// no duplicate and no gap.
void CasTablesMessage::tiragesConcurrents()
{
    QFETCH(bool, autresPostes);
    QFETCH(bool, verrouActif);

    // The start is read and not assumed, so the checks hold for any value the new database gives.
    const int depart = m_base->Lire(QStringLiteral("select [Indice Destinataire] from Compteurs")).toInt();
    m_compteurs->DefinirVerrouPosteActif(verrouActif);
    const int tirages = 1000;
    std::vector<std::unique_ptr<ThreadTirageIdentifiants>> threads;
    // All the threads are built before the first is started, so that they overlap as much as
    // possible.
    for (int i = 0; i < 4; ++i)
        threads.push_back(
            std::make_unique<ThreadTirageIdentifiants>(m_base->sgbd(), *m_compteurs, tirages, autresPostes));
    for (auto& thread : threads)
        thread->start();
    // Every thread has ended before a failed check leaves the case.
    bool finis = true;
    // The wait stands on the left of && so that it runs for every thread, even after an earlier
    // one has timed out. Each wait allows 300000 ms, five minutes.
    for (auto& thread : threads)
        finis = PassageEntreFils::Attendre(*thread, QDeadlineTimer(300000)) && finis;
    QVERIFY(finis);
    // A set drops duplicates, so a number given twice would leave fewer than 4000 entries.
    QSet<int> numeros;
    for (auto& thread : threads) {
        QVERIFY2(thread->erreur.isEmpty(), qPrintable(thread->erreur));
        const std::vector<int> tires = thread->Numeros();
        QCOMPARE(int(tires.size()), tirages);
        // Each thread sees its own numbers grow.
        QVERIFY(std::is_sorted(tires.begin(), tires.end()));
        for (int numero : tires)
            numeros.insert(numero);
    }
    QCOMPARE(numeros.size(), 4 * tirages);
    // Together they are exactly the next 4000 numbers.
    QCOMPARE(*std::min_element(numeros.begin(), numeros.end()), depart + 1);
    // With 4000 distinct numbers between start + 1 and start + 4000, none can be missing. From 0,
    // that is 1 to 4000.
    QCOMPARE(*std::max_element(numeros.begin(), numeros.end()), depart + 4 * tirages);
    QCOMPARE(m_base->Lire(QStringLiteral("select [Indice Destinataire] from Compteurs")).toInt(),
             depart + 4 * tirages);
    // The flag is back to 0, so no thread left the counters locked.
    QCOMPARE(m_base->Lire(QStringLiteral("select Verrou from Compteurs")).toInt(), 0);
}

// The number returned is the last of the block. From 100, a request for 10 returns 110, so the
// caller may use 101 to 110.
void CasTablesMessage::blocDeNumeros()
{
    m_base->Executer(
        QStringLiteral("update Compteurs set [Indice Destinataire] = 100, [Indice Dossier] = 41"));
    m_compteurs->DefinirVerrouPosteActif(true);
    // A block of one is the plain case: 41 becomes 42, and the other counter does not move, as the
    // next call still starts from 100.
    QCOMPARE(m_compteurs->ObtenirNouvelIndice(QStringLiteral("Indice Dossier"), m_base->connexion(), 1), 42);
    QCOMPARE(m_compteurs->ObtenirNouvelIndice(QStringLiteral("Indice Destinataire"), m_base->connexion(), 10),
             110);
    QCOMPARE(m_base->Lire(QStringLiteral("select [Indice Destinataire] from Compteurs")).toInt(), 110);
    QCOMPARE(m_base->Lire(QStringLiteral("select Verrou from Compteurs")).toInt(), 0);
}

// Follows one table through its making, a change of size and the loss of a column, checking that
// the remaining values are kept.
void CasTablesMessage::tableDestinataires()
{
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires5"),
                          {{"Email", 255}, {"Nom", 50}, {"Ville", 30}});
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());
    QCOMPARE(
        m_base->NomsColonnes(QStringLiteral("Destinataires5")),
        (QStringList{"Indice Auto", "Indice Message", "Indice Import", "Email", "Domaine", "Nom", "Ville"}));
    QCOMPARE(m_base->TailleColonne(QStringLiteral("Destinataires5"), QStringLiteral("Nom")), 50);
    // Ville is given a value, so its removal below is a real drop of data and not the tidying of
    // an empty column.
    m_base->Executer(
        QStringLiteral("INSERT INTO Destinataires5 ([Indice Auto], [Indice Message], Email, Nom, Ville) "
                       "VALUES (1, 5, 'a@x.com', 'O''Brien', 'Paris')"));

    // A declared size change alters the column (SQLite keeps a column's declared length); a removed
    // declaration drops it, as the user's own change of the columns runs it.
    const ChangementDeclare changement;
    m_base->Executer(QStringLiteral("update Det_Structs_Tables set Taille = 80 where [Nom Champ] = 'Nom'"));
    m_base->Executer(QStringLiteral("delete from Det_Structs_Tables where [Nom Champ] = 'Ville'"));
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());
    // SQLite still shows the old 50 and the synchronisation is complete all the same; the other
    // kind has the new size.
    QCOMPARE(m_base->TailleColonne(QStringLiteral("Destinataires5"), QStringLiteral("Nom")),
             genre() == BaseSchemaTemporaire::Genre::SQLite ? 50 : 80);
    QVERIFY(!m_base->NomsColonnes(QStringLiteral("Destinataires5")).contains(QStringLiteral("Ville")));
    QCOMPARE(m_base->Valeurs(QStringLiteral("select Nom from Destinataires5")), QStringList{"O'Brien"});
}

// A rename must not cost the table its primary key or its indexes, which could happen if it were
// rebuilt without them.
void CasTablesMessage::renommageGardeCleEtIndex()
{
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires6"), {{"Nom", 50}});
    QVERIFY(m_tables->SynchroniserTableDestinataires(6, m_base->connexion(), false).Complet());
    // The index names before the rename, sorted because their order may differ between two reads.
    QStringList avant = LireIndexTable(m_base->sgbd(), m_base->connexion(), QStringLiteral("Destinataires6"));
    avant.sort();
    if (genre() == BaseSchemaTemporaire::Genre::MariaDB)
        QCOMPARE(avant, (QStringList{"Email", "PRIMARY"}));
    // The value holds one backslash, which is an escape character in MariaDB texts but not in
    // SQLite ones. FormaterTexteSQL therefore writes the literal for the kind in use.
    m_base->Executer(
        QStringLiteral("INSERT INTO Destinataires6 ([Indice Auto], [Indice Message], Email, Nom) VALUES "
                       "(1, 6, 'a@x.com', %1)")
            .arg(m_base->sgbd().FormaterTexteSQL(QStringLiteral("Back\\slash"))));
    m_base->Executer(
        QStringLiteral("update Det_Structs_Tables set [Nom Champ] = 'Nom de famille' where [Nom Champ] = "
                       "'Nom'"));

    QVERIFY(m_tables
                ->SynchroniserTableDestinataires(6, m_base->connexion(), false, QStringLiteral("Nom"),
                                                 QStringLiteral("Nom de famille"))
                .Complet());
    const QStringList colonnes = m_base->NomsColonnes(QStringLiteral("Destinataires6"));
    QVERIFY(colonnes.contains(QStringLiteral("Nom de famille")));
    QVERIFY(!colonnes.contains(QStringLiteral("Nom")));
    QCOMPARE(m_base->Valeurs(QStringLiteral("select [Nom de famille] from Destinataires6")),
             QStringList{"Back\\slash"});
    QStringList index = LireIndexTable(m_base->sgbd(), m_base->connexion(), QStringLiteral("Destinataires6"));
    index.sort();
    // Same names before and after, which covers the kinds for which no exact list is given above.
    QCOMPARE(index, avant);
    // The key still holds.
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, m_base->Executer(QStringLiteral(
                                                      "INSERT INTO Destinataires6 ([Indice Auto], [Indice "
                                                      "Message], Email) VALUES (1, 6, 'b@x.com')")));
}

// Makes both tables of a message, then runs the SELECT that adds the list flags to the recipients.
void CasTablesMessage::tableTestEtRequete()
{
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires5"), {{"Nom", 50}});
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), true).Complet());
    QCOMPARE(m_base->NomsColonnes(QStringLiteral("DestinatairesTest5")),
             (QStringList{"Indice Auto", "Indice Message", "Indice Import", "Email", "Domaine", "Nom"}));
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());

    // The recipient SELECT with its list flags (and on MariaDB its index hint) runs on this kind.
    SGBD& sgbd = m_base->sgbd();
    for (const char* ligne : {"(1, 5, 'a@x.com', 'x.com', 'O''Brien')", "(2, 5, 'b@y.com', 'y.com', 'Smith')",
                              "(3, 5, 'c@z.com', 'z.com', NULL)"})
        m_base->Executer(
            QStringLiteral("INSERT INTO Destinataires5 ([Indice Auto], [Indice Message], Email, Domaine, "
                           "Nom) VALUES ") +
            QString::fromLatin1(ligne));
    m_base->Executer(QStringLiteral("INSERT INTO ListeRouge (Email, IdDossier) VALUES ('a@x.com', 0)"));
    m_base->Executer(QStringLiteral("INSERT INTO HardBounces (Email) VALUES ('b@y.com')"));
    // Leaves out names containing "mit", so Smith goes. The null name must stay, although a plain
    // "not like" is not true for a null in SQL.
    m_base->Executer(
        QStringLiteral("INSERT INTO Filtres_Destinataires ([Indice Message], Champ, Operateur, Valeur, "
                       "TypeChamp) VALUES (5, 'Nom', 'Do not contain', 'mit', 0)"));
    const FiltreSQL filtre(sgbd);
    const QString sql = filtre.ConstruireRequeteDestinataires(m_base->connexion(), 5, true, true, 3);
    if (genre() == BaseSchemaTemporaire::Genre::MariaDB)
        QVERIFY(sql.contains(QLatin1String("ignore index (Email)")));
    QStringList lignes;
    RequeteLiberee requete = sgbd.OuvrirRequete(sql);
    // The flags are read through LireBooleen and written as R and H, or "-" when false.
    for (; !requete->Eof(); requete->Suivant())
        lignes << QStringLiteral("%1 %2 %3")
                      .arg(requete->Texte(QStringLiteral("Email")),
                           sgbd.LireBooleen(requete->Valeur(QStringLiteral("InListeRouge"))) ? "R" : "-",
                           sgbd.LireBooleen(requete->Valeur(QStringLiteral("InHardBounces"))) ? "H" : "-");
    QCOMPARE(lignes, (QStringList{"a@x.com R -", "c@z.com - -"}));
    // Turning off the first of the two options does not change which recipients are returned.
    QCOMPARE(sgbd.CompterLignesRequete(
                 filtre.ConstruireRequeteDestinataires(m_base->connexion(), 5, false, true, 3)),
             2);
}

// Two clients preparing one campaign at the same moment: the one that finds the table made a moment
// earlier goes on with it.
void CasTablesMessage::tableDetStatCreeeEnMemeTemps()
{
    // Three clients and fifteen tables, DetStat20 to DetStat34, to give the clash many chances to
    // happen.
    constexpr int postes = 3;
    constexpr int premiere = 20;
    constexpr int tables = 15;
    std::barrier depart(postes);
    QStringList erreurs;
    // Protects erreurs, to which several threads may add at the same moment.
    std::mutex verrouErreurs;
    std::vector<std::thread> threads;
    for (int p = 0; p < postes; ++p) {
        // The captures are by reference to locals of the case, which is allowed because the
        // threads are joined before it ends.
        threads.emplace_back([&] {
            // Cloned inside the thread, since Qt ties an SQL connection to the thread that creates
            // it. The counters and tables built on the clone are destroyed before it.
            std::unique_ptr<SGBD> clone = m_base->sgbd().Cloner();
            CompteursIdentifiants compteurs(*clone);
            TablesMessage tablesPoste(*clone, compteurs);
            for (int n = premiere; n < premiere + tables; ++n) {
                // Brings the three threads together before each table. Without it one could run
                // ahead, and the others would find its tables long finished.
                depart.arrive_and_wait();
                // Caught inside the loop: an exception leaving the thread would end the program,
                // and a thread that stopped early would keep the others waiting at the barrier.
                try {
                    tablesPoste.SynchroniserTableDetStat(n);
                } catch (const ErreurBaseDeDonnees& e) {
                    const std::lock_guard verrou(verrouErreurs);
                    erreurs.append(e.Message());
                }
            }
        });
    }
    // Joined before the first check, because a failed check returns and destroying a thread still
    // joinable would end the program.
    for (std::thread& t : threads)
        t.join();
    QVERIFY2(erreurs.isEmpty(), qPrintable(erreurs.join(QLatin1Char('\n'))));
    for (int n = premiere; n < premiere + tables; ++n) {
        const QString table = QStringLiteral("DetStat%1").arg(n);
        // 15 is the number of columns listed in tableDetStat and has no link with the number of
        // tables. Together with the insert below, it shows that a table made during the clash is
        // complete and can be written to.
        QCOMPARE(m_base->NomsColonnes(table).size(), 15);
        m_base->Executer(
            QStringLiteral("INSERT INTO %1 (Email, [Indice Email]) VALUES ('a@x.com', 1)").arg(table));
    }
}
