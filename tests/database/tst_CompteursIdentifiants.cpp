/*
 * Checks on SQLite how CompteursIdentifiants::ObtenirNouvelIndice reserves blocks of numbers in
 * the one-row table Compteurs. A draw adds the increment to the chosen column and returns the last
 * number of the block; when the workstation flag is in use, the column Verrou is 1 during the
 * update and 0 afterwards. The expected numbers rest on the row that init() inserts into a fresh
 * database before every case. Cases about waiting for the flag measure the pauses on a
 * HorlogeManuelle, while the last ones use a real second connection and real threads to compete
 * for the file.
 */
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/SGBDSQLite.h"
#include "support/BaseSQLiteTemporaire.h"
#include "support/HorlogeManuelle.h"
#include "support/ThreadTirageIdentifiants.h"

#include <QDir>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

namespace {

int LireEntier(SGBD& sgbd, const QString& sql)
{
    // Starts from -1, a value that no check here expects, so a read that leaves valeur untouched
    // fails the comparison instead of passing for a 0.
    int valeur = -1;
    sgbd.LireEntier(valeur, sql);
    return valeur;
}

} // namespace

class tst_CompteursIdentifiants : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    // Qt Test calls a _data function first to fill the table for the test of the same name, then
    // runs that test once per row, with init() and cleanup() around each run.
    void tirage_data();
    void tirage();
    void blocsConsecutifs();
    void demandesRefusees_data();
    void demandesRefusees();
    void ligneAbsente();
    void compteurNulCommenceAZero();
    void verrouPrisPendantLeTirage_data();
    void verrouPrisPendantLeTirage();
    void verrouDUnAutrePosteAttendu();
    void verrouAbandonneRepris();
    void verrouInactifNonTouche();
    void echecLibereLeVerrou();
    void fichierOccupe_data();
    void fichierOccupe();
    void tiragesConcurrents_data();
    void tiragesConcurrents();

private:
    // Made by init() and destroyed by cleanup() around every run, so a counter, flag, trigger or
    // extra table changed by one case never reaches the next.
    std::unique_ptr<BaseSQLiteTemporaire> m_base;
};

void tst_CompteursIdentifiants::init()
{
    m_base = std::make_unique<BaseSQLiteTemporaire>();
    // A failure in init() makes Qt Test skip the test function, so no case runs on a database that
    // reported an error.
    QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
    m_base->CreerTableCatalogue(QStringLiteral("Compteurs"));
    // The expected numbers of the cases derive from these values: Indice Dossier 41, Indice
    // Message 7, Indice Destinataire 100, Indice Suivi 2, IndicePoste 2, and Verrou 0 for a free
    // flag. Changing one of them means changing the cases that draw from it.
    m_base->Executer(QStringLiteral(
        "INSERT INTO Compteurs ([Indice Dossier], [Indice Message], [Indice Destinataire], [Indice Import], "
        "[Indice Suivi], [Indice Structure Table], [Indice Objet], [Indice Liste Rouge], [Indice Filtre "
        "Dest], "
        "[Indice Suivi Lien], [IndicePoste], [Verrou]) VALUES (41, 7, 100, 3, 2, 5, 0, 1, 9, 4, 2, 0)"));
}

void tst_CompteursIdentifiants::cleanup()
{
    m_base.reset();
}

void tst_CompteursIdentifiants::tirage_data()
{
    QTest::addColumn<QString>("colonne");
    QTest::addColumn<int>("increment");
    QTest::addColumn<bool>("verrouActif");
    QTest::addColumn<int>("attendu");

    QTest::newRow("folder +1") << "Indice Dossier" << 1 << false << 42;
    // The expected value is the last number of the block, not the first: from 100, an increment of
    // 10 reserves 101 to 110 and returns 110.
    QTest::newRow("recipients +10") << "Indice Destinataire" << 10 << false << 110;
    QTest::newRow("folder +1 with lock") << "Indice Dossier" << 1 << true << 42;
    QTest::newRow("recipients +10 with lock") << "Indice Destinataire" << 10 << true << 110;
    QTest::newRow("workstation") << "IndicePoste" << 1 << true << 3;
    // The column name is accepted whatever its case: Indice Message goes from 7 to 7 + 2 = 9.
    QTest::newRow("name in other case") << "indice message" << 2 << false << 9;
}

void tst_CompteursIdentifiants::tirage()
{
    QFETCH(QString, colonne);
    QFETCH(int, increment);
    QFETCH(bool, verrouActif);
    QFETCH(int, attendu);

    SGBD& sgbd = m_base->sgbd();
    CompteursIdentifiants compteurs(sgbd);
    compteurs.DefinirVerrouPosteActif(verrouActif);
    QCOMPARE(compteurs.ObtenirNouvelIndice(colonne, m_base->connexion(), increment), attendu);
    // The stored counter must equal the number returned, otherwise the next draw would overlap
    // this block or leave a gap after it.
    QCOMPARE(LireEntier(sgbd, QStringLiteral("select [%1] from Compteurs").arg(colonne)), attendu);
    QCOMPARE(LireEntier(sgbd, QStringLiteral("select Verrou from Compteurs")), 0);
}

void tst_CompteursIdentifiants::blocsConsecutifs()
{
    CompteursIdentifiants compteurs(m_base->sgbd());
    // The last number already used, as inserted by init().
    int precedent = 100;
    for (int increment : {1, 5, 3, 1, 250}) {
        const int dernier = compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Destinataire"),
                                                          m_base->connexion(), increment);
        // The first number of a block is dernier - increment + 1 and must directly follow the
        // block before. After the draw of 1 returns 101, the draw of 5 returns 106, and 106 - 5 +
        // 1 = 102.
        QCOMPARE(dernier - increment + 1, precedent + 1);
        precedent = dernier;
    }
    // Other counters are left alone.
    QCOMPARE(LireEntier(m_base->sgbd(), QStringLiteral("select [Indice Dossier] from Compteurs")), 41);
}

void tst_CompteursIdentifiants::demandesRefusees_data()
{
    QTest::addColumn<QString>("colonne");
    QTest::addColumn<int>("increment");

    QTest::newRow("increment 0") << "Indice Dossier" << 0;
    QTest::newRow("negative increment") << "Indice Dossier" << -3;
    QTest::newRow("row key") << "Indice Auto" << 1;
    // Verrou is a column of the same row but not a counter: adding 1 to it would look like a flag
    // held by a workstation.
    QTest::newRow("lock flag") << "Verrou" << 1;
    QTest::newRow("unknown column") << "Indice Inconnu" << 1;
    // Between square brackets this text would read as [Indice Dossier] = 0, [Verrou], two columns
    // instead of one, so it must be refused as a name.
    QTest::newRow("SQL in the name") << "Indice Dossier] = 0, [Verrou" << 1;
}

void tst_CompteursIdentifiants::demandesRefusees()
{
    QFETCH(QString, colonne);
    QFETCH(int, increment);

    CompteursIdentifiants compteurs(m_base->sgbd());
    // With the flag in use, the last check also shows that a refused request does not leave it
    // set.
    compteurs.DefinirVerrouPosteActif(true);
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees,
                             compteurs.ObtenirNouvelIndice(colonne, m_base->connexion(), increment));
    QCOMPARE(LireEntier(m_base->sgbd(), QStringLiteral("select [Indice Dossier] from Compteurs")), 41);
    QCOMPARE(LireEntier(m_base->sgbd(), QStringLiteral("select Verrou from Compteurs")), 0);
}

void tst_CompteursIdentifiants::ligneAbsente()
{
    m_base->Executer(QStringLiteral("delete from Compteurs"));
    CompteursIdentifiants compteurs(m_base->sgbd());
    // Caught by hand rather than with QVERIFY_THROWS_EXCEPTION because the message is examined
    // too: it must name the table that has no row.
    try {
        compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Dossier"), m_base->connexion(), 1);
        QFAIL("a number was drawn without a counters row");
    } catch (const ErreurBaseDeDonnees& erreur) {
        QVERIFY2(erreur.Message().contains(QLatin1String("Compteurs")), qPrintable(erreur.Message()));
    }
}

void tst_CompteursIdentifiants::compteurNulCommenceAZero()
{
    // In SQL, NULL + 1 is still NULL, so the draw has to count a missing value as 0. The second
    // draw returning 2 shows that the first one stored its 1.
    m_base->Executer(QStringLiteral("update Compteurs set [Indice Objet] = NULL"));
    CompteursIdentifiants compteurs(m_base->sgbd());
    QCOMPARE(compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Objet"), m_base->connexion(), 1), 1);
    QCOMPARE(compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Objet"), m_base->connexion(), 1), 2);
}

void tst_CompteursIdentifiants::verrouPrisPendantLeTirage_data()
{
    QTest::addColumn<bool>("verrouActif");
    QTest::newRow("lock object exists") << true;
    QTest::newRow("no lock object") << false;
}

void tst_CompteursIdentifiants::verrouPrisPendantLeTirage()
{
    QFETCH(bool, verrouActif);

    // The trigger records the flag as the counter changes.
    m_base->Executer(QStringLiteral("CREATE TABLE Journal (Verrou INT)"));
    // The trigger runs inside the draw's own update, so Journal keeps the value Verrou had at that
    // moment. Reading the flag after the draw could not tell a flag taken and cleared from one
    // never taken.
    m_base->Executer(
        QStringLiteral("CREATE TRIGGER Observer AFTER UPDATE OF [Indice Suivi] ON Compteurs BEGIN "
                       "INSERT INTO Journal SELECT Verrou FROM Compteurs; END"));
    CompteursIdentifiants compteurs(m_base->sgbd());
    compteurs.DefinirVerrouPosteActif(verrouActif);
    QCOMPARE(compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Suivi"), m_base->connexion(), 1), 3);
    QCOMPARE(LireEntier(m_base->sgbd(), QStringLiteral("select Verrou from Journal")), verrouActif ? 1 : 0);
    QCOMPARE(LireEntier(m_base->sgbd(), QStringLiteral("select Verrou from Compteurs")), 0);
}

void tst_CompteursIdentifiants::verrouDUnAutrePosteAttendu()
{
    // Another workstation holds the flag until it sees the draw waiting, then releases it itself and
    // lets one pause pass: the draw takes the flag at its next try.
    m_base->Executer(QStringLiteral("update Compteurs set Verrou = 1"));
    HorlogeManuelle horloge;
    const qint64 debut = horloge.MaintenantMs();
    std::atomic<bool> libere{false};
    // Qt allows a connection to be used only in the thread that created it, so the other thread
    // builds its own, modelled on this one.
    const QSqlDatabase source = m_base->connexion();
    QThread* autrePoste = QThread::create([&] {
        // Advancing by 0 catches the draw in its pause without ending that pause. The flag is thus
        // cleared while the draw still waits, and its next try finds it free; if the time passed
        // first, that try could meet the flag still set and a second pause would follow.
        if (!horloge.AvancerApresAttente(0, 60000))
            return;
        QSqlDatabase connexion;
        try {
            connexion = SGBD::CreerConnexionSemblable(source);
            m_base->sgbd().ExecuterRequeteConnexion(connexion,
                                                    QStringLiteral("update Compteurs set Verrou = 0"));
            libere = true;
        } catch (const ErreurBaseDeDonnees&) {
        }
        SGBD::SupprimerConnexion(connexion);
        // Also reached when the update failed, so that the draw is not left waiting on a clock
        // that nobody moves.
        horloge.Avancer(CompteursIdentifiants::AttenteEntreTentativesMs);
    });
    autrePoste->start();

    CompteursIdentifiants compteurs(m_base->sgbd());
    compteurs.DefinirVerrouPosteActif(true);
    QCOMPARE(compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Dossier"), m_base->connexion(), 1), 42);
    // The thread uses horloge, libere and source by reference, so it has to end before they go out
    // of scope. QThread::create leaves the deletion of the thread object to its caller.
    autrePoste->wait();
    delete autrePoste;
    QVERIFY(libere);
    // It waited exactly one pause.
    QCOMPARE(horloge.MaintenantMs() - debut, CompteursIdentifiants::AttenteEntreTentativesMs);
    QCOMPARE(LireEntier(m_base->sgbd(), QStringLiteral("select Verrou from Compteurs")), 0);
}

void tst_CompteursIdentifiants::verrouAbandonneRepris()
{
    // A flag left by a workstation that ended: the first draw waits the full (here shortened) time,
    // takes it over and clears it, so the next draw does not wait.
    m_base->Executer(QStringLiteral("update Compteurs set Verrou = 1"));
    CompteursIdentifiants compteurs(m_base->sgbd());
    compteurs.DefinirVerrouPosteActif(true);
    // Shortens the whole wait to 20 * 10 = 200 ms, the time checked on the clock below.
    compteurs.DefinirAttenteVerrou(20, 10);
    HorlogeManuelle horloge;
    // No second thread moves the clock here, so each wait advances it by itself.
    horloge.AvancerAChaqueAttente(true);
    const qint64 debut = horloge.MaintenantMs();
    QCOMPARE(compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Dossier"), m_base->connexion(), 1), 42);
    QCOMPARE(horloge.MaintenantMs() - debut, 20 * 10);
    QCOMPARE(LireEntier(m_base->sgbd(), QStringLiteral("select Verrou from Compteurs")), 0);
    const qint64 second = horloge.MaintenantMs();
    QCOMPARE(compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Dossier"), m_base->connexion(), 1), 43);
    // An unchanged clock means no pause at all: the first draw cleared the abandoned flag instead
    // of leaving it for this one.
    QCOMPARE(horloge.MaintenantMs(), second);
}

void tst_CompteursIdentifiants::verrouInactifNonTouche()
{
    // Without the lock object a draw neither waits for nor clears a flag someone else holds.
    m_base->Executer(QStringLiteral("update Compteurs set Verrou = 1"));
    CompteursIdentifiants compteurs(m_base->sgbd());
    // The flag is not used until DefinirVerrouPosteActif(true) is called on the object.
    QVERIFY(!compteurs.VerrouPosteActif());
    HorlogeManuelle horloge;
    horloge.AvancerAChaqueAttente(true);
    const qint64 debut = horloge.MaintenantMs();
    QCOMPARE(compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Dossier"), m_base->connexion(), 1), 42);
    QCOMPARE(horloge.MaintenantMs(), debut);
    QCOMPARE(LireEntier(m_base->sgbd(), QStringLiteral("select Verrou from Compteurs")), 1);
}

void tst_CompteursIdentifiants::echecLibereLeVerrou()
{
    // Makes the counter's update fail while the draw holds the flag. RAISE(ABORT) undoes only the
    // failing statement and leaves an open transaction open, so the draw itself has to end it and
    // free the flag. The trigger watches Indice Message alone, so updates of Verrou and the later
    // draw from Indice Dossier still pass.
    m_base->Executer(
        QStringLiteral("CREATE TRIGGER Refus BEFORE UPDATE OF [Indice Message] ON Compteurs BEGIN "
                       "SELECT RAISE(ABORT, 'refused by test'); END"));
    CompteursIdentifiants compteurs(m_base->sgbd());
    compteurs.DefinirVerrouPosteActif(true);
    QVERIFY_THROWS_EXCEPTION(
        ErreurBaseDeDonnees,
        compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Message"), m_base->connexion(), 1));
    QCOMPARE(LireEntier(m_base->sgbd(), QStringLiteral("select Verrou from Compteurs")), 0);
    QCOMPARE(LireEntier(m_base->sgbd(), QStringLiteral("select [Indice Message] from Compteurs")), 7);
    // The connection is usable afterwards (no transaction left open).
    QCOMPARE(compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Dossier"), m_base->connexion(), 1), 42);
}

void tst_CompteursIdentifiants::fichierOccupe_data()
{
    QTest::addColumn<bool>("verrouActif");
    QTest::newRow("without the flag") << false;
    QTest::newRow("with the flag") << true;
}

void tst_CompteursIdentifiants::fichierOccupe()
{
    QFETCH(bool, verrouActif);

    // Another program holds the file's write lock past the (here shortened) wait: the draw says so
    // in plain words and changes nothing.
    const QString nom = QStringLiteral("autre-programme");
    {
        QSqlDatabase autre = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nom);
        autre.setDatabaseName(m_base->connexion().databaseName());
        QVERIFY(autre.open());
        // BEGIN IMMEDIATE takes SQLite's write lock at once rather than at the first write, so the
        // file is busy without any change being made here.
        QVERIFY(QSqlQuery(autre).exec(QStringLiteral("BEGIN IMMEDIATE")));
        CompteursIdentifiants compteurs(m_base->sgbd());
        compteurs.DefinirVerrouPosteActif(verrouActif);
        // 200 ms, which the expected message gives as 0.2 seconds.
        compteurs.DefinirAttenteFichierOccupe(200);
        try {
            compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Dossier"), m_base->connexion(), 1);
            QFAIL("a number was drawn while another program held the file");
        } catch (const ErreurBaseDeDonnees& erreur) {
            const QString attendu =
                QStringLiteral(
                    "No new number could be drawn from the counter \"Indice Dossier\": another "
                    "workstation or program kept the database file %1 busy for 0.2 seconds. Nothing "
                    "was changed; wait until the other work ends, then try again.")
                    .arg(QDir::toNativeSeparators(m_base->connexion().databaseName()));
            QCOMPARE(erreur.Message(), attendu);
            QCOMPARE(erreur.Raison(),
                     QStringLiteral("another workstation or program keeps the database locked"));
        }
        // Frees the write lock, which the last draw of this case needs.
        QVERIFY(QSqlQuery(autre).exec(QStringLiteral("ROLLBACK")));
        autre.close();
    }
    // Placed after the block because Qt wants every QSqlDatabase and query of a connection
    // destroyed before its name is removed.
    QSqlDatabase::removeDatabase(nom);
    QCOMPARE(LireEntier(m_base->sgbd(), QStringLiteral("select [Indice Dossier] from Compteurs")), 41);
    QCOMPARE(LireEntier(m_base->sgbd(), QStringLiteral("select Verrou from Compteurs")), 0);
    // The connection's own wait is back, and the next draw goes through.
    QSqlQuery delai(m_base->connexion());
    QVERIFY(delai.exec(QStringLiteral("PRAGMA busy_timeout")) && delai.next());
    QCOMPARE(delai.value(0).toInt(), SGBDSQLite::DelaiOccupeMs);
    CompteursIdentifiants compteurs(m_base->sgbd());
    QCOMPARE(compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Dossier"), m_base->connexion(), 1), 42);
}

void tst_CompteursIdentifiants::tiragesConcurrents_data()
{
    QTest::addColumn<bool>("verrouActif");
    QTest::addColumn<bool>("autresPostes");
    QTest::newRow("two threads, without the flag") << false << false;
    QTest::newRow("two threads, with the flag") << true << false;
    QTest::newRow("two workstations, without the flag") << false << true;
    QTest::newRow("two workstations, with the flag") << true << true;
}

void tst_CompteursIdentifiants::tiragesConcurrents()
{
    QFETCH(bool, verrouActif);
    QFETCH(bool, autresPostes);

    CompteursIdentifiants compteurs(m_base->sgbd());
    compteurs.DefinirVerrouPosteActif(verrouActif);
    const int tirages = 300;
    // Blocks of 1 to 3 numbers, the two threads out of step.
    ThreadTirageIdentifiants premier(m_base->sgbd(), compteurs, tirages, autresPostes,
                                     [](int i) { return 1 + i % 3; });
    // For i = 0, 1, 2 the first thread's function gives 1, 2, 3 and this one gives 2, 3, 1, so
    // draws of the same rank ask for blocks of different sizes.
    ThreadTirageIdentifiants second(m_base->sgbd(), compteurs, tirages, autresPostes,
                                    [](int i) { return 1 + (i + 1) % 3; });
    premier.start();
    second.start();
    // wait() returns false when the time runs out, so two threads blocking each other give a
    // failed test after two minutes rather than a hang.
    QVERIFY(premier.wait(120000));
    QVERIFY(second.wait(120000));
    // The results of both threads are read only now that they have ended, so no lock is needed
    // around erreur and blocs.
    QVERIFY2(premier.erreur.isEmpty(), qPrintable(premier.erreur));
    QVERIFY2(second.erreur.isEmpty(), qPrintable(second.erreur));

    using Bloc = ThreadTirageIdentifiants::Bloc;
    std::vector<Bloc> blocs = premier.blocs;
    blocs.insert(blocs.end(), second.blocs.begin(), second.blocs.end());
    // The order in which the threads got their blocks is not known, so the blocks are sorted by
    // first number before they are compared.
    std::sort(blocs.begin(), blocs.end(), [](const Bloc& a, const Bloc& b) { return a.premier < b.premier; });
    // Together the blocks tile the numbers after 100 without a gap or an overlap.
    int attendu = 101;
    for (const Bloc& bloc : blocs) {
        // A gap would make premier larger than attendu and an overlap would make it smaller. After
        // a block from 101 to 103, the next one must start at 104.
        QCOMPARE(bloc.premier, attendu);
        attendu = bloc.dernier + 1;
    }
    // attendu is one past the last block, so the stored counter, which holds the last number
    // given, is one less.
    QCOMPARE(LireEntier(m_base->sgbd(), QStringLiteral("select [Indice Destinataire] from Compteurs")),
             attendu - 1);
    QCOMPARE(LireEntier(m_base->sgbd(), QStringLiteral("select Verrou from Compteurs")), 0);
}

QTEST_GUILESS_MAIN(tst_CompteursIdentifiants)
#include "tst_CompteursIdentifiants.moc"
