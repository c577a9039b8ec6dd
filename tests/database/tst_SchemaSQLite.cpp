#include "database/CatalogueTables.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/MiseAJourSchema.h"
#include "database/Requete.h"
#include "database/SGBDSQLite.h"
#include "database/StructureBase.h"
#include "support/LectureSGBD.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The start-up upgrade on real SQLite files.
class tst_SchemaSQLite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void creationComplete();
    void secondeExecutionSansDDL();
    void colonneManquanteEtSurplus();
    void texteTropCourtConserve();
    void colonneDansUnIndex();
    void nomsDeColonneDangereux();
    void indexEnEchec();
    void indexEnEchecSurNomDejaPris();
    void indexSimpleRealigne_data();
    void indexSimpleRealigne();
    void listeRougePagineeParIndex();
    void parametresGenerauxRecrees();
    void reparationListeRouge_data();
    void reparationListeRouge();
    void reparationClicsSansCampagne();
    void compteursExistantsConserves();
    void maxIndiceAutoDestinataires();
    void scriptTrouveSansCasse();

private:
    // Runs a statement in the program's flavour; fails the test on error.
    void executer(const QString& sql);
    QVariant lire(const QString& sql);
    QStringList colonnes(const QString& table);
    QString schema();
    // "name:col,col" for each plain (CREATE INDEX) index of the table, sorted.
    QStringList indexSimples(const QString& table);
    void mettreAJour();

    std::unique_ptr<QTemporaryDir> m_dossier;
    std::unique_ptr<SGBDSQLite> m_sgbd;
    QString m_scripts;
};

namespace {
const char* const kAdresseSuivi = "https://tracking.example.invalid/t";
}

void tst_SchemaSQLite::init()
{
    m_dossier = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dossier->isValid());
    // The shipped seed scripts, in a program folder of the test's own.
    m_scripts = m_dossier->filePath(QStringLiteral("application"));
    QVERIFY(QDir().mkpath(m_scripts));
    const QDir source(QStringLiteral(EMAIL_SOURCE_DIR "/resources/seed"));
    for (const QString& nom : source.entryList({QStringLiteral("en_*.sql")}, QDir::Files))
        QVERIFY(QFile::copy(source.filePath(nom), m_scripts + QLatin1Char('/') + nom));

    m_sgbd = std::make_unique<SGBDSQLite>();
    QVERIFY(m_sgbd->Connecter({}, m_dossier->filePath(QStringLiteral("data/email.db")), {}, {}));
}

void tst_SchemaSQLite::cleanup()
{
    m_sgbd.reset();
    m_dossier.reset();
}

void tst_SchemaSQLite::executer(const QString& sql)
{
    try {
        m_sgbd->ExecuterRequete(sql);
    } catch (const ErreurBaseDeDonnees& erreur) {
        QFAIL(qPrintable(erreur.Message() + " : " + sql));
    }
}

QVariant tst_SchemaSQLite::lire(const QString& sql)
{
    return LirePremiereValeur(*m_sgbd, sql);
}

QStringList tst_SchemaSQLite::colonnes(const QString& table)
{
    return NomsColonnes(*m_sgbd, table);
}

// Every object of the file with its DDL, to tell whether anything changed.
QString tst_SchemaSQLite::schema()
{
    QString texte;
    Requete* requete =
        m_sgbd->OuvrirRequete(QStringLiteral("select type, name, sql from sqlite_master order by name"));
    for (; !requete->Eof(); requete->Suivant())
        texte += requete->Texte(0) + '|' + requete->Texte(1) + '|' + requete->Texte(2) + '\n';
    m_sgbd->LibererRequete(requete);
    return texte;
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

void tst_SchemaSQLite::mettreAJour()
{
    OptionsMiseAJourSchema options;
    options.dossierScripts = m_scripts;
    options.adresseSuiviParDefaut = QString::fromLatin1(kAdresseSuivi);
    try {
        MettreAJourSchemaBase(*m_sgbd, m_sgbd->Connexion(), options);
    } catch (const ErreurBaseDeDonnees& erreur) {
        QFAIL(qPrintable(erreur.Message() + " : " + erreur.Sql()));
    }
}

void tst_SchemaSQLite::creationComplete()
{
    bool deconnecte = false;
    OptionsMiseAJourSchema options;
    options.dossierScripts = m_scripts;
    options.adresseSuiviParDefaut = QString::fromLatin1(kAdresseSuivi);
    options.deconnecterTout = [&deconnecte] { deconnecte = true; };
    MettreAJourSchemaBase(*m_sgbd, m_sgbd->Connexion(), options);
    QVERIFY(deconnecte);

    const QStringList tables = ListerTablesUtilisateur(*m_sgbd, m_sgbd->Connexion());
    QCOMPARE(tables.size(), 24);
    for (const TableCatalogue& t : catalogueTables().tables()) {
        QVERIFY2(tables.contains(t.description.nomTable), qPrintable(t.description.nomTable));
        QStringList attendues;
        for (const ChampTable& c : t.champs)
            attendues << c.nom;
        QCOMPARE(colonnes(t.description.nomTable), attendues);
    }

    // The seed script gave one folder; the counters start from it.
    QCOMPARE(lire(QStringLiteral("select count(*) from Dossiers")).toInt(), 1);
    QCOMPARE(lire(QStringLiteral("select Dossier from Dossiers where [Indice Dossier] = 1")).toString(),
             QStringLiteral("Default"));
    QCOMPARE(lire(QStringLiteral("select count(*) from Compteurs")).toInt(), 1);
    QCOMPARE(lire(QStringLiteral("select [Indice Auto] from Compteurs")).toInt(), 0);
    QCOMPARE(lire(QStringLiteral("select [Indice Dossier] from Compteurs")).toInt(), 1);
    QCOMPARE(lire(QStringLiteral("select [Indice Message] from Compteurs")).toInt(), 0);
    QCOMPARE(lire(QStringLiteral("select [Verrou] from Compteurs")).toInt(), 0);

    QCOMPARE(lire(QStringLiteral("select count(*) from ParamsGenerauxAppli")).toInt(), 1);
    QCOMPARE(lire(QStringLiteral("select Indice from ParamsGenerauxAppli")).toInt(), 1);
    QVERIFY(m_sgbd->LireBooleen(
        lire(QStringLiteral("select DefaultURLTrackingServer from ParamsGenerauxAppli"))));
    QCOMPARE(lire(QStringLiteral("select URLTrackingServer from ParamsGenerauxAppli")).toString(),
             QString::fromLatin1(kAdresseSuivi));

    // Plain indexes exist, named per table since SQLite index names are global.
    QCOMPARE(LireIndexTable(*m_sgbd, m_sgbd->Connexion(), QStringLiteral("ListeRouge")),
             QStringList({QStringLiteral("ListeRouge_IndexDate"), QStringLiteral("ListeRouge_IndexNonUnique"),
                          QStringLiteral("sqlite_autoindex_ListeRouge_1")}));
    QVERIFY(LireIndexTable(*m_sgbd, m_sgbd->Connexion(), QStringLiteral("Det_Suivis"))
                .contains(QStringLiteral("Det_Suivis_IndexNonUnique2")));
    QVERIFY(LireIndexTable(*m_sgbd, m_sgbd->Connexion(), QStringLiteral("HardBounces"))
                .contains(QStringLiteral("HardBounces_IndexNonUnique")));

    // Text compares without case; the auto-increment column numbers rows; booleans default to false.
    executer(QStringLiteral("insert into ListeRouge ([Email],[IdDossier]) values ('A@Example.com', 0)"));
    QCOMPARE(lire(QStringLiteral("select count(*) from ListeRouge where Email = 'a@example.COM'")).toInt(),
             1);
    executer(QStringLiteral("insert into DmdInterProcess ([Dmd]) values (5)"));
    executer(QStringLiteral("insert into DmdInterProcess ([Dmd]) values (6)"));
    QCOMPARE(
        lire(QStringLiteral("select count(distinct IdAuto) from DmdInterProcess where IdAuto > 0")).toInt(),
        2);
    executer(QStringLiteral("insert into Messages ([Indice Message]) values (7)"));
    QVERIFY(!m_sgbd->LireBooleen(
        lire(QStringLiteral("select Deleted from Messages where [Indice Message] = 7"))));
    QCOMPARE(lire(QStringLiteral("select CompteurOpen from Messages where [Indice Message] = 7")).toInt(), 0);
}

void tst_SchemaSQLite::secondeExecutionSansDDL()
{
    mettreAJour();
    executer(QStringLiteral("update Compteurs set [Indice Message] = 41"));
    executer(QStringLiteral("update ParamsGenerauxAppli set URLTrackingServer = 'kept'"));
    const QString avant = schema();

    mettreAJour();
    QCOMPARE(schema(), avant);
    QCOMPARE(lire(QStringLiteral("select count(*) from Dossiers")).toInt(), 1);
    QCOMPARE(lire(QStringLiteral("select [Indice Message] from Compteurs")).toInt(), 41);
    QCOMPARE(lire(QStringLiteral("select URLTrackingServer from ParamsGenerauxAppli")).toString(),
             QStringLiteral("kept"));

    for (const TableCatalogue& t : catalogueTables().tables()) {
        bool modifie = true;
        QVERIFY(SynchroniserStructureTable(*m_sgbd, t.description, t.champs, modifie, m_sgbd->Connexion()));
        QVERIFY2(!modifie, qPrintable(t.description.nomTable));
    }
}

void tst_SchemaSQLite::colonneManquanteEtSurplus()
{
    mettreAJour();
    executer(QStringLiteral(
        "insert into Messages ([Indice Message],[Message],[Titre]) values (3,'Spring','Old title')"));
    executer(QStringLiteral("ALTER TABLE [Messages] DROP COLUMN [Titre]"));
    executer(QStringLiteral("ALTER TABLE [Messages] ADD COLUMN [Ancienne] INT"));
    QVERIFY(!colonnes(QStringLiteral("Messages")).contains(QStringLiteral("Titre")));

    const TableCatalogue* t = catalogueTables().table(QStringLiteral("Messages"));
    bool modifie = false;
    QVERIFY(SynchroniserStructureTable(*m_sgbd, t->description, t->champs, modifie, m_sgbd->Connexion()));
    QVERIFY(modifie);

    const QStringList apres = colonnes(QStringLiteral("Messages"));
    QVERIFY(apres.contains(QStringLiteral("Titre")));
    QVERIFY(!apres.contains(QStringLiteral("Ancienne")));
    QCOMPARE(lire(QStringLiteral("select Message from Messages where [Indice Message] = 3")).toString(),
             QStringLiteral("Spring"));
    QVERIFY(lire(QStringLiteral("select Titre from Messages where [Indice Message] = 3")).isNull());

    // Kept when the caller keeps extra columns (the per-message tables).
    executer(QStringLiteral("ALTER TABLE [Messages] ADD COLUMN [Perso] VARCHAR(20)"));
    QVERIFY(SynchroniserStructureTable(*m_sgbd, t->description, t->champs, modifie, m_sgbd->Connexion(),
                                       CodeSGBDCourant, true));
    QVERIFY(!modifie);
    QVERIFY(colonnes(QStringLiteral("Messages")).contains(QStringLiteral("Perso")));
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

    QStringList attendues;
    for (const ChampTable& c : catalogueTables().table(QStringLiteral("ParamsGenerauxAppli"))->champs)
        attendues << c.nom;
    QCOMPARE(colonnes(QStringLiteral("ParamsGenerauxAppli")), attendues);
    QCOMPARE(lire(QStringLiteral("select count(*) from ParamsGenerauxAppli")).toInt(), 1);
    QCOMPARE(lire(QStringLiteral("select URLTrackingServer from ParamsGenerauxAppli")).toString(),
             QString::fromLatin1(kAdresseSuivi));
}

void tst_SchemaSQLite::reparationListeRouge_data()
{
    QTest::addColumn<int>("indiceExistant");
    QTest::addColumn<int>("compteurAttendu");
    QTest::addColumn<int>("indiceAttendu");

    QTest::newRow("numbered rows") << 7 << 7 << 7;
    QTest::newRow("unnumbered rows") << 0 << 1 << 1;
}

// A counters row with no remove-list number takes the largest one (1 when none, numbering every row).
void tst_SchemaSQLite::reparationListeRouge()
{
    QFETCH(int, indiceExistant);
    QFETCH(int, compteurAttendu);
    QFETCH(int, indiceAttendu);

    mettreAJour();
    executer(QStringLiteral("update Compteurs set [Indice Liste Rouge] = 0, [Indice Message] = 12"));
    executer(QStringLiteral("insert into ListeRouge ([Email],[IdDossier],[Indice]) values ('x@y.fr',0,%1)")
                 .arg(indiceExistant));
    executer(QStringLiteral("insert into ListeRouge ([Email],[IdDossier],[Indice]) values ('z@y.fr',0,0)"));
    mettreAJour();
    QCOMPARE(lire(QStringLiteral("select [Indice Liste Rouge] from Compteurs")).toInt(), compteurAttendu);
    QCOMPARE(lire(QStringLiteral("select [Indice Message] from Compteurs")).toInt(), 12);
    QCOMPARE(lire(QStringLiteral("select Indice from ListeRouge where Email = 'x@y.fr'")).toInt(),
             indiceAttendu);
}

// Clicks of an older format without their campaign number get it from their link.
void tst_SchemaSQLite::reparationClicsSansCampagne()
{
    mettreAJour();
    executer(QStringLiteral("DROP TABLE DetSuivisLiens"));
    executer(QStringLiteral("CREATE TABLE DetSuivisLiens ([Indice Suivi Lien] INT,[Indice Suivi] INT,"
                            "[Indice Email] INT,[Email] VARCHAR(255))"));
    executer(
        QStringLiteral("insert into EntSuivisLiens ([Indice Suivi Lien],[Indice Suivi]) values (5, 77)"));
    executer(QStringLiteral("insert into DetSuivisLiens ([Indice Suivi Lien],[Indice Email]) values (5, 1)"));
    executer(QStringLiteral("insert into DetSuivisLiens ([Indice Suivi Lien],[Indice Suivi],[Indice Email]) "
                            "values (5, 0, 2)"));
    executer(QStringLiteral("insert into DetSuivisLiens ([Indice Suivi Lien],[Indice Email]) values (6, 3)"));
    mettreAJour();
    QVERIFY(colonnes(QStringLiteral("DetSuivisLiens")).contains(QStringLiteral("DateHeure")));
    QCOMPARE(lire(QStringLiteral("select count(*) from DetSuivisLiens where [Indice Suivi] = 77")).toInt(),
             2);
    // A click whose link is unknown keeps no number.
    QVERIFY(
        lire(QStringLiteral("select [Indice Suivi] from DetSuivisLiens where [Indice Email] = 3")).isNull());
}

void tst_SchemaSQLite::compteursExistantsConserves()
{
    mettreAJour();
    executer(QStringLiteral("insert into Messages ([Indice Message]) values (90)"));
    executer(QStringLiteral("update Compteurs set [Indice Liste Rouge] = 3"));
    mettreAJour();
    // Not re-seeded from the tables' maxima.
    QCOMPARE(lire(QStringLiteral("select [Indice Message] from Compteurs")).toInt(), 0);
    QCOMPARE(lire(QStringLiteral("select [Indice Liste Rouge] from Compteurs")).toInt(), 3);

    // A missing row is seeded from them.
    executer(QStringLiteral("delete from Compteurs"));
    executer(QStringLiteral("insert into Ent_Suivis ([Indice Suivi],[Poste]) values (15,'user')"));
    executer(QStringLiteral("insert into Parametres ([IndicePoste],[Poste]) values (4,'pc-user')"));
    executer(QStringLiteral("insert into EntLiensMessages ([IdMessage],[IdLien]) values (90, 33)"));
    executer(QStringLiteral("insert into ObjetsMessages ([Indice Message],[No Objet]) values (90, 8)"));
    mettreAJour();
    QCOMPARE(lire(QStringLiteral("select count(*) from Compteurs")).toInt(), 1);
    QCOMPARE(lire(QStringLiteral("select [Indice Message] from Compteurs")).toInt(), 90);
    QCOMPARE(lire(QStringLiteral("select [Indice Suivi] from Compteurs")).toInt(), 15);
    QCOMPARE(lire(QStringLiteral("select [IndicePoste] from Compteurs")).toInt(), 4);
    QCOMPARE(lire(QStringLiteral("select [Indice Suivi Lien] from Compteurs")).toInt(), 33);
    QCOMPARE(lire(QStringLiteral("select [Indice Objet] from Compteurs")).toInt(), 8);
}

void tst_SchemaSQLite::maxIndiceAutoDestinataires()
{
    QCOMPARE(ObtenirMaxIndiceAutoDestinataires(*m_sgbd, m_sgbd->Connexion()), 0);
    mettreAJour();
    QCOMPARE(ObtenirMaxIndiceAutoDestinataires(*m_sgbd, m_sgbd->Connexion()), 0);

    executer(QStringLiteral("CREATE TABLE Destinataires5 ([Indice Auto] INT, [Email] VARCHAR(255))"));
    executer(QStringLiteral("CREATE TABLE DestinatairesTest5 ([Indice Auto] INT, [Email] VARCHAR(255))"));
    executer(QStringLiteral("CREATE TABLE destinataires9 ([Indice Auto] INT)"));
    executer(QStringLiteral("insert into Destinataires5 ([Indice Auto]) values (120)"));
    executer(QStringLiteral("insert into DestinatairesTest5 ([Indice Auto]) values (340)"));
    executer(QStringLiteral("insert into destinataires9 ([Indice Auto]) values (999)"));
    // DestinatairesProb has no such column and must not be read; the lower-case table is not ours.
    QCOMPARE(ObtenirMaxIndiceAutoDestinataires(*m_sgbd, m_sgbd->Connexion()), 340);

    executer(QStringLiteral("delete from Compteurs"));
    mettreAJour();
    QCOMPARE(lire(QStringLiteral("select [Indice Destinataire] from Compteurs")).toInt(), 340);
}

void tst_SchemaSQLite::scriptTrouveSansCasse()
{
    QFile fichier(m_scripts + QStringLiteral("/en_messages.sql"));
    QVERIFY(fichier.open(QIODevice::WriteOnly));
    fichier.write("insert into Messages ([Indice Message],[Message]) values (1,'Welcome')\n"
                  "bad\n"
                  "insert into Nowhere values (1)\n"
                  "insert into Messages ([Indice Message],[Message]) values (2,'Second')\n");
    fichier.close();
    QCOMPARE(CheminScriptInitialisation(m_scripts, QStringLiteral("Messages")), fichier.fileName());
    QCOMPARE(CheminScriptInitialisation(m_scripts, QStringLiteral("Dossiers")),
             m_scripts + QStringLiteral("/en_Dossiers.sql"));
    QVERIFY(CheminScriptInitialisation(m_scripts, QStringLiteral("Compteurs")).isEmpty());

    mettreAJour();
    // The failing line is skipped; the others ran and the counters start after them.
    QCOMPARE(lire(QStringLiteral("select count(*) from Messages")).toInt(), 2);
    QCOMPARE(lire(QStringLiteral("select [Indice Message] from Compteurs")).toInt(), 2);
}

QTEST_GUILESS_MAIN(tst_SchemaSQLite)
#include "tst_SchemaSQLite.moc"
