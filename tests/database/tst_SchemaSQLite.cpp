#include "database/CatalogueTables.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/MiseAJourSchema.h"
#include "database/SGBDSQLite.h"
#include "database/StructureBase.h"
#include "support/CasSchema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

// The start-up upgrade on real SQLite files; the cases below depend on what SQLite cannot alter
// in place (columns) or names once for the whole file (indexes).
class tst_SchemaSQLite : public CasSchema
{
    Q_OBJECT

protected:
    std::unique_ptr<SGBD> connecterBaseVide(const QTemporaryDir& dossier) override;
    QString schema() override;
    void verifierCreationDuGenre() override;

private Q_SLOTS:
    void texteTropCourtConserve();
    void colonneDansUnIndex();
    void nomsDeColonneDangereux();
    void indexEnEchec();
    void indexEnEchecSurNomDejaPris();
    void indexSimpleRealigne_data();
    void indexSimpleRealigne();
    void listeRougePagineeParIndex();
    void parametresGenerauxRecrees();
    void tableDestinatairesEnMinusculesIgnoree();
    void schemaChangeRealigne_data();
    void schemaChangeRealigne();
    void schemaInchangeNonRelu();
    void verificationIncompleteRefaite();
    void verificationNonNoteeSansEchec();

private:
    // "name:col,col" for each plain (CREATE INDEX) index of the table, sorted.
    QStringList indexSimples(const QString& table);
};

std::unique_ptr<SGBD> tst_SchemaSQLite::connecterBaseVide(const QTemporaryDir& dossier)
{
    auto sgbd = std::make_unique<SGBDSQLite>();
    if (!sgbd->Connecter({}, dossier.filePath(QStringLiteral("data/email.db")), {}, {}))
        return nullptr;
    return sgbd;
}

QString tst_SchemaSQLite::schema()
{
    return lignes(QStringLiteral("select type, name, sql from sqlite_master order by name"));
}

// Plain indexes exist, named per table since SQLite index names are global; the counters row is
// the seed's, numbered 0.
void tst_SchemaSQLite::verifierCreationDuGenre()
{
    QCOMPARE(lire(QStringLiteral("select [Indice Auto] from Compteurs")).toInt(), 0);
    QCOMPARE(LireIndexTable(*m_sgbd, m_sgbd->Connexion(), QStringLiteral("ListeRouge")),
             QStringList({QStringLiteral("ListeRouge_IndexDate"), QStringLiteral("ListeRouge_IndexNonUnique"),
                          QStringLiteral("sqlite_autoindex_ListeRouge_1")}));
    QVERIFY(LireIndexTable(*m_sgbd, m_sgbd->Connexion(), QStringLiteral("Det_Suivis"))
                .contains(QStringLiteral("Det_Suivis_IndexNonUnique2")));
    QVERIFY(LireIndexTable(*m_sgbd, m_sgbd->Connexion(), QStringLiteral("HardBounces"))
                .contains(QStringLiteral("HardBounces_IndexNonUnique")));
}

QStringList tst_SchemaSQLite::indexSimples(const QString& table)
{
    QSqlQuery requete(m_sgbd->Connexion());
    const bool ok = requete.exec(
        QStringLiteral("select l.name, group_concat(i.name, ',') from pragma_index_list('%1') l, "
                       "pragma_index_info(l.name) i where l.origin = 'c' group by l.name order by l.name")
            .arg(table));
    if (!ok)
        qWarning() << requete.lastError().text();
    QStringList index;
    while (requete.next())
        index << requete.value(0).toString() + QLatin1Char(':') + requete.value(1).toString();
    return index;
}

// SQLite neither alters a column nor enforces a text length: an older, shorter declaration stays,
// its rows stay, and longer texts are stored whole.
void tst_SchemaSQLite::texteTropCourtConserve()
{
    executer(QStringLiteral(
        "CREATE TABLE [Dossiers] ([Indice Dossier] INT NOT NULL,[Dossier] VARCHAR(20) NOT NULL,"
        "[Verrou] SMALLINT,[Deleted] BOOL,PRIMARY KEY ([Indice Dossier]))"));
    executer(QStringLiteral("insert into Dossiers ([Indice Dossier],[Dossier]) values (4,'Clients')"));

    const TableCatalogue* t = catalogueTables().table(QStringLiteral("Dossiers"));
    bool modifie = true;
    QVERIFY(SynchroniserStructureTable(*m_sgbd, t->description, t->champs, modifie, m_sgbd->Connexion(),
                                       CodeSGBDCourant, false, m_scripts));
    QVERIFY(!modifie);
    QCOMPARE(lire(QStringLiteral("select count(*) from Dossiers")).toInt(), 1);
    const QString long50(50, QLatin1Char('x'));
    executer(QStringLiteral("update Dossiers set Dossier = '%1'").arg(long50));
    QCOMPARE(lire(QStringLiteral("select Dossier from Dossiers")).toString(), long50);
}

// A column that an index uses cannot be dropped until the index goes; the plain index comes back.
void tst_SchemaSQLite::colonneDansUnIndex()
{
    mettreAJour();
    executer(QStringLiteral("insert into ListeRouge ([Email],[IdDossier],[Indice]) values ('a@b.fr',0,9)"));
    executer(QStringLiteral("ALTER TABLE [ListeRouge] ADD COLUMN [Vieille] INT"));
    executer(QStringLiteral("CREATE INDEX [IndexVieille] ON ListeRouge ([Vieille])"));

    const TableCatalogue* t = catalogueTables().table(QStringLiteral("ListeRouge"));
    bool modifie = false;
    QVERIFY(SynchroniserStructureTable(*m_sgbd, t->description, t->champs, modifie, m_sgbd->Connexion()));
    QVERIFY(modifie);
    QVERIFY(!colonnes(QStringLiteral("ListeRouge")).contains(QStringLiteral("Vieille")));
    const QStringList index = LireIndexTable(*m_sgbd, m_sgbd->Connexion(), QStringLiteral("ListeRouge"));
    QVERIFY(index.contains(QStringLiteral("ListeRouge_IndexNonUnique")));
    QVERIFY(!index.contains(QStringLiteral("IndexVieille")));
    QCOMPARE(lire(QStringLiteral("select Indice from ListeRouge where Email = 'a@b.fr'")).toInt(), 9);
}

// Names able to leave their brackets never reach DDL: a declared one stops the table, an existing
// surplus one stays in place.
void tst_SchemaSQLite::nomsDeColonneDangereux()
{
    mettreAJour();
    QSqlQuery brut(m_sgbd->Connexion());
    QVERIFY(
        brut.exec(QStringLiteral("ALTER TABLE Attachments ADD COLUMN \"x]; DROP TABLE Messages; --\" INT")));
    const TableCatalogue* t = catalogueTables().table(QStringLiteral("Attachments"));
    bool modifie = true;
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Column not dropped from Attachments")));
    QVERIFY(SynchroniserStructureTable(*m_sgbd, t->description, t->champs, modifie, m_sgbd->Connexion()));
    QVERIFY(!modifie);
    QVERIFY(m_sgbd->VerifierExistenceTable(QStringLiteral("Messages")));
    QCOMPARE(colonnes(QStringLiteral("Attachments")).size(), t->champs.size() + 1);

    QList<ChampTable> champs = t->champs;
    champs << ChampTable(QStringLiteral("Evil'Name"), ChampTable::Entier);
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, SynchroniserStructureTable(*m_sgbd, t->description, champs,
                                                                             modifie, m_sgbd->Connexion()));
    QCOMPARE(colonnes(QStringLiteral("Attachments")).size(), t->champs.size() + 1);
}

void tst_SchemaSQLite::indexEnEchec()
{
    // The name the first plain index would take is held by another table's index.
    executer(QStringLiteral("CREATE TABLE Autre ([x] INT)"));
    executer(QStringLiteral("CREATE INDEX [Essai_IndexNonUnique] ON Autre ([x])"));
    const DescTableSQL description(QStringLiteral("Essai"), QStringLiteral("Cle"), {}, QStringLiteral("Nom"),
                                   QStringLiteral("Cle,Nom"));
    const QList<ChampTable> champs{ChampTable(QStringLiteral("Cle"), ChampTable::Entier, 0, 0, 1),
                                   ChampTable(QStringLiteral("Nom"), ChampTable::Texte, 30)};
    bool modifie = false;
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Index not created: .*Essai_IndexNonUnique")));
    QVERIFY(!SynchroniserStructureTable(*m_sgbd, description, champs, modifie, m_sgbd->Connexion()));
    // The table is there with the index that could be made.
    QVERIFY(m_sgbd->VerifierExistenceTable(QStringLiteral("Essai")));
    QVERIFY(modifie);
    const QStringList index = LireIndexTable(*m_sgbd, m_sgbd->Connexion(), QStringLiteral("Essai"));
    QVERIFY(index.contains(QStringLiteral("Essai_IndexNonUnique2")));
    QVERIFY(!index.contains(QStringLiteral("Essai_IndexNonUnique")));
}

// In the full upgrade a remove-list index that cannot be made does not stop the start: the table is
// synchronised once more and the other tables follow.
void tst_SchemaSQLite::indexEnEchecSurNomDejaPris()
{
    executer(QStringLiteral("CREATE TABLE Autre ([x] INT)"));
    executer(QStringLiteral("CREATE INDEX [ListeRouge_IndexNonUnique] ON Autre ([x])"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Index not created: .*ListeRouge")));
    mettreAJour();
    QVERIFY(m_sgbd->VerifierExistenceTable(QStringLiteral("ListeRouge")));
    QVERIFY(m_sgbd->VerifierExistenceTable(QStringLiteral("EntLiensMessages")));
    QCOMPARE(lire(QStringLiteral("select count(*) from Compteurs")).toInt(), 1);
}

// A declared plain index missing, or present under its own name with other columns, is made again;
// an older one that it covers goes; an index of other columns stays.
void tst_SchemaSQLite::indexSimpleRealigne_data()
{
    QTest::addColumn<QString>("existant");
    QTest::addColumn<QStringList>("attendus");
    QTest::addColumn<bool>("modifie");
    const QString aligne = QStringLiteral("Essai_IndexNonUnique:Nom,Cle");
    QTest::newRow("aligned") << QStringLiteral("CREATE INDEX [Essai_IndexNonUnique] ON Essai ([Nom],[Cle])")
                             << QStringList{aligne} << false;
    QTest::newRow("other columns, own name")
        << QStringLiteral("CREATE INDEX [Essai_IndexNonUnique] ON Essai ([Nom])") << QStringList{aligne}
        << true;
    QTest::newRow("rebuilt name") << QStringLiteral("CREATE INDEX [Essai_IndexNonUnique1] ON Essai ([Ville])")
                                  << QStringList{aligne} << true;
    QTest::newRow("covered, other name")
        << QStringLiteral("CREATE INDEX [Vieil] ON Essai ([Nom])") << QStringList{aligne} << true;
    QTest::newRow("unrelated kept") << QStringLiteral("CREATE INDEX [Perso] ON Essai ([Ville],[Nom])")
                                    << QStringList{aligne, QStringLiteral("Perso:Ville,Nom")} << true;
    QTest::newRow("missing") << QString() << QStringList{aligne} << true;
}

void tst_SchemaSQLite::indexSimpleRealigne()
{
    QFETCH(QString, existant);
    QFETCH(QStringList, attendus);
    QFETCH(bool, modifie);
    executer(QStringLiteral("CREATE TABLE Essai ([Cle] INT NOT NULL,[Nom] VARCHAR(30),[Ville] VARCHAR(30),"
                            "PRIMARY KEY ([Cle]))"));
    executer(QStringLiteral("insert into Essai values (1, 'a', 'b')"));
    if (!existant.isEmpty())
        executer(existant);
    const DescTableSQL description(QStringLiteral("Essai"), QStringLiteral("Cle"), {},
                                   QStringLiteral("Nom,Cle"));
    const QList<ChampTable> champs{ChampTable(QStringLiteral("Cle"), ChampTable::Entier, 0, 0, 1),
                                   ChampTable(QStringLiteral("Nom"), ChampTable::Texte, 30),
                                   ChampTable(QStringLiteral("Ville"), ChampTable::Texte, 30)};
    bool change = !modifie;
    QVERIFY(SynchroniserStructureTable(*m_sgbd, description, champs, change, m_sgbd->Connexion()));
    QCOMPARE(change, modifie);
    QCOMPARE(indexSimples(QStringLiteral("Essai")), attendus);
    QCOMPARE(lire(QStringLiteral("select count(*) from Essai")).toInt(), 1);
}

// The remove lists' pages (newest first, then the key) come from an index, not from a sort of the
// whole list; a database made without that index gets it at the next upgrade.
void tst_SchemaSQLite::listeRougePagineeParIndex()
{
    const auto etapesTriees = [this] {
        QSqlQuery requete(m_sgbd->Connexion());
        QStringList etapes;
        if (!requete.exec(
                QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM (select * from ListeRouge where "
                               "IdDossier=0) x_ ORDER BY Date DESC, IdDossier, Email LIMIT 40 OFFSET 5000")))
            etapes << requete.lastError().text();
        while (requete.next())
            etapes << requete.value(3).toString();
        return etapes.filter(QStringLiteral("TEMP B-TREE"));
    };
    mettreAJour();
    QCOMPARE(etapesTriees(), QStringList());
    executer(QStringLiteral("DROP INDEX [ListeRouge_IndexDate]"));
    QVERIFY(!etapesTriees().isEmpty());
    mettreAJour();
    QCOMPARE(etapesTriees(), QStringList());
}

// A general-settings table whose upgrade fails is dropped and made anew, then gets its default row.
void tst_SchemaSQLite::parametresGenerauxRecrees()
{
    // Older format: an extra key column, which SQLite cannot drop even without its indexes.
    executer(QStringLiteral("CREATE TABLE ParamsGenerauxAppli ([Indice] INT NOT NULL,[Extra] INT NOT NULL,"
                            "[URLTrackingServer] VARCHAR(255),PRIMARY KEY ([Indice],[Extra]))"));
    executer(QStringLiteral("insert into ParamsGenerauxAppli values (1, 2, 'old')"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Table ParamsGenerauxAppli is created anew")));
    mettreAJour();

    QCOMPARE(colonnes(QStringLiteral("ParamsGenerauxAppli")),
             colonnesDuCatalogue(QStringLiteral("ParamsGenerauxAppli")));
    QCOMPARE(lire(QStringLiteral("select count(*) from ParamsGenerauxAppli")).toInt(), 1);
    QCOMPARE(lire(QStringLiteral("select URLTrackingServer from ParamsGenerauxAppli")).toString(),
             AdresseSuivi);
}

// A table named like a recipient table but in other case is not one of ours.
void tst_SchemaSQLite::tableDestinatairesEnMinusculesIgnoree()
{
    mettreAJour();
    executer(QStringLiteral("CREATE TABLE Destinataires5 ([Indice Auto] INT, [Email] VARCHAR(255))"));
    executer(QStringLiteral("CREATE TABLE destinataires9 ([Indice Auto] INT)"));
    executer(QStringLiteral("insert into Destinataires5 ([Indice Auto]) values (120)"));
    executer(QStringLiteral("insert into destinataires9 ([Indice Auto]) values (999)"));
    QCOMPARE(ObtenirMaxIndiceAutoDestinataires(*m_sgbd, m_sgbd->Connexion()), 120);
}

// Whatever changed the tables between two starts, the next start brings them back in line.
void tst_SchemaSQLite::schemaChangeRealigne_data()
{
    QTest::addColumn<QString>("changement");
    QTest::newRow("index dropped") << QStringLiteral("DROP INDEX [ListeRouge_IndexDate]");
    QTest::newRow("key index dropped") << QStringLiteral("DROP INDEX [Det_Suivis_IndexNonUnique2]");
    QTest::newRow("column added") << QStringLiteral("ALTER TABLE Attachments ADD COLUMN Vieille INT");
    QTest::newRow("column dropped") << QStringLiteral("ALTER TABLE SoftBounces DROP COLUMN NbError");
    QTest::newRow("table dropped") << QStringLiteral("DROP TABLE HardBounces");
}

void tst_SchemaSQLite::schemaChangeRealigne()
{
    QFETCH(QString, changement);
    // Tables with their columns in name order (a column added back comes last) and every index.
    const auto structure = [this] {
        return lignes(QStringLiteral(
            "select m.type, m.name, (select group_concat(name) from (select p.name from "
            "pragma_table_info(m.name) p order by p.name)) from sqlite_master m order by m.name"));
    };
    mettreAJour();
    const QString attendu = structure();
    mettreAJour();
    QCOMPARE(structure(), attendu);
    executer(changement);
    QVERIFY(structure() != attendu);
    mettreAJour();
    QCOMPARE(structure(), attendu);
}

// A database whose tables have not changed since a whole check found them in line is not checked
// again: a change that SQLite does not count (its counter set back, as no statement of the
// program does) stays until the next counted one.
void tst_SchemaSQLite::schemaInchangeNonRelu()
{
    mettreAJour();
    const int version = lire(QStringLiteral("PRAGMA schema_version")).toInt();
    const QString attendu = schema();
    executer(QStringLiteral("DROP INDEX [ListeRouge_IndexDate]"));
    const QString sansIndex = schema();
    executer(QStringLiteral("PRAGMA schema_version = %1").arg(version));
    mettreAJour();
    QCOMPARE(schema(), sansIndex);
    executer(QStringLiteral("CREATE TABLE Autre ([x] INT)"));
    executer(QStringLiteral("DROP TABLE Autre"));
    mettreAJour();
    QCOMPARE(schema(), attendu);
}

// A check that could not make an index is not taken as a whole one: the next start checks again,
// even when nothing SQLite counts changed meanwhile.
void tst_SchemaSQLite::verificationIncompleteRefaite()
{
    executer(QStringLiteral("CREATE TABLE Autre ([x] INT)"));
    executer(QStringLiteral("CREATE INDEX [ListeRouge_IndexNonUnique] ON Autre ([x])"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Index not created: .*ListeRouge")));
    mettreAJour();
    QVERIFY(!LireIndexTable(*m_sgbd, m_sgbd->Connexion(), QStringLiteral("ListeRouge"))
                 .contains(QStringLiteral("ListeRouge_IndexNonUnique")));
    const int version = lire(QStringLiteral("PRAGMA schema_version")).toInt();
    executer(QStringLiteral("DROP TABLE Autre"));
    executer(QStringLiteral("PRAGMA schema_version = %1").arg(version));
    mettreAJour();
    QVERIFY(LireIndexTable(*m_sgbd, m_sgbd->Connexion(), QStringLiteral("ListeRouge"))
                .contains(QStringLiteral("ListeRouge_IndexNonUnique")));
}

// A check that cannot be noted (another connection holds the write lock) costs only the next
// start's shortcut: this start goes on.
void tst_SchemaSQLite::verificationNonNoteeSansEchec()
{
    // The second start numbers the empty remove list's counter: the third one writes nothing.
    mettreAJour();
    mettreAJour();
    // A change since: the next start walks the tables.
    executer(QStringLiteral("CREATE TABLE Autre ([x] INT)"));
    {
        QSqlDatabase verrou = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("verrou"));
        verrou.setDatabaseName(m_sgbd->Connexion().databaseName());
        QVERIFY(verrou.open());
        QVERIFY(QSqlQuery(verrou).exec(QStringLiteral("BEGIN IMMEDIATE")));
        executer(QStringLiteral("PRAGMA busy_timeout = 0"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^The schema check could not be noted")));
        mettreAJour();
        QVERIFY(QSqlQuery(verrou).exec(QStringLiteral("ROLLBACK")));
        verrou.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("verrou"));
    QCOMPARE(lire(QStringLiteral("select count(*) from Compteurs")).toInt(), 1);
}

QTEST_GUILESS_MAIN(tst_SchemaSQLite)
#include "tst_SchemaSQLite.moc"
