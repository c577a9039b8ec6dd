// ctest-labels: mariadb
#include "database/CatalogueTables.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/MiseAJourSchema.h"
#include "database/Requete.h"
#include "database/SGBDMySQL.h"
#include "database/StructureBase.h"
#include "support/BaseMariaDBTemporaire.h"
#include "support/LectureSGBD.h"

#include <QTest>

#include <memory>

// The start-up upgrade against a real MariaDB server, each run in a database of its own.
class tst_SchemaMySQL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void creationComplete();
    void secondeExecutionSansDDL();
    void colonneManquanteTexteCourtEtSurplus();
    void typeDifferentModifie();
    void indexReconstruits();
    void indexEnEchec();
    void parametresGenerauxRecrees();
    void maxIndiceAutoDestinataires();

private:
    void executer(const QString& sql);
    QVariant lire(const QString& sql);
    QStringList colonnes(const QString& table);
    QString typeColonne(const QString& table, const QString& colonne);
    QString schema();
    void mettreAJour();

    BaseMariaDBTemporaire m_mariaDB{QStringLiteral("email_tst_schema")};
    std::unique_ptr<SGBDMySQL> m_sgbd;
};

namespace {
const char* const kAdresseSuivi = "https://tracking.example.invalid/t";
}

void tst_SchemaMySQL::initTestCase()
{
    QVERIFY2(m_mariaDB.Erreur().isEmpty(), qPrintable(m_mariaDB.Erreur()));
}

void tst_SchemaMySQL::init()
{
    QVERIFY2(m_mariaDB.Recreer(), qPrintable(m_mariaDB.Erreur()));
    m_sgbd = m_mariaDB.Connecter();
    QVERIFY2(m_sgbd, qPrintable(m_mariaDB.Erreur()));
}

void tst_SchemaMySQL::cleanup()
{
    m_sgbd.reset();
}

void tst_SchemaMySQL::executer(const QString& sql)
{
    try {
        m_sgbd->ExecuterRequete(sql);
    } catch (const ErreurBaseDeDonnees& erreur) {
        QFAIL(qPrintable(erreur.Message() + " : " + sql));
    }
}

QVariant tst_SchemaMySQL::lire(const QString& sql)
{
    return LirePremiereValeur(*m_sgbd, sql);
}

QStringList tst_SchemaMySQL::colonnes(const QString& table)
{
    return NomsColonnes(*m_sgbd, table);
}

QString tst_SchemaMySQL::typeColonne(const QString& table, const QString& colonne)
{
    return lire(QStringLiteral(
                    "select COLUMN_TYPE from information_schema.COLUMNS where TABLE_SCHEMA = DATABASE() "
                    "and TABLE_NAME = '%1' and COLUMN_NAME = '%2'")
                    .arg(table, colonne))
        .toString();
}

// Every column and index of the database with its definition, to tell whether anything changed.
QString tst_SchemaMySQL::schema()
{
    QString texte;
    const auto ajouter = [&](const QString& sql) {
        Requete* requete = m_sgbd->OuvrirRequete(sql);
        for (; !requete->Eof(); requete->Suivant()) {
            for (int i = 0; i < requete->NombreChamps(); ++i)
                texte += requete->Texte(i) + '|';
            texte += '\n';
        }
        m_sgbd->LibererRequete(requete);
    };
    ajouter(QStringLiteral(
        "select TABLE_NAME, COLUMN_NAME, ORDINAL_POSITION, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT "
        "from information_schema.COLUMNS where TABLE_SCHEMA = DATABASE() "
        "order by TABLE_NAME, ORDINAL_POSITION"));
    ajouter(QStringLiteral("select TABLE_NAME, INDEX_NAME, NON_UNIQUE, SEQ_IN_INDEX, COLUMN_NAME "
                           "from information_schema.STATISTICS where TABLE_SCHEMA = DATABASE() "
                           "order by TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX"));
    return texte;
}

void tst_SchemaMySQL::mettreAJour()
{
    OptionsMiseAJourSchema options;
    options.dossierScripts = QStringLiteral(EMAIL_SOURCE_DIR "/resources/seed");
    options.adresseSuiviParDefaut = QString::fromLatin1(kAdresseSuivi);
    try {
        MettreAJourSchemaBase(*m_sgbd, m_sgbd->Connexion(), options);
    } catch (const ErreurBaseDeDonnees& erreur) {
        QFAIL(qPrintable(erreur.Message() + " : " + erreur.Sql()));
    }
}

void tst_SchemaMySQL::creationComplete()
{
    mettreAJour();
    const QStringList tables = ListerTablesUtilisateur(*m_sgbd, m_sgbd->Connexion());
    QCOMPARE(tables.size(), 24);
    for (const TableCatalogue& t : catalogueTables().tables()) {
        const QString& nom = t.description.nomTable;
        QVERIFY2(tables.contains(nom), qPrintable(nom));
        QStringList attendues;
        for (const ChampTable& c : t.champs)
            attendues << c.nom;
        QCOMPARE(colonnes(nom), attendues);
        int declares = 0;
        for (const QString& liste : {t.description.clePrimaire, t.description.listeUnique,
                                     t.description.indexNonUnique1, t.description.indexNonUnique2})
            declares += liste.isEmpty() ? 0 : 1;
        QVERIFY2(LireIndexTable(*m_sgbd, m_sgbd->Connexion(), nom).size() == declares, qPrintable(nom));
    }

    QCOMPARE(typeColonne(QStringLiteral("Messages"), QStringLiteral("Titre")),
             QStringLiteral("varchar(255)"));
    QCOMPARE(typeColonne(QStringLiteral("Messages"), QStringLiteral("Deleted")),
             QStringLiteral("tinyint(1)"));
    QCOMPARE(typeColonne(QStringLiteral("Ent_Suivis"), QStringLiteral("Taille Message")),
             QStringLiteral("double"));
    QCOMPARE(typeColonne(QStringLiteral("EntSuivisLiens"), QStringLiteral("Lien")), QStringLiteral("text"));

    QCOMPARE(lire(QStringLiteral("select count(*) from Dossiers")).toInt(), 1);
    QCOMPARE(lire(QStringLiteral("select count(*) from Compteurs")).toInt(), 1);
    QCOMPARE(lire(QStringLiteral("select [Indice Dossier] from Compteurs")).toInt(), 1);
    QCOMPARE(lire(QStringLiteral("select [Indice Suivi] from Compteurs")).toInt(), 0);
    QCOMPARE(lire(QStringLiteral("select count(*) from ParamsGenerauxAppli")).toInt(), 1);
    QCOMPARE(lire(QStringLiteral("select Indice from ParamsGenerauxAppli")).toInt(), 1);
    QCOMPARE(lire(QStringLiteral("select DefaultURLTrackingServer from ParamsGenerauxAppli")).toInt(), 1);
    QCOMPARE(lire(QStringLiteral("select URLTrackingServer from ParamsGenerauxAppli")).toString(),
             QString::fromLatin1(kAdresseSuivi));

    executer(QStringLiteral("insert into Messages ([Indice Message]) values (7)"));
    QCOMPARE(lire(QStringLiteral("select Deleted from Messages where [Indice Message] = 7")).toInt(), 0);
    executer(QStringLiteral("insert into DmdInterProcess ([Dmd]) values (5)"));
    QVERIFY(lire(QStringLiteral("select IdAuto from DmdInterProcess")).toInt() > 0);
}

void tst_SchemaMySQL::secondeExecutionSansDDL()
{
    mettreAJour();
    executer(QStringLiteral("update Compteurs set [Indice Message] = 41"));
    const QString avant = schema();
    mettreAJour();
    QCOMPARE(schema(), avant);
    QCOMPARE(lire(QStringLiteral("select [Indice Message] from Compteurs")).toInt(), 41);
    QCOMPARE(lire(QStringLiteral("select count(*) from Dossiers")).toInt(), 1);

    for (const TableCatalogue& t : catalogueTables().tables()) {
        bool modifie = true;
        QVERIFY(SynchroniserStructureTable(*m_sgbd, t.description, t.champs, modifie, m_sgbd->Connexion()));
        QVERIFY2(!modifie, qPrintable(t.description.nomTable));
    }
}

void tst_SchemaMySQL::colonneManquanteTexteCourtEtSurplus()
{
    mettreAJour();
    executer(QStringLiteral(
        "insert into Messages ([Indice Message],[Message],[Titre]) values (3,'Spring','Old')"));
    executer(QStringLiteral("ALTER TABLE [Messages] DROP COLUMN [Titre]"));
    executer(QStringLiteral("ALTER TABLE [Messages] ADD COLUMN [Ancienne] INT"));
    executer(QStringLiteral("ALTER TABLE [Messages] MODIFY COLUMN [Message] VARCHAR(20)"));
    // Names compare without case.
    executer(QStringLiteral("ALTER TABLE [Messages] CHANGE COLUMN [Reply Email] [Reply EMail] VARCHAR(255)"));

    const TableCatalogue* t = catalogueTables().table(QStringLiteral("Messages"));
    bool modifie = false;
    QVERIFY(SynchroniserStructureTable(*m_sgbd, t->description, t->champs, modifie, m_sgbd->Connexion()));
    QVERIFY(modifie);

    const QStringList apres = colonnes(QStringLiteral("Messages"));
    QVERIFY(apres.contains(QStringLiteral("Titre")));
    QVERIFY(!apres.contains(QStringLiteral("Ancienne")));
    QVERIFY(apres.contains(QStringLiteral("Reply EMail")));
    QCOMPARE(typeColonne(QStringLiteral("Messages"), QStringLiteral("Message")),
             QStringLiteral("varchar(100)"));
    QCOMPARE(lire(QStringLiteral("select Message from Messages where [Indice Message] = 3")).toString(),
             QStringLiteral("Spring"));
    const QString long100(100, QLatin1Char('m'));
    executer(QStringLiteral("update Messages set Message = '%1'").arg(long100));
    QCOMPARE(lire(QStringLiteral("select Message from Messages")).toString(), long100);

    // With extra columns kept, neither surplus nor text sizes count.
    executer(QStringLiteral("ALTER TABLE [Messages] ADD COLUMN [Perso] VARCHAR(20)"));
    executer(QStringLiteral("ALTER TABLE [Messages] MODIFY COLUMN [Titre] VARCHAR(300)"));
    QVERIFY(SynchroniserStructureTable(*m_sgbd, t->description, t->champs, modifie, m_sgbd->Connexion(),
                                       CodeSGBDCourant, true));
    QVERIFY(!modifie);
    QVERIFY(colonnes(QStringLiteral("Messages")).contains(QStringLiteral("Perso")));
    QCOMPARE(typeColonne(QStringLiteral("Messages"), QStringLiteral("Titre")),
             QStringLiteral("varchar(300)"));
}

void tst_SchemaMySQL::typeDifferentModifie()
{
    mettreAJour();
    executer(QStringLiteral("ALTER TABLE [Messages] MODIFY COLUMN [CompteurOpen] VARCHAR(10)"));
    executer(QStringLiteral("insert into Messages ([Indice Message],[CompteurOpen]) values (1,'5')"));
    const TableCatalogue* t = catalogueTables().table(QStringLiteral("Messages"));
    bool modifie = false;
    QVERIFY(SynchroniserStructureTable(*m_sgbd, t->description, t->champs, modifie, m_sgbd->Connexion()));
    QVERIFY(modifie);
    QCOMPARE(typeColonne(QStringLiteral("Messages"), QStringLiteral("CompteurOpen")),
             QStringLiteral("int(11)"));
    QCOMPARE(lire(QStringLiteral("select CompteurOpen from Messages")).toInt(), 5);
}

// Indexes are rebuilt when their number differs from the declared lists, and only then.
void tst_SchemaMySQL::indexReconstruits()
{
    mettreAJour();
    executer(QStringLiteral("insert into ListeRouge ([Email],[IdDossier]) values ('a@b.fr', 0)"));
    executer(QStringLiteral("ALTER TABLE ListeRouge DROP INDEX [Email]"));
    QCOMPARE(LireIndexTable(*m_sgbd, m_sgbd->Connexion(), QStringLiteral("ListeRouge")),
             QStringList{QStringLiteral("PRIMARY")});

    const TableCatalogue* t = catalogueTables().table(QStringLiteral("ListeRouge"));
    bool modifie = false;
    QVERIFY(SynchroniserStructureTable(*m_sgbd, t->description, t->champs, modifie, m_sgbd->Connexion()));
    QVERIFY(modifie);
    QCOMPARE(LireIndexTable(*m_sgbd, m_sgbd->Connexion(), QStringLiteral("ListeRouge")),
             QStringList({QStringLiteral("Email"), QStringLiteral("PRIMARY")}));
    QCOMPARE(lire(QStringLiteral("select count(*) from ListeRouge")).toInt(), 1);

    // Same number, other columns: left alone.
    executer(QStringLiteral("ALTER TABLE ListeRouge DROP INDEX [Email]"));
    executer(QStringLiteral("ALTER TABLE ListeRouge ADD INDEX [Autre] ([Date])"));
    QVERIFY(SynchroniserStructureTable(*m_sgbd, t->description, t->champs, modifie, m_sgbd->Connexion()));
    QVERIFY(!modifie);
    QCOMPARE(LireIndexTable(*m_sgbd, m_sgbd->Connexion(), QStringLiteral("ListeRouge")),
             QStringList({QStringLiteral("Autre"), QStringLiteral("PRIMARY")}));
}

void tst_SchemaMySQL::indexEnEchec()
{
    // The first plain index names a column the table lacks.
    const DescTableSQL description(QStringLiteral("Essai"), QStringLiteral("Cle"), {},
                                   QStringLiteral("Absente"), QStringLiteral("Nom"));
    const QList<ChampTable> champs{ChampTable(QStringLiteral("Cle"), ChampTable::Entier, 0, 0, 1),
                                   ChampTable(QStringLiteral("Nom"), ChampTable::Texte, 30)};
    bool modifie = false;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Index not created: .*Absente")));
    QVERIFY(!SynchroniserStructureTable(*m_sgbd, description, champs, modifie, m_sgbd->Connexion()));
    QVERIFY(modifie);
    QCOMPARE(LireIndexTable(*m_sgbd, m_sgbd->Connexion(), QStringLiteral("Essai")),
             QStringList({QStringLiteral("Nom"), QStringLiteral("PRIMARY")}));
}

// General settings whose key cannot be made (duplicate rows of an older format) are dropped, made
// anew and given their default row.
void tst_SchemaMySQL::parametresGenerauxRecrees()
{
    executer(QStringLiteral("CREATE TABLE ParamsGenerauxAppli ([Indice] INT NOT NULL,[URLTrackingServer] "
                            "VARCHAR(255)) DEFAULT CHARSET=utf8"));
    executer(QStringLiteral("insert into ParamsGenerauxAppli values (1, 'old')"));
    executer(QStringLiteral("insert into ParamsGenerauxAppli values (1, 'older')"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^Index not created: ALTER TABLE ParamsGenerauxAppli")));
    mettreAJour();
    QStringList attendues;
    for (const ChampTable& c : catalogueTables().table(QStringLiteral("ParamsGenerauxAppli"))->champs)
        attendues << c.nom;
    QCOMPARE(colonnes(QStringLiteral("ParamsGenerauxAppli")), attendues);
    QCOMPARE(LireIndexTable(*m_sgbd, m_sgbd->Connexion(), QStringLiteral("ParamsGenerauxAppli")),
             QStringList{QStringLiteral("PRIMARY")});
    QCOMPARE(lire(QStringLiteral("select count(*) from ParamsGenerauxAppli")).toInt(), 1);
    QCOMPARE(lire(QStringLiteral("select URLTrackingServer from ParamsGenerauxAppli")).toString(),
             QString::fromLatin1(kAdresseSuivi));
}

void tst_SchemaMySQL::maxIndiceAutoDestinataires()
{
    QCOMPARE(ObtenirMaxIndiceAutoDestinataires(*m_sgbd, m_sgbd->Connexion()), 0);
    executer(QStringLiteral("CREATE TABLE Destinataires5 ([Indice Auto] INT)"));
    executer(QStringLiteral("CREATE TABLE DestinatairesTest5 ([Indice Auto] INT)"));
    executer(QStringLiteral("insert into Destinataires5 values (120)"));
    executer(QStringLiteral("insert into DestinatairesTest5 values (340)"));
    mettreAJour();
    QCOMPARE(ObtenirMaxIndiceAutoDestinataires(*m_sgbd, m_sgbd->Connexion()), 340);
    QCOMPARE(lire(QStringLiteral("select [Indice Destinataire] from Compteurs")).toInt(), 340);
}

QTEST_GUILESS_MAIN(tst_SchemaMySQL)
#include "tst_SchemaMySQL.moc"
