// ctest-labels: mariadb
#include "database/CatalogueTables.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/MiseAJourSchema.h"
#include "database/SGBDMySQL.h"
#include "database/StructureBase.h"
#include "support/AvisRelevees.h"
#include "support/BaseMariaDBTemporaire.h"
#include "support/CasSchema.h"
#include "support/TablesTroisOctets.h"

#include "database/AttenteServeur.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <chrono>
#include <memory>

// The start-up upgrade against a real MariaDB server, each run in a database of its own; the cases
// below depend on what MariaDB alters in place (column types and lengths, indexes by name).
class tst_SchemaMySQL : public CasSchema
{
    Q_OBJECT

protected:
    std::unique_ptr<SGBD> connecterBaseVide(const QTemporaryDir& dossier) override;
    QString schema() override;
    void verifierCreationDuGenre() override;

private Q_SLOTS:
    void texteCourtAgrandi();
    void typeDifferentModifie();
    void indexReconstruits();
    void indexEnEchec();
    void parametresGenerauxRecrees();
    void quatreOctetsGardes();
    void tablesTroisOctetsConverties();
    void conversionAnnoncee();
    void tableInconvertibleLaissee();

private:
    QString typeColonne(const QString& table, const QString& colonne);

    BaseMariaDBTemporaire m_mariaDB{QStringLiteral("email_tst_schema")};
};

std::unique_ptr<SGBD> tst_SchemaMySQL::connecterBaseVide(const QTemporaryDir&)
{
    std::unique_ptr<SGBD> sgbd;
    if (m_mariaDB.Recreer())
        sgbd = m_mariaDB.Connecter();
    if (!sgbd)
        qWarning("%s", qPrintable(m_mariaDB.Erreur()));
    return sgbd;
}

QString tst_SchemaMySQL::typeColonne(const QString& table, const QString& colonne)
{
    return lire(QStringLiteral(
                    "select COLUMN_TYPE from information_schema.COLUMNS where TABLE_SCHEMA = DATABASE() "
                    "and TABLE_NAME = '%1' and COLUMN_NAME = '%2'")
                    .arg(table, colonne))
        .toString();
}

QString tst_SchemaMySQL::schema()
{
    return lignes(QStringLiteral(
               "select TABLE_NAME, COLUMN_NAME, ORDINAL_POSITION, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT "
               "from information_schema.COLUMNS where TABLE_SCHEMA = DATABASE() "
               "order by TABLE_NAME, ORDINAL_POSITION")) +
           lignes(QStringLiteral("select TABLE_NAME, INDEX_NAME, NON_UNIQUE, SEQ_IN_INDEX, COLUMN_NAME "
                                 "from information_schema.STATISTICS where TABLE_SCHEMA = DATABASE() "
                                 "order by TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX"));
}

// Each declared index is there, and the columns have the kind's types.
void tst_SchemaMySQL::verifierCreationDuGenre()
{
    for (const TableCatalogue& t : catalogueTables().tables()) {
        int declares = 0;
        for (const QString& liste : {t.description.clePrimaire, t.description.listeUnique,
                                     t.description.indexNonUnique1, t.description.indexNonUnique2})
            declares += liste.isEmpty() ? 0 : 1;
        QVERIFY2(LireIndexTable(*m_sgbd, m_sgbd->Connexion(), t.description.nomTable).size() == declares,
                 qPrintable(t.description.nomTable));
    }
    QCOMPARE(typeColonne(QStringLiteral("Messages"), QStringLiteral("Titre")),
             QStringLiteral("varchar(255)"));
    QCOMPARE(typeColonne(QStringLiteral("Messages"), QStringLiteral("Deleted")),
             QStringLiteral("tinyint(1)"));
    QCOMPARE(typeColonne(QStringLiteral("Ent_Suivis"), QStringLiteral("Taille Message")),
             QStringLiteral("double"));
    QCOMPARE(typeColonne(QStringLiteral("EntSuivisLiens"), QStringLiteral("Lien")), QStringLiteral("text"));
}

// A text column shorter than declared grows, keeping its rows, and names compare without case;
// with extra columns kept, text sizes do not count.
void tst_SchemaMySQL::texteCourtAgrandi()
{
    mettreAJour();
    executer(QStringLiteral("insert into Messages ([Indice Message],[Message]) values (3,'Spring')"));
    executer(QStringLiteral("ALTER TABLE [Messages] MODIFY COLUMN [Message] VARCHAR(20)"));
    executer(QStringLiteral("ALTER TABLE [Messages] CHANGE COLUMN [Reply Email] [Reply EMail] VARCHAR(255)"));

    const TableCatalogue* t = catalogueTables().table(QStringLiteral("Messages"));
    bool modifie = false;
    QVERIFY(SynchroniserStructureTable(*m_sgbd, t->description, t->champs, modifie, m_sgbd->Connexion()));
    QVERIFY(modifie);
    QVERIFY(colonnes(QStringLiteral("Messages")).contains(QStringLiteral("Reply EMail")));
    QCOMPARE(typeColonne(QStringLiteral("Messages"), QStringLiteral("Message")),
             QStringLiteral("varchar(100)"));
    QCOMPARE(lire(QStringLiteral("select Message from Messages where [Indice Message] = 3")).toString(),
             QStringLiteral("Spring"));
    const QString long100(100, QLatin1Char('m'));
    executer(QStringLiteral("update Messages set Message = '%1'").arg(long100));
    QCOMPARE(lire(QStringLiteral("select Message from Messages")).toString(), long100);

    executer(QStringLiteral("ALTER TABLE [Messages] MODIFY COLUMN [Titre] VARCHAR(300)"));
    QVERIFY(SynchroniserStructureTable(*m_sgbd, t->description, t->champs, modifie, m_sgbd->Connexion(),
                                       CodeSGBDCourant, true));
    QVERIFY(!modifie);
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
    QCOMPARE(colonnes(QStringLiteral("ParamsGenerauxAppli")),
             colonnesDuCatalogue(QStringLiteral("ParamsGenerauxAppli")));
    QCOMPARE(LireIndexTable(*m_sgbd, m_sgbd->Connexion(), QStringLiteral("ParamsGenerauxAppli")),
             QStringList{QStringLiteral("PRIMARY")});
    QCOMPARE(lire(QStringLiteral("select count(*) from ParamsGenerauxAppli")).toInt(), 1);
    QCOMPARE(lire(QStringLiteral("select URLTrackingServer from ParamsGenerauxAppli")).toString(),
             AdresseSuivi);
}

namespace {
// Emoji and an ideograph beyond the first plane (CJK extension B), with accents for the older data.
const QString QuatreOctets = QStringLiteral("Zo\u00eb \U0001F600 \U00020BB7 ok");
} // namespace

// A new database: every text column in four-byte UTF-8, the session too; a key keeps two values
// that differ only by a character beyond the first plane, as SQLite does.
void tst_SchemaMySQL::quatreOctetsGardes()
{
    mettreAJour();
    QCOMPARE(lignes(QStringLiteral("select distinct CHARACTER_SET_NAME, COLLATION_NAME from "
                                   "information_schema.COLUMNS where TABLE_SCHEMA = DATABASE() and "
                                   "CHARACTER_SET_NAME is not null")),
             QStringLiteral("utf8mb4|utf8mb4_unicode_520_ci|\n"));
    QCOMPARE(lignes(QStringLiteral("select @@character_set_client, @@character_set_connection, "
                                   "@@character_set_results")),
             QStringLiteral("utf8mb4|utf8mb4|utf8mb4|\n"));
    executer(QStringLiteral("insert into SoftBounces ([Email]) values ('a\U0001F600@b.fr')"));
    executer(QStringLiteral("insert into SoftBounces ([Email]) values ('a\U0001F603@b.fr')"));
    executer(
        QStringLiteral("insert into Messages ([Indice Message],[Titre]) values (4,'%1')").arg(QuatreOctets));
    QCOMPARE(lire(QStringLiteral("select count(*) from SoftBounces")).toInt(), 2);
    QCOMPARE(lire(QStringLiteral("select Titre from Messages where [Indice Message] = 4")).toString(),
             QuatreOctets);
}

// An installation an earlier version made (three-byte UTF-8, compact rows), with a table of its own
// beside the catalogue's: the start brings every table to four-byte UTF-8 in dynamic rows, keeps
// the rows, the columns and the indexes, and then takes characters beyond the first plane. The
// next start has nothing to convert.
void tst_SchemaMySQL::tablesTroisOctetsConverties()
{
    mettreAJour();
    executer(
        QStringLiteral("insert into Messages ([Indice Message],[Titre]) values (3,'D\u00e9j\u00e0 vu')"));
    executer(QStringLiteral("insert into ListeRouge ([Email],[IdDossier]) values ('zo\u00eb@b.fr', 0)"));
    executer(
        QStringLiteral("CREATE TABLE [Destinataires9] ([Indice Auto] INT NOT NULL, [Email] VARCHAR(255), "
                       "[Ville] VARCHAR(255), PRIMARY KEY ([Indice Auto]), KEY ([Email],[Ville]))"));
    const QString troisOctets = RendreTablesTroisOctets(m_sgbd->Connexion());
    QVERIFY2(troisOctets.isEmpty(), qPrintable(troisOctets));
    const auto quatreOctets = [this] {
        return lire(QStringLiteral("select count(*) from information_schema.COLUMNS where TABLE_SCHEMA = "
                                   "DATABASE() and CHARACTER_SET_NAME = 'utf8mb4'"))
            .toInt();
    };
    QCOMPARE(quatreOctets(), 0);
    QCOMPARE(lire(QStringLiteral("select count(*) from information_schema.TABLES where TABLE_SCHEMA = "
                                 "DATABASE() and ROW_FORMAT = 'Compact' and TABLE_NAME in ('ListeRouge', "
                                 "'Destinataires9')"))
                 .toInt(),
             2);
    // A text keeps as many characters: converted, it may take a wider text type.
    const auto schemaSansLargeurTexte = [this] {
        return schema().replace(QStringLiteral("mediumtext"), QStringLiteral("text"));
    };
    const QString avant = schemaSansLargeurTexte();

    mettreAJour();
    QCOMPARE(schemaSansLargeurTexte(), avant);
    QCOMPARE(lire(QStringLiteral("select count(*) from information_schema.COLUMNS where TABLE_SCHEMA = "
                                 "DATABASE() and CHARACTER_SET_NAME <> 'utf8mb4'"))
                 .toInt(),
             0);
    QVERIFY(quatreOctets() > 0);
    // A table without text (Compteurs) keeps its rows as they were.
    QCOMPARE(lignes(QStringLiteral("select ROW_FORMAT from information_schema.TABLES where TABLE_SCHEMA = "
                                   "DATABASE() and TABLE_NAME in ('ListeRouge', 'Destinataires9')")),
             QStringLiteral("Dynamic|\nDynamic|\n"));
    QCOMPARE(lire(QStringLiteral("select DEFAULT_COLLATION_NAME from information_schema.SCHEMATA where "
                                 "SCHEMA_NAME = DATABASE()"))
                 .toString(),
             QStringLiteral("utf8mb4_unicode_520_ci"));
    QCOMPARE(lire(QStringLiteral("select Titre from Messages where [Indice Message] = 3")).toString(),
             QStringLiteral("D\u00e9j\u00e0 vu"));
    QCOMPARE(lire(QStringLiteral("select Email from ListeRouge")).toString(),
             QStringLiteral("zo\u00eb@b.fr"));

    executer(QStringLiteral("update Messages set Titre = '%1'").arg(QuatreOctets));
    executer(QStringLiteral("insert into [Destinataires9] values (1, '%1@x.fr', '%1')").arg(QuatreOctets));
    QCOMPARE(lire(QStringLiteral("select Titre from Messages")).toString(), QuatreOctets);
    QCOMPARE(
        lire(QStringLiteral("select Ville from [Destinataires9] where Email = '%1@x.fr'").arg(QuatreOctets))
            .toString(),
        QuatreOctets);
    QCOMPARE(ConvertirTablesUtf8mb4(*m_sgbd, m_sgbd->Connexion()), 0);
    // Every table's default too, a table without any text column (Compteurs) among them: a column
    // added later is four-byte.
    QCOMPARE(lignes(QStringLiteral("select TABLE_NAME from information_schema.TABLES where TABLE_SCHEMA = "
                                   "DATABASE() and TABLE_COLLATION <> 'utf8mb4_unicode_520_ci'")),
             QString());
    QCOMPARE(
        lire(QStringLiteral("select count(*) from information_schema.COLUMNS where TABLE_SCHEMA = "
                            "DATABASE() and TABLE_NAME = 'Compteurs' and CHARACTER_SET_NAME is not null"))
            .toInt(),
        0);
    executer(QStringLiteral("alter table Compteurs add Libelle varchar(20)"));
    QCOMPARE(
        lire(QStringLiteral("select CHARACTER_SET_NAME from information_schema.COLUMNS where TABLE_SCHEMA = "
                            "DATABASE() and TABLE_NAME = 'Compteurs' and COLUMN_NAME = 'Libelle'"))
            .toString(),
        QStringLiteral("utf8mb4"));
}

// The start's conversion of an earlier version's tables holds the start: the server wait's notice
// says what the program does and which table of how many it converts, table after table, and goes
// once it is done.
void tst_SchemaMySQL::conversionAnnoncee()
{
    mettreAJour();
    const QString troisOctets = RendreTablesTroisOctets(m_sgbd->Connexion());
    QVERIFY2(troisOctets.isEmpty(), qPrintable(troisOctets));
    const QStringList tables =
        lignes(
            QStringLiteral("select TABLE_NAME from information_schema.TABLES where TABLE_SCHEMA = DATABASE() "
                           "and TABLE_TYPE = 'BASE TABLE' order by TABLE_NAME"))
            .split(QStringLiteral("|\n"), Qt::SkipEmptyParts);
    QVERIFY(tables.contains(QStringLiteral("Compteurs")));
    const auto avis = std::make_shared<AvisRelevees>();
    AttenteServeur::Surveiller(avis, std::chrono::milliseconds(0));
    const auto finSurveillance = qScopeGuard([] { AttenteServeur::Arreter(); });
    QStringList attendus;
    bool montres = true;
    const int converties = ConvertirTablesUtf8mb4(*m_sgbd, m_sgbd->Connexion(), [&](int numero, int total) {
        // The row count is the server's estimate.
        attendus << TexteConversionUtf8mb4(numero, total, tables.value(numero - 1), 0)
                        .section(QStringLiteral("(about"), 0, 0);
        montres = montres && total == tables.size() && avis->AttendreTexte(attendus.last());
    });
    QVERIFY(montres);
    QCOMPARE(converties, int(tables.size()));
    // Watched from the first millisecond, the statements before the conversion (the database's
    // default, the list of tables) had the plain wait's notice.
    QStringList textes = avis->Textes();
    while (!textes.isEmpty() && !textes.first().startsWith(QStringLiteral("Converting")))
        textes.removeFirst();
    QCOMPARE(textes.size(), attendus.size());
    for (qsizetype i = 0; i < textes.size(); ++i)
        QVERIFY2(textes.at(i).startsWith(attendus.at(i)), qPrintable(textes.at(i)));
    QVERIFY(textes.first().startsWith(
        QStringLiteral("Converting the database's tables to four-byte UTF-8 (once, for emoji and rare "
                       "ideographs): table 1 of %1, %2 (about ")
            .arg(tables.size())
            .arg(tables.first())));
    QTRY_VERIFY(!avis->Visible());
}

// A table of the user's whose key would be too long in four-byte characters stays as it was, with
// a warning; the start goes on and converts the others.
void tst_SchemaMySQL::tableInconvertibleLaissee()
{
    mettreAJour();
    executer(QStringLiteral("CREATE TABLE [Cles] ([A] VARCHAR(255), [B] VARCHAR(255), [C] VARCHAR(255), [D] "
                            "VARCHAR(255), PRIMARY KEY ([A],[B],[C],[D])) DEFAULT CHARSET=utf8"));
    const QString troisOctets = RendreTablesTroisOctets(m_sgbd->Connexion());
    QVERIFY2(troisOctets.isEmpty(), qPrintable(troisOctets));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^Table Cles stays in three-byte UTF-8: .*too long")));
    mettreAJour();
    QCOMPARE(lignes(QStringLiteral("select distinct TABLE_NAME from information_schema.COLUMNS where "
                                   "TABLE_SCHEMA = DATABASE() and CHARACTER_SET_NAME <> 'utf8mb4'")),
             QStringLiteral("Cles|\n"));
}

QTEST_GUILESS_MAIN(tst_SchemaMySQL)
#include "tst_SchemaMySQL.moc"
