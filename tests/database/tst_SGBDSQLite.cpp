/*
 * Runs the SQLite database class against a real database file in a temporary folder. Before a test
 * runs, a new file is opened through Connecter and given a Messages table of five rows; the tests
 * then go through the SGBDSQLite object, through a clone of it, or through a bare QSqlDatabase,
 * and compare what comes back. Many expected numbers follow from those five rows, so a change to
 * the set-up changes them. Queries come back as RequeteLiberee owners, and while one is part way
 * through a table it can block a drop of that table. Tests that involve other threads use the
 * object's lock or give the thread a connection of its own.
 */
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBDSQLite.h"

#include "support/CasExecuterEnUnAller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <QTest>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

QVariant Pragma(QSqlDatabase connexion, const QString& nom)
{
    QSqlQuery requete(connexion);
    if (!requete.exec(QStringLiteral("PRAGMA ") + nom) || !requete.next())
        return {};
    return requete.value(0);
}

} // namespace

// Qt Test calls init and cleanup around every test function, and around every row of a function
// that has a _data partner, so no test sees what another one wrote. A new slot needs no
// registration beyond its declaration here.
class tst_SGBDSQLite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void connecterOuvreEnWal();
    void validerSansFlush();
    void connecterEchoue();
    void fichiersPrives_data();
    void fichiersPrives();
    void cheminParDefaut();
    void compagnonsLectureSeuleChanges();
    void executerEtCompterLesLignes();
    void ouvrirRequete();
    void ouvrirTable();
    void requeteVide();
    void proprietaireDeLaRequete();
    void champInconnu();
    void erreurDeRequete();
    void moitieDePaireDansUnLitteral();
    void nomInconnuEstUneErreur();
    void rafraichirEtRemplacer();
    void rafraichirFermeeNePrendPasLeVerrou();
    void verrouReentrantEtPartage();
    void compterEnregistrements_data();
    void compterEnregistrements();
    void compterLignesRequete_data();
    void compterLignesRequete();
    void lireEntierFormat();
    void verifierExistenceTable();
    void supprimerIndex();
    void executerEnUnAller_data();
    void executerEnUnAller();
    void script();
    void dateHeureRelue();
    void clonerDansUnAutreFil();
    void connexionsSemblables();
    void connexionNonPossedeeGardee();

private:
    std::unique_ptr<QTemporaryDir> m_dossier;
    // Declared after the folder so that it is destroyed first: the connection must be closed
    // before the folder that holds its file is removed.
    std::unique_ptr<SGBDSQLite> m_sgbd;
};

// Builds the state the tests count on. A check that fails here keeps the test function itself from
// running.
void tst_SGBDSQLite::init()
{
    m_dossier = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dossier->isValid());
    m_sgbd = std::make_unique<SGBDSQLite>();
    // The temporary folder is new and has no "data" folder in it, so this also requires Connecter
    // to make the missing folder.
    QVERIFY(m_sgbd->Connecter(QString(), m_dossier->filePath(QStringLiteral("data/email.db")), QString(),
                              QString()));
    // NOCASE on the title lets comparisons ignore case, which the "text without case" row relies
    // on. The space in the key's name makes the tests cover bracketed names.
    m_sgbd->ExecuterRequete(QStringLiteral("create table [Messages] ([Indice Message] integer primary key, "
                                           "[Titre] text COLLATE NOCASE, [Actif] integer)"));
    // Odd numbers are active: rows 1, 3 and 5 hold true, stored as -1, and rows 2 and 4 hold
    // false, stored as 0. The titles carry an apostrophe, so FormaterTexteSQL has to double it; it
    // also adds the outer quotes, which is why the format has a bare %s. Each insert must report
    // one row.
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(m_sgbd->ExecuterRequeteFormat("insert into [Messages] ([Indice Message], [Titre], [Actif]) "
                                               "values (%d, %s, %s)",
                                               i,
                                               m_sgbd->FormaterTexteSQL(QStringLiteral("Titre l'%1").arg(i)),
                                               m_sgbd->FormaterBooleenSQL(i % 2 == 1)),
                 1);
}

// The order matters: resetting the database object first closes its files while the folder still
// exists.
void tst_SGBDSQLite::cleanup()
{
    m_sgbd.reset();
    m_dossier.reset();
}

// Checks what Connecter leaves behind: an open connection that the object owns, the write-ahead
// journal, a wait of at least 5000 ms on a busy file, and the database file on disk.
void tst_SGBDSQLite::connecterOuvreEnWal()
{
    const QSqlDatabase connexion = m_sgbd->Connexion();
    QVERIFY(connexion.isOpen());
    QCOMPARE(connexion.driverName(), QStringLiteral("QSQLITE"));
    QVERIFY(m_sgbd->PossedeConnexion());
    QCOMPARE(Pragma(connexion, QStringLiteral("journal_mode")).toString(), QStringLiteral("wal"));
    QVERIFY(Pragma(connexion, QStringLiteral("busy_timeout")).toInt() >= 5000);
    QVERIFY(QFile::exists(m_dossier->filePath(QStringLiteral("data/email.db"))));
}

// The sending client's connection commits without a flush each, also once it was opened again.
void tst_SGBDSQLite::validerSansFlush()
{
    // SQLite keeps the synchronous setting per connection and not in the file, so it is lost on a
    // close and has to be set again on the next open.
    m_sgbd->ValiderSansFlush();
    QCOMPARE(Pragma(m_sgbd->Connexion(), QStringLiteral("synchronous")).toInt(), 1); // NORMAL
    // A QSqlDatabase copy refers to the same underlying connection, so closing this one closes the
    // object's own.
    QSqlDatabase connexion = m_sgbd->Connexion();
    connexion.close();
    QCOMPARE(m_sgbd->ExecuterRequete(QStringLiteral("create table t (a integer)")), 0);
    QCOMPARE(Pragma(m_sgbd->Connexion(), QStringLiteral("synchronous")).toInt(), 1);
    QCOMPARE(Pragma(m_sgbd->Connexion(), QStringLiteral("journal_mode")).toString(), QStringLiteral("wal"));
}

void tst_SGBDSQLite::fichiersPrives_data()
{
    // The settings rows hold the SMTP and FTP passwords: nobody else may read the database.
    QTest::addColumn<QString>("fichier");
    // Octal permission bits: 0600 lets the owner read and write, and 0700 adds the right to enter,
    // which a folder needs.
    QTest::addColumn<int>("mode");
    QTest::newRow("database") << "email.db" << 0600;
    QTest::newRow("write-ahead log") << "email.db-wal" << 0600;
    QTest::newRow("shared memory") << "email.db-shm" << 0600;
    QTest::newRow("data folder") << "." << 0700;
}

// Uses a folder that does not exist yet, so that the modes seen are those Connecter and SQLite
// give and not those of the folder made in init.
void tst_SGBDSQLite::fichiersPrives()
{
    QFETCH(QString, fichier);
    QFETCH(int, mode);
    const QString dossier = m_dossier->filePath(QStringLiteral("prive/data"));
    {
        // The checks stay inside this block because SQLite normally deletes the -wal and -shm
        // files when the last connection closes; after the block there would be nothing to
        // measure.
        SGBDSQLite sgbd;
        QVERIFY(sgbd.Connecter(QString(), dossier + QStringLiteral("/email.db"), QString(), QString()));
        sgbd.ExecuterRequete(QStringLiteral("create table T (a integer)"));
        // A write in write-ahead mode puts its pages into the log, so both companion files exist
        // by the time they are examined.
        sgbd.ExecuterRequete(QStringLiteral("insert into T values (1)"));
        struct stat etat
        {
        };
        // For the "." row the path ends in "/.", which is the data folder itself.
        QCOMPARE(::stat(QFile::encodeName(dossier + QLatin1Char('/') + fichier).constData(), &etat), 0);
        // The mask drops the file type bits and keeps the nine permission bits, so a folder and a
        // file compare in the same way.
        QCOMPARE(int(etat.st_mode & 0777), mode);
    }
}

void tst_SGBDSQLite::connecterEchoue()
{
    // An ordinary file stands where the path needs a folder. This fails whatever rights the user
    // running the test has, which a read-only folder would not do for root.
    QFile bloquant(m_dossier->filePath(QStringLiteral("fichier")));
    QVERIFY(bloquant.open(QIODevice::WriteOnly));
    bloquant.close();
    SGBDSQLite sgbd;
    // A path under a plain file can be neither made nor opened: false, nothing thrown.
    QVERIFY(
        !sgbd.Connecter(QString(), bloquant.fileName() + QStringLiteral("/email.db"), QString(), QString()));
}

void tst_SGBDSQLite::cheminParDefaut()
{
    // The default lies beside the program's folder, not in it: for a program in /x/bin the
    // expected path is /x/data/email.db. cleanPath resolves any ".." so that only the place is
    // compared, not the spelling.
    QDir racine(QCoreApplication::applicationDirPath());
    QVERIFY(racine.cdUp());
    QCOMPARE(QDir::cleanPath(SGBDSQLite::CheminBaseParDefaut()),
             racine.filePath(QStringLiteral("data/email.db")));
}

// The -wal and -shm files read-only before the open and writable after it (the database engine
// gave empty ones the database file's mode): the box blames them, not the database file, and says
// that the start changed them.
void tst_SGBDSQLite::compagnonsLectureSeuleChanges()
{
    QTemporaryDir dossier;
    const QString base = dossier.filePath(QStringLiteral("email.db"));
    // The files are made writable on purpose: the explanation must rest on the list passed in,
    // which says what was read-only before the open, since the files no longer show it.
    for (const QString& chemin : {base, base + QStringLiteral("-wal"), base + QStringLiteral("-shm")}) {
        QFile fichier(chemin);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
    }
    // Result code 8 is SQLite's SQLITE_READONLY; the error is built by hand, so no refused write
    // has to be provoked.
    const ErreurBaseDeDonnees refus(QSqlError(QStringLiteral("attempt to write a readonly database"), {},
                                              QSqlError::StatementError, QStringLiteral("8")));
    const QString noms = QStringLiteral("%1-wal, %1-shm").arg(base);
    QCOMPARE(SGBDSQLite::ExpliquerErreurFichier(
                 base, refus, {base + QStringLiteral("-wal"), base + QStringLiteral("-shm")}),
             QStringLiteral(
                 "The files %1 beside the database file %2 were read-only: the program cannot write "
                 "into the database, which itself may be written.\nThis start gave %1 the rights of the "
                 "database file (the database engine does so with empty ones as it opens them): start "
                 "the program again.")
                 .arg(noms, base));
}

// The return value is the number of rows touched: 3 for the active rows 1, 3 and 5, and 0 when the
// condition matches nothing, which is no error. ExecuterDirect gives no count here, so its delete
// is checked through the table, 5 - 1 = 4.
void tst_SGBDSQLite::executerEtCompterLesLignes()
{
    QCOMPARE(m_sgbd->ExecuterRequete(QStringLiteral("update [Messages] set [Actif] = 0 where [Actif] <> 0")),
             3);
    QCOMPARE(m_sgbd->ExecuterRequete(QStringLiteral("delete from [Messages] where [Indice Message] > 100")),
             0);
    m_sgbd->ExecuterDirect(QStringLiteral("delete from [Messages] where [Indice Message] = 5"));
    QCOMPARE(m_sgbd->CompterEnregistrements(QStringLiteral("Messages")), 4);
}

void tst_SGBDSQLite::ouvrirRequete()
{
    // The upper-case pattern still finds the titles because LIKE ignores the case of ASCII letters
    // in SQLite. The % sign arrives inside an argument, so it is not read as part of the format.
    RequeteLiberee r(m_sgbd->OuvrirRequeteFormat("select [Indice Message], [Titre], [Actif] from [Messages] "
                                                 "where [Titre] like %s order by [Indice Message]",
                                                 m_sgbd->FormaterTexteSQL(QStringLiteral("TITRE%"))));
    Requete* requete = r.get();
    QVERIFY(requete->EstOuvert());
    QVERIFY(!requete->Eof());
    QCOMPARE(requete->NombreChamps(), 3);
    QCOMPARE(requete->NomChamp(1), QStringLiteral("Titre"));
    // Field names are looked up without regard to case, so "actif" finds the third column, index
    // 2.
    QCOMPARE(requete->IndiceChamp(QStringLiteral("actif")), 2);
    // Counting must not move the cursor: the position stays 0, and the loop below still starts at
    // row 1.
    QCOMPARE(requete->NombreEnregistrements(), 5);
    QCOMPARE(requete->Position(), 0);
    QList<int> indices;
    QList<bool> actifs;
    for (; !requete->Eof(); requete->Suivant()) {
        indices << requete->Valeur(QStringLiteral("Indice Message")).toInt();
        actifs << m_sgbd->LireBooleen(requete->Champ(QStringLiteral("Actif")));
    }
    QCOMPARE(indices, (QList<int>{1, 2, 3, 4, 5}));
    QCOMPARE(actifs, (QList<bool>{true, false, true, false, true}));
    // Past the last row a value reads as null instead of throwing, and the count stays known.
    QVERIFY(requete->Valeur(0).isNull());
    QCOMPARE(requete->NombreEnregistrements(), 5);
    QVERIFY(requete->Eof());
    // Going back to the first row after the end must work, so the query cannot be forward-only.
    requete->Premier();
    QCOMPARE(requete->Texte(QStringLiteral("Titre")), QStringLiteral("Titre l'1"));
    // A true boolean is stored as -1, not 1; conditions written as [Actif] = 1 would miss the rows
    // made in init.
    QCOMPARE(requete->Texte(2), QStringLiteral("-1"));
    QCOMPARE(m_sgbd->FormaterValeurChampSQL(requete->Champ(1)), QStringLiteral("'Titre l''1'"));
    requete->Suivant();
    QCOMPARE(requete->NombreEnregistrements(), 5);
    QCOMPARE(requete->Position(), 1);
    QCOMPARE(requete->Enregistrement().value(QStringLiteral("Indice Message")).toInt(), 2);
}

void tst_SGBDSQLite::ouvrirTable()
{
    RequeteLiberee r(m_sgbd->OuvrirTable(QStringLiteral("Messages")));
    QCOMPARE(r->NombreChamps(), 3);
    QCOMPARE(r->NombreEnregistrements(), 5);
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, m_sgbd->OuvrirTable(QStringLiteral("Absente")));
}

// An empty result is still an open query: its columns are known, the position is -1 and the end is
// reached at once. Closing it is a different state, in which the count is 0 as well, so EstOuvert
// is what tells the two apart.
void tst_SGBDSQLite::requeteVide()
{
    RequeteLiberee r(m_sgbd->OuvrirRequete(QStringLiteral("select * from [Messages] where 0=1")));
    QVERIFY(r->EstOuvert());
    QVERIFY(r->Eof());
    QCOMPARE(r->NombreEnregistrements(), 0);
    QCOMPARE(r->Position(), -1);
    QCOMPARE(r->NombreChamps(), 3);
    r->Fermer();
    QVERIFY(!r->EstOuvert());
    QCOMPARE(r->NombreEnregistrements(), 0);
}

// The owner an opening returns: moved, it still reads the same row and frees the query once;
// freed, the table it read can be dropped (a statement under way keeps its table locked).
void tst_SGBDSQLite::proprietaireDeLaRequete()
{
    RequeteLiberee premiere =
        m_sgbd->OuvrirRequete(QStringLiteral("select [Indice Message] from [Messages] order by 1"));
    // The cursor is moved to row 2 before the owner changes, so a move that ran the query again
    // would show up as 1.
    premiere->Suivant();
    RequeteLiberee seconde = std::move(premiere);
    QVERIFY(!premiere);
    QCOMPARE(seconde->Valeur(0).toInt(), 2);
    // Gives the moved-from owner a query of its own, so that the next move assignment has
    // something to release before it takes over.
    premiere = m_sgbd->OuvrirRequete(QStringLiteral("select [Titre] from [Messages] where 0=1"));
    premiere = std::move(seconde);
    QVERIFY(!seconde);
    premiere->Suivant();
    QCOMPARE(premiere->Valeur(0).toInt(), 3);
    // The query stands on row 3 of 5, its statement unfinished, so the drop must be refused; after
    // the reset the same drop succeeds.
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees,
                             m_sgbd->ExecuterRequete(QStringLiteral("drop table [Messages]")));
    premiere.reset();
    QVERIFY(!premiere);
    m_sgbd->ExecuterRequete(QStringLiteral("drop table [Messages]"));
    QVERIFY(!m_sgbd->VerifierExistenceTable(QStringLiteral("Messages")));
}

// The lookup reports an unknown name as -1, while reading a value by such a name throws.
void tst_SGBDSQLite::champInconnu()
{
    RequeteLiberee r(m_sgbd->OuvrirRequete(QStringLiteral("select [Titre] from [Messages]")));
    QCOMPARE(r->IndiceChamp(QStringLiteral("Absent")), -1);
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, r->Valeur(QStringLiteral("Absent")));
}

// Bracketed names reach SQLite in double quotes, and SQLite can take a double-quoted name that
// matches no column for a string. In the count below, 'Titel' = 'Titel' would then hold for all
// five rows and give 5 instead of an error.
void tst_SGBDSQLite::nomInconnuEstUneErreur()
{
    // A misspelt bracketed name must fail, not be read as the text "Titel" (one row per message).
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, m_sgbd->ExecuterRequete(QStringLiteral(
                                                      "update [Messages] set [Actif] = [Titel]")));
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, m_sgbd->CompterLignesRequete(QStringLiteral(
                                                      "select * from [Messages] where [Titel] = 'Titel'")));
    // The same holds on a connection cloned for a worker.
    const auto clone = m_sgbd->Cloner();
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, clone->ExecuterRequete(QStringLiteral(
                                                      "update [Messages] set [Actif] = [Titel]")));
}

// SQLite reads a statement as UTF-16: half a pair before a literal's closing quote took the quote
// as its other half, so that the next literal's text ran as SQL.
void tst_SGBDSQLite::moitieDePaireDansUnLitteral()
{
    const QString premier = QStringLiteral("x") + QChar(0xD83D);
    // Chosen to show the harm: with the quote swallowed, the first literal would run up to the
    // second one's opening quote, the rest would read "as a, 1 as b" with a comment after it, and
    // b would be 1 instead of this text.
    const QString second = QStringLiteral(" as a, 1 as b; --");
    RequeteLiberee r(m_sgbd->OuvrirRequeteFormat("select %s as a, %s as b", m_sgbd->FormaterTexteSQL(premier),
                                                 m_sgbd->FormaterTexteSQL(second)));
    QVERIFY(!r->Eof());
    // The lone half is stored as the replacement character U+FFFD, and the text before it is kept.
    QCOMPARE(r->Texte(QStringLiteral("a")), QStringLiteral("x\uFFFD"));
    QCOMPARE(r->Texte(QStringLiteral("b")), second);
}

void tst_SGBDSQLite::erreurDeRequete()
{
    try {
        // Key 1 already exists from init, so the insert breaks the primary key.
        m_sgbd->ExecuterRequete(QStringLiteral("insert into [Messages] ([Indice Message]) values (1)"));
        QFAIL("a duplicate key must fail");
    } catch (const ErreurBaseDeDonnees& erreur) {
        QVERIFY2(erreur.Message().contains(QStringLiteral("UNIQUE"), Qt::CaseInsensitive),
                 qPrintable(erreur.Message()));
        // The exception carries the statement as it was sent to SQLite, with the brackets already
        // turned into double quotes.
        QVERIFY(erreur.Sql().startsWith(QStringLiteral("insert into \"Messages\"")));
    }
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, m_sgbd->OuvrirRequete(QStringLiteral("selct 1")));
    // The lock was released by the failure: another thread can take it.
    std::atomic<bool> pris = false;
    // It has to be another thread: the lock is re-entrant, so try_lock on this one would succeed
    // even if the failure had left it held.
    std::thread([&] {
        if (m_sgbd->Verrou().try_lock()) {
            pris = true;
            m_sgbd->Verrou().unlock();
        }
    }).join();
    QVERIFY(pris);
}

void tst_SGBDSQLite::rafraichirEtRemplacer()
{
    RequeteLiberee r(m_sgbd->OuvrirRequete(QStringLiteral("select * from [Messages]")));
    QCOMPARE(r->NombreEnregistrements(), 5);
    m_sgbd->ExecuterRequete(QStringLiteral("insert into [Messages] ([Indice Message]) values (6)"));
    // An open query does not follow later changes to its table; it still counts 5 until Rafraichir
    // runs it again, which also puts it back on a row.
    QCOMPARE(r->NombreEnregistrements(), 5);
    m_sgbd->Rafraichir(r.get());
    QCOMPARE(r->NombreEnregistrements(), 6);
    QVERIFY(!r->Eof());

    // The same Requete object takes the new text and is open on its first row afterwards, so
    // pointers to it stay valid.
    m_sgbd->RemplacerSQLRequete(QStringLiteral("select [Titre] from [Messages] where [Indice Message] = 2"),
                                r.get());
    QVERIFY(r->EstOuvert());
    QCOMPARE(r->Sql(), QStringLiteral("select \"Titre\" from \"Messages\" where \"Indice Message\" = 2"));
    QCOMPARE(r->Texte(0), QStringLiteral("Titre l'2"));
    // The variant ending in SiPresente accepts a null query and does nothing with it.
    m_sgbd->RemplacerSQLRequeteSiPresente(QStringLiteral("select 1"), nullptr);
}

void tst_SGBDSQLite::rafraichirFermeeNePrendPasLeVerrou()
{
    RequeteLiberee r(m_sgbd->OuvrirRequete(QStringLiteral("select * from [Messages]")));
    r->Fermer();
    // Two flags order the threads: tenu says the other thread has the lock, and liberer lets it
    // go.
    std::atomic<bool> tenu = false;
    std::atomic<bool> liberer = false;
    std::thread autre([&] {
        std::lock_guard verrou(m_sgbd->Verrou());
        tenu = true;
        while (!liberer)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // Without this wait Rafraichir could run before the lock is taken, and the test would prove
    // nothing.
    while (!tenu)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Would block for good if it took the lock that the other thread holds.
    m_sgbd->Rafraichir(r.get());
    m_sgbd->Rafraichir(nullptr);
    // Must be set before the join, as the other thread keeps looping until it sees it.
    liberer = true;
    autre.join();
    QVERIFY(!r->EstOuvert());
}

void tst_SGBDSQLite::verrouReentrantEtPartage()
{
    // Re-entrant: the thread that holds the lock runs locked operations.
    {
        // Both calls take the lock again on the same thread; with a plain mutex they would hang
        // here.
        std::lock_guard verrou(m_sgbd->Verrou());
        QCOMPARE(m_sgbd->CompterLignesRequete(QStringLiteral("select * from [Messages]")), 5);
        QCOMPARE(m_sgbd->ExecuterRequete(QStringLiteral("update [Messages] set [Actif] = 0")), 5);
    }

    // Shared: a worker on its own connection waits while another thread holds the lock.
    std::atomic<bool> fini = false;
    std::atomic<int> compte = -1;
    QString erreur;
    // Taken before the worker starts, so the worker cannot get through first.
    std::unique_lock verrou(m_sgbd->Verrou());
    std::thread travailleur([&] {
        // An exception that leaves a std::thread function ends the whole program, so the error is
        // carried out as a text and checked after the join.
        try {
            // Qt allows a connection to be used only in the thread that created it, hence one made
            // and removed inside the worker.
            QSqlDatabase propre = m_sgbd->CreerConnexionSemblable();
            compte = m_sgbd->CompterLignesRequeteConnexion(propre, QStringLiteral("Messages"));
            m_sgbd->ExecuterRequeteConnexion(propre, QStringLiteral("update [Messages] set [Actif] = -1"));
            SGBD::SupprimerConnexion(propre);
        } catch (const ErreurBaseDeDonnees& e) {
            erreur = e.Message();
        }
        fini = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The flag is read while the lock is still held but checked only after the join: a failing
    // QVERIFY returns at once, and destroying a thread that was not joined would end the program.
    const bool finiPendantLeVerrou = fini;
    verrou.unlock();
    travailleur.join();
    QVERIFY(!finiPendantLeVerrou);
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    QCOMPARE(compte.load(), 5);
    // The first block set every row to 0, so five rows at -1 can only come from the worker's
    // update.
    QCOMPARE(m_sgbd->CompterEnregistrements(QStringLiteral("Messages"), QStringLiteral("[Actif] = -1")), 5);
}

// An empty condition counts the whole table. The others are plain SQL conditions: <> 0 finds rows
// 1, 3 and 5, and the upper-case title with its doubled apostrophe finds row 2 through the
// column's NOCASE collation.
void tst_SGBDSQLite::compterEnregistrements_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<int>("attendu");
    QTest::newRow("whole table") << QString() << 5;
    QTest::newRow("condition") << "[Actif] <> 0" << 3;
    QTest::newRow("text without case") << "[Titre] = 'TITRE L''2'" << 1;
    QTest::newRow("none") << "[Indice Message] > 99" << 0;
}

void tst_SGBDSQLite::compterEnregistrements()
{
    QFETCH(QString, condition);
    QFETCH(int, attendu);
    QCOMPARE(m_sgbd->CompterEnregistrements(QStringLiteral("Messages"), condition), attendu);
}

// The input may be a table name or a whole select, and the count must be that of the rows the
// select would return. The rows vary what a rewrite of the text could trip over: letter case, line
// breaks, a trailing order by, and a from inside the select list.
void tst_SGBDSQLite::compterLignesRequete_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("attendu");
    QTest::newRow("bare table name") << "Messages" << 5;
    QTest::newRow("bracketed table name") << "[Messages]" << 5;
    QTest::newRow("where") << "select [Titre] from [Messages] where [Actif] = -1" << 3;
    QTest::newRow("order by") << "select * from [Messages] where [Indice Message] > 1 order by [Titre] desc"
                              << 4;
    QTest::newRow("ORDER BY upper case") << "SELECT [Titre] FROM [Messages] ORDER BY [Titre]" << 5;
    QTest::newRow("line break before from") << "select [Titre]\nfrom [Messages]\nwhere [Actif] = 0" << 2;
    // Only the values -1 and 0 occur, so distinct and group by give 2 rows, not the 5 rows they
    // are drawn from.
    QTest::newRow("distinct") << "select distinct [Actif] from [Messages] order by [Actif]" << 2;
    QTest::newRow("group by") << "select [Actif], count(*) from [Messages] group by [Actif]" << 2;
    QTest::newRow("select list with a sub-select")
        << "select [Titre], (select max([Indice Message]) from [Messages]) from [Messages] where [Actif] = 0"
        << 2;
    // Five titles plus the one constant row make 6; counting only the first select would give 5.
    QTest::newRow("union") << "select [Titre] from [Messages] union all select 'x'" << 6;
    QTest::newRow("upper case FROM") << "SELECT * FROM [Messages] WHERE [Actif] = 0" << 2;
}

void tst_SGBDSQLite::compterLignesRequete()
{
    QFETCH(QString, sql);
    QFETCH(int, attendu);
    QCOMPARE(m_sgbd->CompterLignesRequete(sql), attendu);
    // Passed through a lone %s, the statement must come out unchanged and so give the same count.
    QCOMPARE(m_sgbd->CompterLignesRequeteFormat("%s", sql), attendu);
}

// The result says whether a row was found, and the value is written only then. The highest
// inactive key is 4, out of 2 and 4; key 42 has no row, so the -7 put in beforehand must survive.
void tst_SGBDSQLite::lireEntierFormat()
{
    int valeur = -7;
    QVERIFY(m_sgbd->LireEntierFormat(valeur,
                                     "select max([Indice Message]) from [Messages] where [Actif] = %s",
                                     m_sgbd->FormaterBooleenSQL(false)));
    QCOMPARE(valeur, 4);
    valeur = -7;
    QVERIFY(!m_sgbd->LireEntierFormat(
        valeur, "select [Indice Message] from [Messages] where [Indice Message] = %d", 42));
    QCOMPARE(valeur, -7);
}

void tst_SGBDSQLite::verifierExistenceTable()
{
    QVERIFY(m_sgbd->VerifierExistenceTable(QStringLiteral("Messages")));
    QVERIFY(!m_sgbd->VerifierExistenceTable(QStringLiteral("Absente")));
    // An empty name is answered with false, not with an error.
    QVERIFY(!m_sgbd->VerifierExistenceTable(QString()));
}

// The index name contains a space, so SupprimerIndex has to quote it. Dropping it a second time
// throws: a missing index is not passed over in silence.
void tst_SGBDSQLite::supprimerIndex()
{
    m_sgbd->ExecuterRequete(QStringLiteral("create index [Par Titre] on [Messages] ([Titre])"));
    const QString compterIndex =
        QStringLiteral("select * from sqlite_master where type = 'index' and name = 'Par Titre'");
    QCOMPARE(m_sgbd->CompterLignesRequete(compterIndex), 1);
    m_sgbd->SupprimerIndex(QStringLiteral("Messages"), QStringLiteral("Par Titre"));
    QCOMPARE(m_sgbd->CompterLignesRequete(compterIndex), 0);
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees,
                             m_sgbd->SupprimerIndex(QStringLiteral("Messages"), QStringLiteral("Par Titre")));
}

void tst_SGBDSQLite::script()
{
    const QString chemin = m_dossier->filePath(QStringLiteral("en_Messages.sql"));
    QFile fichier(chemin);
    QVERIFY(fichier.open(QIODevice::WriteOnly));
    // One statement per line with Windows line ends. The second line repeats key 1 and the third
    // is not SQL, and neither may stop the lines after them. SQLite has no now() of its own, so
    // the first line also needs that call to be provided for.
    fichier.write("insert into [Messages] ([Indice Message], [Titre]) values (10, now())\r\n"
                  "insert into [Messages] ([Indice Message], [Titre]) values (1, 'already there')\r\n"
                  "this is no SQL\r\n"
                  "--\r\n"
                  "insert into [Messages] ([Indice Message], [Titre]) values (11, 'C:\\x')\r\n"
                  "update [Messages] set [Actif] = 1 where [Indice Message] >= 10\r\n");
    fichier.close();
    QCOMPARE(m_sgbd->ExecuterScript(chemin), 4);
    // Only keys 10 and 11 are new, so 5 + 2 = 7.
    QCOMPARE(m_sgbd->CompterEnregistrements(QStringLiteral("Messages")), 7);
    RequeteLiberee r(m_sgbd->OuvrirRequete(QStringLiteral("select [Titre] from [Messages] where [Indice "
                                                          "Message] >= 10 order by 1")));
    QVERIFY(QDateTime::fromString(r->Texte(0), QStringLiteral("yyyy-MM-dd HH:mm")).isValid());
    r->Suivant();
    // The backslash comes back single: it is an ordinary character in an SQLite literal and must
    // not be treated as an escape.
    QCOMPARE(r->Texte(0), QStringLiteral("C:\\x"));
}

// Dates are kept as text in the title column, so comparing and sorting them as text must agree
// with their order in time. Of the stored moments 04:05:05, 04:05:06 and 04:05:07, the last two
// pass the condition, and the earliest of these reads back to the second.
void tst_SGBDSQLite::dateHeureRelue()
{
    const QDateTime moment(QDate(2025, 2, 3), QTime(4, 5, 6));
    m_sgbd->ExecuterRequeteFormat("update [Messages] set [Titre] = %s where [Indice Message] = 1",
                                  m_sgbd->FormaterDateHeureSQL(moment));
    m_sgbd->ExecuterRequeteFormat("update [Messages] set [Titre] = %s where [Indice Message] = 2",
                                  m_sgbd->FormaterDateHeureSQL(moment.addSecs(1)));
    m_sgbd->ExecuterRequeteFormat("update [Messages] set [Titre] = %s where [Indice Message] = 3",
                                  m_sgbd->FormaterDateHeureSQL(moment.addSecs(-1)));
    RequeteLiberee r(m_sgbd->OuvrirRequeteFormat(
        "select [Titre] from [Messages] where [Indice Message] <= 3 and [Titre] >= %s "
        "order by [Titre]",
        m_sgbd->FormaterDateHeureSQL(moment)));
    QCOMPARE(r->NombreEnregistrements(), 2);
    QCOMPARE(r->Valeur(0).toDateTime(), moment);
}

void tst_SGBDSQLite::clonerDansUnAutreFil()
{
    QString nomConnexion;
    bool ouverteAuRetour = true;
    int code = -1;
    int compte = -1;
    QString journal;
    int delai = 0;
    bool possede = false;
    QString erreur;
    // The clone is made, used and destroyed inside the thread, because its connection belongs to
    // the thread that made it. The results go into locals that are read only after the join, which
    // makes plain variables enough.
    std::thread([&] {
        try {
            std::unique_ptr<SGBD> clone = m_sgbd->Cloner();
            code = clone->CodeSGBD();
            possede = clone->PossedeConnexion();
            nomConnexion = clone->Connexion().connectionName();
            ouverteAuRetour = clone->Connexion().isOpen();
            clone->ExecuterRequete(QStringLiteral("insert into [Messages] ([Indice Message]) values (20)"));
            compte = clone->CompterEnregistrements(QStringLiteral("Messages"));
            journal = Pragma(clone->Connexion(), QStringLiteral("journal_mode")).toString();
            delai = Pragma(clone->Connexion(), QStringLiteral("busy_timeout")).toInt();
        } catch (const ErreurBaseDeDonnees& e) {
            erreur = e.Message();
        }
    }).join();
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    QCOMPARE(code, int(SGBD::CodeSQLite));
    QVERIFY(possede);
    QVERIFY(!ouverteAuRetour);
    QCOMPARE(compte, 6);
    QCOMPARE(journal, QStringLiteral("wal"));
    QVERIFY(delai >= 5000);
    QVERIFY(nomConnexion != m_sgbd->Connexion().connectionName());
    // Destroying the clone must also remove its connection from Qt's list of names, or each worker
    // would leave one behind.
    QVERIFY(!QSqlDatabase::contains(nomConnexion));
    QCOMPARE(m_sgbd->CompterEnregistrements(QStringLiteral("Messages")), 6);
}

void tst_SGBDSQLite::connexionsSemblables()
{
    // The new connection has the same file and options but is still closed; opening it is left to
    // the user.
    QSqlDatabase semblable = m_sgbd->CreerConnexionSemblable();
    QVERIFY(!semblable.isOpen());
    QCOMPARE(semblable.databaseName(), m_sgbd->Connexion().databaseName());
    QVERIFY(semblable.connectOptions().contains(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000")));

    QSqlDatabase cible = SGBD::NouvelleConnexion(SGBD::CodeSQLite);
    // Starts with another file and other options, so that the comparisons show both were
    // overwritten by the copy.
    cible.setDatabaseName(QStringLiteral("autre.db"));
    cible.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    SGBD::CopierParametresConnexion(semblable, cible);
    QCOMPARE(cible.databaseName(), semblable.databaseName());
    QCOMPARE(cible.connectOptions(), semblable.connectOptions());

    QSqlDatabase mysql = SGBD::NouvelleConnexion(SGBD::CodeMySQL);
    // Parameters can be copied only between connections of the same kind; SQLite to MySQL throws.
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, SGBD::CopierParametresConnexion(semblable, mysql));

    // The name is kept beforehand because SupprimerConnexion also clears the variable passed to
    // it, after which the name could no longer be asked for.
    const QString nom = semblable.connectionName();
    SGBD::SupprimerConnexion(semblable);
    SGBD::SupprimerConnexion(cible);
    SGBD::SupprimerConnexion(mysql);
    QVERIFY(!semblable.isValid());
    QVERIFY(!QSqlDatabase::contains(nom));
}

void tst_SGBDSQLite::connexionNonPossedeeGardee()
{
    QSqlDatabase connexion = SGBD::NouvelleConnexion(SGBD::CodeSQLite);
    connexion.setDatabaseName(m_dossier->filePath(QStringLiteral("data/email.db")));
    QVERIFY(connexion.open());
    const QString nom = connexion.connectionName();
    {
        // An open connection given to the object gets the pragmas at once.
        SGBDSQLite emprunteur(nullptr, connexion, false);
        QVERIFY(Pragma(connexion, QStringLiteral("busy_timeout")).toInt() >= 5000);
        QCOMPARE(emprunteur.CompterEnregistrements(QStringLiteral("Messages")), 5);
    }
    QVERIFY(QSqlDatabase::contains(nom));
    QVERIFY(connexion.isOpen());
    SGBD::SupprimerConnexion(connexion);
}

void tst_SGBDSQLite::executerEnUnAller_data()
{
    CasExecuterEnUnAller::Donnees();
}

void tst_SGBDSQLite::executerEnUnAller()
{
    // The data rows and the checks come from CasExecuterEnUnAller; only the database object, with
    // the table from init, is supplied here.
    CasExecuterEnUnAller::Verifier(*m_sgbd);
}

// Creates a QCoreApplication without a GUI, which applicationDirPath in cheminParDefaut needs. The
// include after it is required because a class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(tst_SGBDSQLite)
#include "tst_SGBDSQLite.moc"
