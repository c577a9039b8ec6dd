/*
 * Runs the start-up schema upgrade on an empty database and compares the result with the catalogue
 * and with known rows. Before a case starts, init makes a temporary folder, copies the seed
 * scripts into it and opens the connection; cleanup undoes this afterwards. creationComplete calls
 * the upgrade directly, while the other cases go through mettreAJour, change data or structure by
 * SQL, and usually upgrade again to see what is repaired and what is left alone. They share m_sgbd
 * and m_scripts, so a case depends on init having succeeded.
 */
#include "support/CasSchema.h"

#include "database/CatalogueTables.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/MiseAJourSchema.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/StructureBase.h"
#include "support/LectureSGBD.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Passed to the upgrade as the default tracking address and expected back in ParamsGenerauxAppli.
// The .invalid domain is reserved, so it cannot lead to a real server.
const QString CasSchema::AdresseSuivi = QStringLiteral("https://tracking.example.invalid/t");

// Qt Test calls this before a test function and again before each of its data rows. When a check
// fails here the test function is not run, so the cases use m_sgbd without testing it.
void CasSchema::init()
{
    m_dossier = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dossier->isValid());
    m_scripts = m_dossier->filePath(QStringLiteral("application"));
    QVERIFY(QDir().mkpath(m_scripts));
    // EMAIL_SOURCE_DIR must be a string literal, since it is joined to the rest of the path at
    // compile time.
    const QDir source(QStringLiteral(EMAIL_SOURCE_DIR "/resources/seed"));
    // The scripts are copied so that a case can add or overwrite one without touching the source
    // tree. A pattern that matches nothing passes here and shows later, when creationComplete
    // looks for the seeded folder.
    for (const QString& nom : source.entryList({QStringLiteral("en_*.sql")}, QDir::Files))
        QVERIFY(QFile::copy(source.filePath(nom), m_scripts + QLatin1Char('/') + nom));
    // Comes after the folder exists, because the suite may put its database file in it.
    m_sgbd = connecterBaseVide(*m_dossier);
    QVERIFY2(m_sgbd, "the empty database could not be opened (reason above)");
}

// The connection goes before the folder, as a database file still open could not be removed on
// some systems. Both resets accept a null pointer, so a half-finished init is cleaned up too.
void CasSchema::cleanup()
{
    m_sgbd.reset();
    m_dossier.reset();
}

void CasSchema::executer(const QString& sql)
{
    try {
        m_sgbd->ExecuterRequete(sql);
    } catch (const ErreurBaseDeDonnees& erreur) {
        // QFAIL returns from this helper and not from the case that called it: the case is marked
        // as failed but goes on to its next line.
        QFAIL(qPrintable(erreur.Message() + " : " + sql));
    }
}

// A null result turns into 0 with toInt(), so a case that must tell null from 0 tests isNull()
// instead.
QVariant CasSchema::lire(const QString& sql)
{
    return LirePremiereValeur(*m_sgbd, sql);
}

QStringList CasSchema::colonnes(const QString& table)
{
    return NomsColonnes(*m_sgbd, table);
}

// The names come in catalogue order, which creationComplete compares with the order in the
// database. The table must be in the catalogue, as the pointer found is dereferenced directly.
QStringList CasSchema::colonnesDuCatalogue(const QString& table)
{
    QStringList noms;
    for (const ChampTable& c : catalogueTables().table(table)->champs)
        noms << c.nom;
    return noms;
}

// Can be called several times in one case, with the same options each time. It sets no
// deconnecterTout callback, which is why creationComplete builds its own options. On an error the
// failing SQL is added to the message.
void CasSchema::mettreAJour()
{
    OptionsMiseAJourSchema options;
    options.dossierScripts = m_scripts;
    options.adresseSuiviParDefaut = AdresseSuivi;
    try {
        MettreAJourSchemaBase(*m_sgbd, m_sgbd->Connexion(), options);
    } catch (const ErreurBaseDeDonnees& erreur) {
        QFAIL(qPrintable(erreur.Message() + " : " + erreur.Sql()));
    }
}

QString CasSchema::lignes(const QString& sql)
{
    QString texte;
    RequeteLiberee requete(m_sgbd->OuvrirRequete(sql));
    // The query is already on its first row when opened, so the end is tested before reading. Two
    // rows of two fields give "a|b|\nc|d|\n", and no row gives an empty string.
    for (; !requete->Eof(); requete->Suivant()) {
        for (int i = 0; i < requete->NombreChamps(); ++i)
            texte += requete->Texte(i) + QLatin1Char('|');
        texte += QLatin1Char('\n');
    }
    return texte;
}

void CasSchema::creationComplete()
{
    bool deconnecte = false;
    OptionsMiseAJourSchema options;
    options.dossierScripts = m_scripts;
    options.adresseSuiviParDefaut = AdresseSuivi;
    // Sets a local flag through a reference; the upgrade of an empty database must have called it
    // by the time it returns.
    options.deconnecterTout = [&deconnecte] { deconnecte = true; };
    MettreAJourSchemaBase(*m_sgbd, m_sgbd->Connexion(), options);
    QVERIFY(deconnecte);

    const QStringList tables = ListerTablesUtilisateur(*m_sgbd, m_sgbd->Connexion());
    // The exact count catches an additional table, which the loop below could not see since it
    // looks for the catalogue's tables.
    QCOMPARE(tables.size(), 24);
    for (const TableCatalogue& t : catalogueTables().tables()) {
        QVERIFY2(tables.contains(t.description.nomTable), qPrintable(t.description.nomTable));
        // The lists are compared in order, so a column in the wrong place fails as well as a
        // missing one.
        QCOMPARE(colonnes(t.description.nomTable), colonnesDuCatalogue(t.description.nomTable));
    }

    // The seed script gave one folder; the counters start from it.
    QCOMPARE(lire(QStringLiteral("select count(*) from Dossiers")).toInt(), 1);
    QCOMPARE(lire(QStringLiteral("select Dossier from Dossiers where [Indice Dossier] = 1")).toString(),
             QStringLiteral("Default"));
    QCOMPARE(lire(QStringLiteral("select count(*) from Compteurs")).toInt(), 1);
    // A counter holds the last number given out: one seeded folder leaves 1, and the tables still
    // empty leave 0.
    QCOMPARE(lire(QStringLiteral("select [Indice Dossier] from Compteurs")).toInt(), 1);
    QCOMPARE(lire(QStringLiteral("select [Indice Message] from Compteurs")).toInt(), 0);
    QCOMPARE(lire(QStringLiteral("select [Indice Suivi] from Compteurs")).toInt(), 0);
    QCOMPARE(lire(QStringLiteral("select [Verrou] from Compteurs")).toInt(), 0);

    QCOMPARE(lire(QStringLiteral("select count(*) from ParamsGenerauxAppli")).toInt(), 1);
    QCOMPARE(lire(QStringLiteral("select Indice from ParamsGenerauxAppli")).toInt(), 1);
    // Read through LireBooleen because the stored form of a boolean depends on the kind of
    // database.
    QVERIFY(m_sgbd->LireBooleen(
        lire(QStringLiteral("select DefaultURLTrackingServer from ParamsGenerauxAppli"))));
    QCOMPARE(lire(QStringLiteral("select URLTrackingServer from ParamsGenerauxAppli")).toString(),
             AdresseSuivi);

    // Text compares without case; the auto-increment column numbers rows; booleans default to false.
    executer(QStringLiteral("insert into ListeRouge ([Email],[IdDossier]) values ('A@Example.com', 0)"));
    QCOMPARE(lire(QStringLiteral("select count(*) from ListeRouge where Email = 'a@example.COM'")).toInt(),
             1);
    executer(QStringLiteral("insert into DmdInterProcess ([Dmd]) values (5)"));
    executer(QStringLiteral("insert into DmdInterProcess ([Dmd]) values (6)"));
    // Two distinct positive numbers are enough; their exact values are left to the database.
    QCOMPARE(
        lire(QStringLiteral("select count(distinct IdAuto) from DmdInterProcess where IdAuto > 0")).toInt(),
        2);
    executer(QStringLiteral("insert into Messages ([Indice Message]) values (7)"));
    QVERIFY(!m_sgbd->LireBooleen(
        lire(QStringLiteral("select Deleted from Messages where [Indice Message] = 7"))));
    QCOMPARE(lire(QStringLiteral("select CompteurOpen from Messages where [Indice Message] = 7")).toInt(), 0);

    verifierCreationDuGenre();
}

// The values changed between the two runs make a rewrite visible: a second run that reset them to
// the defaults would otherwise look the same as one that did nothing.
void CasSchema::secondeExecutionSansDDL()
{
    mettreAJour();
    // Messages is empty, so a counter worked out again from the table would not be 41.
    executer(QStringLiteral("update Compteurs set [Indice Message] = 41"));
    executer(QStringLiteral("update ParamsGenerauxAppli set URLTrackingServer = 'kept'"));
    const QString avant = schema();

    mettreAJour();
    QCOMPARE(schema(), avant);
    // Still one folder: the seed script did not run a second time.
    QCOMPARE(lire(QStringLiteral("select count(*) from Dossiers")).toInt(), 1);
    QCOMPARE(lire(QStringLiteral("select [Indice Message] from Compteurs")).toInt(), 41);
    QCOMPARE(lire(QStringLiteral("select URLTrackingServer from ParamsGenerauxAppli")).toString(),
             QStringLiteral("kept"));

    for (const TableCatalogue& t : catalogueTables().tables()) {
        // Starts true so that the check passes when the call itself writes false.
        bool modifie = true;
        QVERIFY(SynchroniserStructureTable(*m_sgbd, t.description, t.champs, modifie, m_sgbd->Connexion()));
        QVERIFY2(!modifie, qPrintable(t.description.nomTable));
    }
}

// Covers both differences in one call: a catalogue column missing from the table and a column the
// catalogue does not know.
void CasSchema::colonneManquanteEtSurplus()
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
    // The row outlives the change, but the value of the dropped column is lost: Titre comes back
    // as null and not as 'Old title'.
    QCOMPARE(lire(QStringLiteral("select Message from Messages where [Indice Message] = 3")).toString(),
             QStringLiteral("Spring"));
    QVERIFY(lire(QStringLiteral("select Titre from Messages where [Indice Message] = 3")).isNull());

    // Kept when the caller keeps extra columns (the per-message tables).
    executer(QStringLiteral("ALTER TABLE [Messages] ADD COLUMN [Perso] VARCHAR(20)"));
    // CodeSGBDCourant is spelled out to reach the last argument, which keeps extra columns.
    // modifie is still true from the previous call, so the check after it shows that it was
    // written.
    QVERIFY(SynchroniserStructureTable(*m_sgbd, t->description, t->champs, modifie, m_sgbd->Connexion(),
                                       CodeSGBDCourant, true));
    QVERIFY(!modifie);
    QVERIFY(colonnes(QStringLiteral("Messages")).contains(QStringLiteral("Perso")));
}

void CasSchema::reparationListeRouge_data()
{
    QTest::addColumn<int>("indiceExistant");
    QTest::addColumn<int>("compteurAttendu");
    QTest::addColumn<int>("indiceAttendu");

    // The case adds a second row numbered 0. With 7 and 0 the counter becomes 7 and the first row
    // keeps 7; with 0 and 0 the rows are numbered and the counter becomes 1.
    QTest::newRow("numbered rows") << 7 << 7 << 7;
    QTest::newRow("unnumbered rows") << 0 << 1 << 1;
}

// A counters row with no remove-list number takes the largest one (1 when none, numbering every row).
void CasSchema::reparationListeRouge()
{
    QFETCH(int, indiceExistant);
    QFETCH(int, compteurAttendu);
    QFETCH(int, indiceAttendu);

    mettreAJour();
    // The 12 shows that the repair touches the remove-list counter alone, since a recount of the
    // empty Messages would lose it.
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
void CasSchema::reparationClicsSansCampagne()
{
    mettreAJour();
    // Replaced by a narrower table without DateHeure, so the upgrade has to add columns as well as
    // fill in the campaign.
    executer(QStringLiteral("DROP TABLE DetSuivisLiens"));
    executer(QStringLiteral("CREATE TABLE DetSuivisLiens ([Indice Suivi Lien] INT,[Indice Suivi] INT,"
                            "[Indice Email] INT,[Email] VARCHAR(255))"));
    // Link 5 belongs to campaign 77. Of the clicks below, the first has a null campaign and the
    // second 0, and both must get 77; the third names link 6, which does not exist.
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

void CasSchema::compteursExistantsConserves()
{
    mettreAJour();
    executer(QStringLiteral("insert into Messages ([Indice Message]) values (90)"));
    // Not left at 0, the value on which the repair seen in reparationListeRouge acts.
    executer(QStringLiteral("update Compteurs set [Indice Liste Rouge] = 3"));
    mettreAJour();
    // Not re-seeded from the tables' maxima.
    QCOMPARE(lire(QStringLiteral("select [Indice Message] from Compteurs")).toInt(), 0);
    QCOMPARE(lire(QStringLiteral("select [Indice Liste Rouge] from Compteurs")).toInt(), 3);

    // A missing row is seeded from them.
    executer(QStringLiteral("delete from Compteurs"));
    // The maxima 15, 4, 33, 8 and 90 all differ, so a counter filled from the wrong table would
    // show.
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

void CasSchema::maxIndiceAutoDestinataires()
{
    // Before the first upgrade there is no table at all, and the answer is 0 and not an error.
    QCOMPARE(ObtenirMaxIndiceAutoDestinataires(*m_sgbd, m_sgbd->Connexion()), 0);
    mettreAJour();
    QCOMPARE(ObtenirMaxIndiceAutoDestinataires(*m_sgbd, m_sgbd->Connexion()), 0);

    executer(QStringLiteral("CREATE TABLE Destinataires5 ([Indice Auto] INT, [Email] VARCHAR(255))"));
    executer(QStringLiteral("CREATE TABLE DestinatairesTest5 ([Indice Auto] INT, [Email] VARCHAR(255))"));
    executer(QStringLiteral("insert into Destinataires5 ([Indice Auto]) values (120)"));
    // The larger number is in the test table, so 340 proves that both families of tables are read.
    executer(QStringLiteral("insert into DestinatairesTest5 ([Indice Auto]) values (340)"));
    // DestinatairesProb has no such column and must not be read.
    QCOMPARE(ObtenirMaxIndiceAutoDestinataires(*m_sgbd, m_sgbd->Connexion()), 340);

    // With the counters row gone, the next upgrade must seed it, this time from the per-message
    // tables.
    executer(QStringLiteral("delete from Compteurs"));
    mettreAJour();
    QCOMPARE(lire(QStringLiteral("select [Indice Destinataire] from Compteurs")).toInt(), 340);
}

void CasSchema::scriptTrouveSansCasse()
{
    // The name is in lower case while the table is Messages; the path found must carry the file's
    // own spelling.
    QFile fichier(m_scripts + QStringLiteral("/en_messages.sql"));
    QVERIFY(fichier.open(QIODevice::WriteOnly));
    fichier.write("insert into Messages ([Indice Message],[Message]) values (1,'Welcome')\n"
                  "bad\n"
                  "insert into Nowhere values (1)\n"
                  "insert into Messages ([Indice Message],[Message]) values (2,'Second')\n");
    // Closing writes the buffered text to disk before the upgrade reads it.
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
