#include "core/VarGlob.h"
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/ObservateurTableDestinataires.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/StructureBase.h"
#include "database/TablesMessage.h"
#include "support/BaseSchemaTemporaire.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <memory>
#include <utility>

namespace {

using Colonnes = QList<std::pair<QString, int>>;

// Records what the recipient-dataset owner is asked to do.
class ObservateurEnregistreur : public ObservateurTableDestinataires
{
public:
    QStringList appels;
    QString sql;
    QStringList champs;
    QStringList libelles;

    void FermerDestinataires() override { appels << QStringLiteral("fermer"); }
    void OuvrirDestinataires(const QString& sqlTraduit) override
    {
        appels << QStringLiteral("ouvrir");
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

class tst_TablesMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void noms_data();
    void noms();
    void creationDepuisColonnesDeclarees();
    void sansDeclarationEnregistreeEtFiltree();
    void tableTestMemesColonnes();
    void tableTestSansDeclarationPrendCelleDesDestinataires();
    void ajoutEtSuppressionDeColonnes();
    void renommageGardeLesValeurs();
    void tailleInchangeeSurSQLite();
    void instructionsParGenre_data();
    void instructionsParGenre();
    void nomsDeclaresRefuses();
    void echecArreteLaSuite();
    void tableDetStat();
    void ordreAdresseParIndex_data();
    void ordreAdresseParIndex();
    void enregistrerStructureTable();
    void enregistrementToutOuRien();
    void filtrerStructureTableAbsente();
    void libellesMenus_data();
    void libellesMenus();
    void ouvrirTableDestinataires();
    void ouvrirSansDossierCourant();

private:
    // SQLite's plan for a page of `table` in the paged order of its grid.
    QStringList PlanPage(const QString& table, const QString& cle);

    std::unique_ptr<BaseSchemaTemporaire> m_base;
    std::unique_ptr<CompteursIdentifiants> m_compteurs;
    std::unique_ptr<TablesMessage> m_tables;
};

void tst_TablesMessage::init()
{
    m_base = std::make_unique<BaseSchemaTemporaire>(BaseSchemaTemporaire::Genre::SQLite);
    QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
    m_compteurs = std::make_unique<CompteursIdentifiants>(m_base->sgbd());
    m_tables = std::make_unique<TablesMessage>(m_base->sgbd(), *m_compteurs);
}

void tst_TablesMessage::cleanup()
{
    m_tables.reset();
    m_compteurs.reset();
    m_base.reset();
}

void tst_TablesMessage::noms_data()
{
    QTest::addColumn<int>("numero");
    QTest::addColumn<bool>("test");
    QTest::addColumn<QString>("destinataires");
    QTest::addColumn<QString>("detStat");

    QTest::newRow("1") << 1 << false << "Destinataires1"
                       << "DetStat1";
    QTest::newRow("test 1") << 1 << true << "DestinatairesTest1"
                            << "DetStat1";
    QTest::newRow("no leading zeros") << 1200 << false << "Destinataires1200"
                                      << "DetStat1200";
}

void tst_TablesMessage::noms()
{
    QFETCH(int, numero);
    QFETCH(bool, test);
    QFETCH(QString, destinataires);
    QFETCH(QString, detStat);
    QCOMPARE(TablesMessage::ObtenirNomTableDestinataires(numero, test), destinataires);
    QCOMPARE(TablesMessage::ObtenirNomTableDetStat(numero), detStat);
}

void tst_TablesMessage::creationDepuisColonnesDeclarees()
{
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires5"),
                          {{"Email", 255}, {"Nom", 50}, {"Ville", 30}});
    const TablesMessage::Resultat resultat =
        m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false);
    QVERIFY2(resultat.Complet(), qPrintable(resultat.erreur + resultat.messages.join(u' ')));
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
    QCOMPARE(m_base->NomsColonnes(QStringLiteral("Destinataires5")).size(), 7);
    QCOMPARE(m_base->Valeurs(QStringLiteral("select Ville from Destinataires5")), QStringList{"Paris"});
}

void tst_TablesMessage::sansDeclarationEnregistreeEtFiltree()
{
    QVERIFY(m_tables->SynchroniserTableDestinataires(7, m_base->connexion(), false).Complet());
    QCOMPARE(m_base->NomsColonnes(QStringLiteral("Destinataires7")),
             (QStringList{"Indice Auto", "Indice Message", "Indice Import", "Email", "Domaine"}));
    // The declaration was recorded from the table's columns, every one marked required.
    const QStringList numeros = m_base->Valeurs(
        QStringLiteral("select [Indice Structure Table] from Ent_Structs_Tables where [Nom Table] = "
                       "'Destinataires7'"));
    QCOMPARE(numeros.size(), 1);
    QCOMPARE(
        m_base->Valeurs(
            QStringLiteral("select [Nom Champ] from Det_Structs_Tables where [Indice Structure Table] = %1 "
                           "order by [Nom Champ]")
                .arg(numeros.first())),
        (QStringList{"Domaine", "Email", "Indice Auto", "Indice Import", "Indice Message"}));
    QCOMPARE(
        m_base->Valeurs(
            QStringLiteral("select count(*) from Det_Structs_Tables where [Indice Structure Table] = %1 and "
                           "Obligatoire = %2")
                .arg(numeros.first(), m_base->sgbd().LiteralVrai())),
        QStringList{"5"});
    QCOMPARE(
        m_base->Valeurs(QStringLiteral("select Taille from Det_Structs_Tables where [Nom Champ] = 'Email'")),
        QStringList{"255"});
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
    QCOMPARE(
        m_base->Valeurs(QStringLiteral("select [Nom Champ] from Det_Structs_Tables where ") + filtre.filtre),
        QStringList{"Email"});
}

void tst_TablesMessage::tableTestMemesColonnes()
{
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires5"),
                          {{"Email", 255}, {"Nom", 50}, {"Ville", 30}});
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), true).Complet());
    QCOMPARE(
        m_base->NomsColonnes(QStringLiteral("DestinatairesTest5")),
        (QStringList{"Indice Auto", "Indice Message", "Indice Import", "Email", "Domaine", "Nom", "Ville"}));
    QCOMPARE(m_base->Valeurs(QStringLiteral("select count(*) from Ent_Structs_Tables")), QStringList{"1"});
}

void tst_TablesMessage::tableTestSansDeclarationPrendCelleDesDestinataires()
{
    // A recipient table with a user column and no declaration (older data).
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires5"), {{"Nom", 40}});
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());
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

void tst_TablesMessage::ajoutEtSuppressionDeColonnes()
{
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires5"), {{"Nom", 50}, {"Ville", 30}});
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());
    m_base->Executer(QStringLiteral("ALTER TABLE Destinataires5 ADD COLUMN [ListeRouge] VARCHAR(10)"));
    m_base->Executer(
        QStringLiteral("INSERT INTO Destinataires5 ([Indice Auto], [Indice Message], Email, Nom, Ville, "
                       "ListeRouge) VALUES (1, 5, 'a@x.com', 'Dupont', 'Paris', 'x')"));

    // Ville is no longer declared; Pays is new.
    m_base->Executer(QStringLiteral("delete from Det_Structs_Tables where [Nom Champ] = 'Ville'"));
    m_base->Executer(
        QStringLiteral("INSERT INTO Det_Structs_Tables ([Indice Structure Table], [Nom Champ], Taille, "
                       "Type, Obligatoire) SELECT [Indice Structure Table], 'Pays', 20, 1, 0 FROM "
                       "Ent_Structs_Tables"));
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());
    QCOMPARE(m_base->NomsColonnes(QStringLiteral("Destinataires5")),
             (QStringList{"Indice Auto", "Indice Message", "Indice Import", "Email", "Domaine", "Nom",
                          "ListeRouge", "Pays"}));
    QCOMPARE(m_base->TailleColonne(QStringLiteral("Destinataires5"), QStringLiteral("Pays")), 20);
    QCOMPARE(m_base->Valeurs(QStringLiteral("select Nom from Destinataires5")), QStringList{"Dupont"});
    QCOMPARE(m_base->Valeurs(QStringLiteral("select ListeRouge from Destinataires5")), QStringList{"x"});
}

void tst_TablesMessage::renommageGardeLesValeurs()
{
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires5"), {{"Nom", 50}});
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());
    m_base->Executer(
        QStringLiteral("INSERT INTO Destinataires5 ([Indice Auto], [Indice Message], Email, Nom) VALUES "
                       "(1, 5, 'a@x.com', 'O''Brien')"));
    m_base->Executer(
        QStringLiteral("INSERT INTO Destinataires5 ([Indice Auto], [Indice Message], Email, Nom) VALUES "
                       "(2, 5, 'b@x.com', NULL)"));
    m_base->Executer(
        QStringLiteral("update Det_Structs_Tables set [Nom Champ] = 'Nom de famille' where [Nom Champ] = "
                       "'Nom'"));

    QVERIFY(m_tables
                ->SynchroniserTableDestinataires(5, m_base->connexion(), false, QStringLiteral("Nom"),
                                                 QStringLiteral("Nom de famille"))
                .Complet());
    const QStringList colonnes = m_base->NomsColonnes(QStringLiteral("Destinataires5"));
    QVERIFY(colonnes.contains(QStringLiteral("Nom de famille")));
    QVERIFY(!colonnes.contains(QStringLiteral("Nom")));
    QCOMPARE(
        m_base->Valeurs(QStringLiteral("select [Nom de famille] from Destinataires5 order by [Indice Auto]")),
        (QStringList{"O'Brien", "<null>"}));
}

void tst_TablesMessage::tailleInchangeeSurSQLite()
{
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires5"), {{"Nom", 50}});
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());
    m_base->Executer(QStringLiteral("update Det_Structs_Tables set Taille = 80 where [Nom Champ] = 'Nom'"));
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());
    QCOMPARE(m_base->TailleColonne(QStringLiteral("Destinataires5"), QStringLiteral("Nom")), 50);
}

void tst_TablesMessage::instructionsParGenre_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("renommage");
    QTest::addColumn<QStringList>("attendues");

    const QString ajout = QStringLiteral("ALTER TABLE Destinataires5 ADD COLUMN [Pays] VARCHAR(20)");
    const QString copie = QStringLiteral("UPDATE [Destinataires5] SET [Pays]=[Vieux]");
    const QString suppression = QStringLiteral("ALTER TABLE Destinataires5 DROP COLUMN [Vieux]");
    QTest::newRow("SQLite: no resize")
        << 14 << false << QStringList{ajout + QStringLiteral(" COLLATE NOCASE"), suppression};
    QTest::newRow("MySQL") << 6 << false
                           << QStringList{"ALTER TABLE Destinataires5 MODIFY COLUMN [Nom] VARCHAR(80)", ajout,
                                          suppression};
    QTest::newRow("SQL Server: no COLUMN word")
        << 11 << false
        << QStringList{"ALTER TABLE Destinataires5 ALTER COLUMN [Nom] VARCHAR(80)",
                       "ALTER TABLE Destinataires5 ADD  [Pays] VARCHAR(20)", suppression};
    QTest::newRow("Access") << 0 << false
                            << QStringList{"ALTER TABLE Destinataires5 ALTER COLUMN [Nom] VARCHAR(80)", ajout,
                                           suppression};
    QTest::newRow("MySQL rename: add, copy, then drop")
        << 6 << true
        << QStringList{"ALTER TABLE Destinataires5 MODIFY COLUMN [Nom] VARCHAR(80)", ajout, copie,
                       suppression};
}

void tst_TablesMessage::instructionsParGenre()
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
    const QStringList instructions = TablesMessage::ConstruireInstructionsColonnes(
        code, QStringLiteral("Destinataires5"), champs, declarees,
        renommage ? QStringLiteral("Vieux") : QString(), renommage ? QStringLiteral("Pays") : QString(),
        resultat);
    QCOMPARE(instructions, attendues);
    QVERIFY(resultat.Complet());
}

void tst_TablesMessage::nomsDeclaresRefuses()
{
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires5"),
                          {{"Nom", 50}, {"Bad] VARCHAR(5), [x", 20}, {"Quote'd", 20}, {"Ville", 30}});
    // A control character cannot come through a text literal; it can come from elsewhere.
    m_base->Executer(
        QStringLiteral("INSERT INTO Det_Structs_Tables ([Indice Structure Table], [Nom Champ], Taille, "
                       "Type, Obligatoire) SELECT [Indice Structure Table], 'Line' || char(10) || "
                       "'break', 20, 1, 0 FROM Ent_Structs_Tables"));
    const TablesMessage::Resultat resultat =
        m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false);
    QVERIFY(!resultat.Complet());
    QVERIFY(resultat.erreur.isEmpty());
    QStringList refusees = resultat.colonnesRefusees;
    refusees.sort();
    QCOMPARE(refusees, (QStringList{"Bad] VARCHAR(5), [x", "Line\nbreak", "Quote'd"}));
    QCOMPARE(resultat.messages.size(), 3);
    QVERIFY(resultat.messages.join(u' ').contains(QLatin1String("\"Line<U+000A>break\" cannot be used")));
    // The acceptable columns are there; nothing was built from the refused ones.
    QCOMPARE(
        m_base->NomsColonnes(QStringLiteral("Destinataires5")),
        (QStringList{"Indice Auto", "Indice Message", "Indice Import", "Email", "Domaine", "Nom", "Ville"}));

    // A rename whose old name is not acceptable adds the new column without copying.
    m_base->Executer(
        QStringLiteral("update Det_Structs_Tables set [Nom Champ] = 'Prenom' where [Nom Champ] = 'Nom'"));
    const TablesMessage::Resultat renomme = m_tables->SynchroniserTableDestinataires(
        5, m_base->connexion(), false, QStringLiteral("N]om"), QStringLiteral("Prenom"));
    QVERIFY(renomme.colonnesRefusees.contains(QStringLiteral("N]om")));
    QVERIFY(m_base->NomsColonnes(QStringLiteral("Destinataires5")).contains(QStringLiteral("Prenom")));
}

void tst_TablesMessage::echecArreteLaSuite()
{
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires5"), {{"Nom", 50}, {"Ancien", 10}});
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());
    // SQLite refuses to drop an indexed column: the drop fails after the addition ran.
    m_base->Executer(QStringLiteral("CREATE INDEX IndexAncien ON Destinataires5 ([Ancien])"));
    m_base->Executer(
        QStringLiteral("update Det_Structs_Tables set [Nom Champ] = 'Pays' where [Nom Champ] = 'Ancien'"));
    const TablesMessage::Resultat resultat =
        m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false);
    QVERIFY(!resultat.erreur.isEmpty());
    QVERIFY(resultat.colonnesRefusees.isEmpty());
    QStringList colonnes = m_base->NomsColonnes(QStringLiteral("Destinataires5"));
    colonnes.sort();
    QCOMPARE(colonnes, (QStringList{"Ancien", "Domaine", "Email", "Indice Auto", "Indice Import",
                                    "Indice Message", "Nom", "Pays"}));
    // Once the obstacle is gone the next call finishes the work.
    m_base->Executer(QStringLiteral("DROP INDEX IndexAncien"));
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());
    QVERIFY(!m_base->NomsColonnes(QStringLiteral("Destinataires5")).contains(QStringLiteral("Ancien")));
}

void tst_TablesMessage::tableDetStat()
{
    m_tables->SynchroniserTableDetStat(12);
    const QStringList attendues{
        "Email",  "Indice Email",    "Status",        "Read",       "Remove",   "Date",
        "NbClic", "ReadDate",        "RemoveDate",    "UpdateDate", "Computer", "Language",
        "OS",     "RenderingEngine", "ClientSoftware"};
    QCOMPARE(m_base->NomsColonnes(QStringLiteral("DetStat12")), attendues);
    const QStringList index =
        LireIndexTable(m_base->sgbd(), m_base->connexion(), QStringLiteral("DetStat12"));
    QVERIFY2(index.size() >= 2, qPrintable(index.join(u',')));

    // An existing table keeps its extra columns and rows; a missing column comes back.
    m_base->Executer(
        QStringLiteral("INSERT INTO DetStat12 (Email, [Indice Email], Status) VALUES ('a@x.com', 1, 2)"));
    m_base->Executer(QStringLiteral("ALTER TABLE DetStat12 ADD COLUMN Extra INT"));
    m_base->Executer(QStringLiteral("ALTER TABLE DetStat12 DROP COLUMN ClientSoftware"));
    m_tables->SynchroniserTableDetStat(12);
    const QStringList colonnes = m_base->NomsColonnes(QStringLiteral("DetStat12"));
    QVERIFY(colonnes.contains(QStringLiteral("Extra")));
    QVERIFY(colonnes.contains(QStringLiteral("ClientSoftware")));
    QCOMPARE(m_base->Valeurs(QStringLiteral("select Email from DetStat12")), QStringList{"a@x.com"});
}

QStringList tst_TablesMessage::PlanPage(const QString& table, const QString& cle)
{
    QSqlQuery requete(m_base->connexion());
    const QString sql = QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM \"%1\" ORDER BY \"Email\", \"%2\" "
                                       "LIMIT 40 OFFSET 5000")
                            .arg(table, cle);
    QStringList etapes;
    if (!requete.exec(sql))
        etapes << requete.lastError().text();
    while (requete.next())
        etapes << requete.value(3).toString();
    return etapes;
}

// The grids page these tables by address then key: on SQLite the address index answers that order
// (no sort of the whole table per page), for a new table and for one made with the older index.
void tst_TablesMessage::ordreAdresseParIndex_data()
{
    QTest::addColumn<int>("genre");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("cle");
    QTest::newRow("recipients") << 0 << QStringLiteral("Destinataires5") << QStringLiteral("Indice Auto");
    QTest::newRow("test recipients") << 1 << QStringLiteral("DestinatairesTest5")
                                     << QStringLiteral("Indice Auto");
    QTest::newRow("campaign detail") << 2 << QStringLiteral("DetStat12") << QStringLiteral("Indice Email");
}

void tst_TablesMessage::ordreAdresseParIndex()
{
    QFETCH(int, genre);
    QFETCH(QString, table);
    QFETCH(QString, cle);
    const auto synchroniser = [&] {
        if (genre == 2)
            m_tables->SynchroniserTableDetStat(12);
        else
            QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), genre == 1).Complet());
    };
    const auto trie = [&] { return PlanPage(table, cle).filter(QStringLiteral("TEMP B-TREE")); };
    synchroniser();
    QCOMPARE(trie(), QStringList());

    // A table made before the key joined the index.
    const QString nomIndex = table + QStringLiteral("_IndexNonUnique");
    m_base->Executer(QStringLiteral("DROP INDEX [%1]").arg(nomIndex));
    m_base->Executer(QStringLiteral("CREATE INDEX [%1] ON %2 ([Email])").arg(nomIndex, table));
    QVERIFY(!trie().isEmpty());
    synchroniser();
    QCOMPARE(trie(), QStringList());
    QStringList index = LireIndexTable(m_base->sgbd(), m_base->connexion(), table);
    QVERIFY2(index.contains(nomIndex), qPrintable(index.join(u',')));
    QCOMPARE(index.filter(QStringLiteral("IndexNonUnique")).size(), genre == 2 ? 2 : 1);
}

void tst_TablesMessage::enregistrerStructureTable()
{
    m_base->Executer(
        QStringLiteral("CREATE TABLE Source ([Nom] VARCHAR(40), [Age] INT, [Inscrit] DATETIME)"));
    const int avant = m_base->Lire(QStringLiteral("select [Indice Structure Table] from Compteurs")).toInt();
    const int numero = m_tables->EnregistrerStructureTable(m_base->connexion(), QStringLiteral("Source"));
    QCOMPARE(numero, avant + 1);
    QCOMPARE(
        m_base->Valeurs(
            QStringLiteral("select [Nom Table] from Ent_Structs_Tables where [Indice Structure Table] = %1")
                .arg(numero)),
        QStringList{"Source"});
    QCOMPARE(m_base->Valeurs(
                 QStringLiteral("select [Nom Champ] || ':' || Taille || ':' || Type from Det_Structs_Tables "
                                "where [Indice Structure Table] = %1 order by [Nom Champ]")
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

void tst_TablesMessage::enregistrementToutOuRien()
{
    m_base->Executer(
        QStringLiteral("CREATE TABLE Source ([A] VARCHAR(10), [Boom] VARCHAR(10), [C] VARCHAR(10))"));
    m_base->Executer(
        QStringLiteral("CREATE TRIGGER Refus BEFORE INSERT ON Det_Structs_Tables WHEN NEW.[Nom Champ] = "
                       "'Boom' BEGIN SELECT RAISE(ABORT, 'refused by test'); END"));
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, m_tables->EnregistrerStructureTable(
                                                      m_base->connexion(), QStringLiteral("Source")));
    QCOMPARE(m_base->Valeurs(QStringLiteral("select count(*) from Ent_Structs_Tables")), QStringList{"0"});
    QCOMPARE(m_base->Valeurs(QStringLiteral("select count(*) from Det_Structs_Tables")), QStringList{"0"});
    // The connection is usable afterwards.
    m_base->Executer(QStringLiteral("DROP TRIGGER Refus"));
    QVERIFY(m_tables->EnregistrerStructureTable(m_base->connexion(), QStringLiteral("Source")) > 0);
    QCOMPARE(m_base->Valeurs(QStringLiteral("select count(*) from Det_Structs_Tables")), QStringList{"3"});
}

void tst_TablesMessage::filtrerStructureTableAbsente()
{
    varGlob().IndiceStructureTable = 77;
    const TablesMessage::FiltreStructure filtre =
        m_tables->FiltrerStructureTable(QStringLiteral("Destinataires' or '1'='1"), m_base->connexion());
    QVERIFY(!filtre.trouve);
    QCOMPARE(filtre.filtre, QStringLiteral("[Indice Structure Table] = -2"));
    QCOMPARE(varGlob().IndiceStructureTable, 77);
}

void tst_TablesMessage::libellesMenus_data()
{
    QTest::addColumn<QStringList>("champs");
    QTest::addColumn<QStringList>("attendus");

    const QStringList tags{"Remove_Tag", "Remove_Folder_Tag", "Email_Online_Tag"};
    QTest::newRow("technical columns removed, rest sorted without case")
        << QStringList{"Indice Auto", "Indice Message", "Indice Import", "Email", "Domaine", "ville", "Nom"}
        << QStringList{"Email", "Nom", "ville"} + tags;
    QTest::newRow("fewer than 3 fields keep them all")
        << QStringList{"Indice Auto", "Domaine"} << QStringList{"Domaine", "Indice Auto"} + tags;
    QTest::newRow("no field") << QStringList{} << tags;
    QTest::newRow("first occurrence only")
        << QStringList{"Domaine", "Domaine", "Email"} << QStringList{"Domaine", "Email"} + tags;
}

void tst_TablesMessage::libellesMenus()
{
    QFETCH(QStringList, champs);
    QFETCH(QStringList, attendus);
    QCOMPARE(TablesMessage::LibellesMenusChamps(champs), attendus);
}

void tst_TablesMessage::ouvrirTableDestinataires()
{
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires5"), {{"Nom", 50}});
    m_base->Executer(
        QStringLiteral("INSERT INTO Filtres_Destinataires ([Indice Message], Champ, Operateur, Valeur, "
                       "TypeChamp) VALUES (5, 'Nom', '=', 'O''Brien', 0)"));
    ObservateurEnregistreur observateur;
    observateur.champs =
        QStringList{"Indice Auto", "Indice Message", "Indice Import", "Email", "Domaine", "Nom"};
    QVERIFY(m_tables->OuvrirTableDestinataires(m_base->connexion(), 2, 5, QString(), QString(), observateur)
                .Complet());
    QCOMPARE(observateur.appels, (QStringList{"fermer", "ouvrir", "grilles", "menus"}));
    QVERIFY(m_base->NomsColonnes(QStringLiteral("Destinataires5")).contains(QStringLiteral("Nom")));
    // The SELECT is handed over as written (the dataset translates it once), and runs.
    QVERIFY2(observateur.sql.contains(QLatin1String("[Nom] = 'O''Brien'")), qPrintable(observateur.sql));
    QVERIFY2(observateur.sql.contains(QLatin1String("order by Destinataires5.[Email]")),
             qPrintable(observateur.sql));
    m_base->Executer(
        QStringLiteral("INSERT INTO Destinataires5 ([Indice Auto], [Indice Message], Email, Nom) VALUES "
                       "(1, 5, 'a@x.com', 'O''Brien')"));
    Requete* requete = m_base->sgbd().OuvrirRequete(observateur.sql);
    QCOMPARE(requete->Texte(QStringLiteral("Email")), QStringLiteral("a@x.com"));
    m_base->sgbd().LibererRequete(requete);
    QCOMPARE(observateur.libelles,
             (QStringList{"Email", "Nom", "Remove_Tag", "Remove_Folder_Tag", "Email_Online_Tag"}));
}

void tst_TablesMessage::ouvrirSansDossierCourant()
{
    ObservateurEnregistreur observateur;
    QVERIFY(m_tables->OuvrirTableDestinataires(m_base->connexion(), -1, 5, QString(), QString(), observateur)
                .Complet());
    QCOMPARE(observateur.appels, (QStringList{"fermer", "grilles", "menus"}));
    QCOMPARE(observateur.libelles, (QStringList{"Remove_Tag", "Remove_Folder_Tag", "Email_Online_Tag"}));
    // No table was made for a message that is not open.
    QVERIFY(!ListerTablesUtilisateur(m_base->sgbd(), m_base->connexion())
                 .contains(QStringLiteral("Destinataires5")));
}

QTEST_GUILESS_MAIN(tst_TablesMessage)
#include "tst_TablesMessage.moc"
