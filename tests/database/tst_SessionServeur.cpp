// ctest-labels: mariadb
// A session stopped from another thread: a worker's statement that waits (here for a table lock
// another session holds) is stopped on the server and undone; an order to a session between two
// statements stops nothing; a session ended on the server frees its locks and undoes its work.
#include "database/SessionServeur.h"
#include "support/BaseMariaDBTemporaire.h"
#include "support/SessionVerrouMariaDB.h"

#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <future>
#include <thread>

class tst_SessionServeur : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void arreteeDepuisUnAutreThread();
    void rienEnCoursRienArrete();
    void sessionTerminee();
    void connexionsSansSession();
    void ordresDeGenresDifferentsEnMemeTemps();

private:
    QSqlDatabase Ouvrir(const QString& nom);
    QString Nom(int id);

    BaseMariaDBTemporaire m_mariaDB{QStringLiteral("email_session")};
};

void tst_SessionServeur::initTestCase()
{
    QVERIFY2(m_mariaDB.Erreur().isEmpty(), qPrintable(m_mariaDB.Erreur()));
}

void tst_SessionServeur::init()
{
    QVERIFY(m_mariaDB.Executer(QStringLiteral("DROP TABLE IF EXISTS `%1`.Fiches").arg(m_mariaDB.Nom())));
    QVERIFY(
        m_mariaDB.Executer(QStringLiteral("CREATE TABLE `%1`.Fiches (Id int primary key, Nom varchar(40))")
                               .arg(m_mariaDB.Nom())));
    QVERIFY(m_mariaDB.Executer(
        QStringLiteral("INSERT INTO `%1`.Fiches VALUES (1, 'avant'), (2, 'autre')").arg(m_mariaDB.Nom())));
}

QSqlDatabase tst_SessionServeur::Ouvrir(const QString& nom)
{
    QSqlDatabase connexion = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), nom);
    connexion.setHostName(m_mariaDB.Hote());
    connexion.setPort(m_mariaDB.Port().toInt());
    connexion.setUserName(m_mariaDB.Utilisateur());
    connexion.setPassword(m_mariaDB.MotDePasse());
    connexion.setDatabaseName(m_mariaDB.Nom());
    connexion.open();
    return connexion;
}

QString tst_SessionServeur::Nom(int id)
{
    QSqlDatabase connexion = Ouvrir(QStringLiteral("lecture"));
    QSqlQuery requete(connexion);
    QString nom;
    if (requete.exec(QStringLiteral("SELECT Nom FROM Fiches WHERE Id = %1").arg(id)) && requete.next())
        nom = requete.value(0).toString();
    requete = QSqlQuery();
    connexion = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("lecture"));
    return nom;
}

// The worker's update waits for the lock; the order from this thread stops it there: the worker
// reads the server's "interrupted", nothing of its statement runs on, and the lock's end does not
// bring it back.
void tst_SessionServeur::arreteeDepuisUnAutreThread()
{
    SessionVerrouMariaDB verrou(m_mariaDB);
    QVERIFY2(verrou.Verrouiller({QStringLiteral("Fiches")}), qPrintable(verrou.Erreur()));
    std::promise<SessionServeur> sessionPrete;
    std::future<SessionServeur> session = sessionPrete.get_future();
    std::promise<QString> erreurPrete;
    std::future<QString> erreurTravail = erreurPrete.get_future();
    std::promise<void> fermer;
    std::thread travail([&, fin = fermer.get_future()] {
        {
            QSqlDatabase connexion = Ouvrir(QStringLiteral("travail"));
            sessionPrete.set_value(SessionServeur(connexion));
            QSqlQuery requete(connexion);
            requete.exec(QStringLiteral("UPDATE Fiches SET Nom = 'pendant' WHERE Id = 1"));
            erreurPrete.set_value(requete.lastError().nativeErrorCode());
            // Its session stays open while the test looks at what it runs.
            fin.wait();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("travail"));
    });
    const auto joindre = qScopeGuard([&] {
        verrou.Liberer();
        fermer.set_value();
        travail.join();
    });
    const SessionServeur cible = session.get();
    QVERIFY(cible.Valide());
    QTRY_VERIFY_WITH_TIMEOUT(verrou.RequetesDeSession(cible.Identifiant()).size() == 1, 30000);
    QCOMPARE(cible.ArreterRequete(), SessionServeur::Arret::Arrete);
    QVERIFY(erreurTravail.wait_for(std::chrono::seconds(60)) == std::future_status::ready);
    QVERIFY(SessionServeur::EstInterrompue(erreurTravail.get()));
    // The server answers a stopped statement a moment before it shows its session idle; one left
    // running would stay, waiting on the lock the test still holds.
    QTRY_COMPARE_WITH_TIMEOUT(verrou.RequetesDeSession(cible.Identifiant()), QStringList(), 10000);
    QVERIFY2(verrou.Liberer(), qPrintable(verrou.Erreur()));
    QCOMPARE(Nom(1), QStringLiteral("avant"));
}

// Between two statements there is nothing to stop: the order stops neither this session's next
// statement nor any other.
void tst_SessionServeur::rienEnCoursRienArrete()
{
    {
        QSqlDatabase connexion = Ouvrir(QStringLiteral("repos"));
        const SessionServeur session(connexion);
        QVERIFY(session.Valide());
        QSqlQuery requete(connexion);
        QVERIFY(requete.exec(QStringLiteral("SELECT CONNECTION_ID()")) && requete.next());
        QCOMPARE(requete.value(0).toULongLong(), session.Identifiant());
        QCOMPARE(session.ArreterRequete(), SessionServeur::Arret::RienEnCours);
        QVERIFY2(requete.exec(QStringLiteral("UPDATE Fiches SET Nom = 'suivante' WHERE Id = 2")),
                 qPrintable(requete.lastError().text()));
        QCOMPARE(session.Existe(), std::optional<bool>(true));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("repos"));
    QCOMPARE(Nom(2), QStringLiteral("suivante"));
}

// A session whose client can no longer be reached is ended on the server: its open transaction is
// undone and its row lock freed for the others.
void tst_SessionServeur::sessionTerminee()
{
    SessionServeur session;
    {
        QSqlDatabase connexion = Ouvrir(QStringLiteral("abandon"));
        session = SessionServeur(connexion);
        QSqlQuery requete(connexion);
        QVERIFY(requete.exec(QStringLiteral("START TRANSACTION")));
        QVERIFY(requete.exec(QStringLiteral("UPDATE Fiches SET Nom = 'jamais' WHERE Id = 1")));
        QCOMPARE(session.Existe(), std::optional<bool>(true));
        QVERIFY(session.Terminer());
        QTRY_COMPARE_WITH_TIMEOUT(session.Existe(), std::optional<bool>(false), 30000);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("abandon"));
    QCOMPARE(Nom(1), QStringLiteral("avant"));
    SessionVerrouMariaDB autre(m_mariaDB);
    QVERIFY2(autre.Executer(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 5")),
             qPrintable(autre.Erreur()));
    QVERIFY2(autre.Executer(QStringLiteral("UPDATE Fiches SET Nom = 'libre' WHERE Id = 1")),
             qPrintable(autre.Erreur()));
    QCOMPARE(Nom(1), QStringLiteral("libre"));
    // Ending it again is no failure.
    QVERIFY(session.Terminer());
}

void tst_SessionServeur::connexionsSansSession()
{
    QVERIFY(!SessionServeur().Valide());
    QSqlDatabase fichier = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fichier"));
    fichier.setDatabaseName(QStringLiteral(":memory:"));
    QVERIFY(fichier.open());
    QVERIFY(!SessionServeur(fichier).Valide());
    QCOMPARE(SessionServeur(fichier).ArreterRequete(), SessionServeur::Arret::RienEnCours);
    fichier.close();
    fichier = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("fichier"));
}

namespace {

QAtomicInt doublons;
QtMessageHandler precedent = nullptr;

void CompterDoublons(QtMsgType type, const QMessageLogContext& contexte, const QString& message)
{
    if (message.contains(QLatin1String("duplicate connection name")) ||
        message.contains(QLatin1String("is still in use")))
        doublons.fetchAndAddRelaxed(1);
    precedent(type, contexte, message);
}

} // namespace

// Two threads give orders of two kinds to the same session at once, as a stop and a session's end
// do: each order has a connection of its own, none taken from under another (which crashed).
void tst_SessionServeur::ordresDeGenresDifferentsEnMemeTemps()
{
    QSqlDatabase connexion = Ouvrir(QStringLiteral("cible"));
    const SessionServeur session(connexion);
    QVERIFY(session.Valide());
    doublons = 0;
    precedent = qInstallMessageHandler(CompterDoublons);
    const auto remettre = qScopeGuard([] { qInstallMessageHandler(precedent); });
    constexpr int Tours = 40;
    auto existe = std::async(std::launch::async, [&session] {
        int vues = 0;
        for (int i = 0; i < Tours; ++i)
            vues += session.Existe() == std::optional<bool>(true) ? 1 : 0;
        return vues;
    });
    auto arrete = std::async(std::launch::async, [&session] {
        int joints = 0;
        for (int i = 0; i < Tours; ++i)
            joints += session.ArreterRequete() == SessionServeur::Arret::RienEnCours ? 1 : 0;
        return joints;
    });
    QCOMPARE(existe.get(), Tours);
    QCOMPARE(arrete.get(), Tours);
    QCOMPARE(doublons.loadRelaxed(), 0);
    connexion.close();
    connexion = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("cible"));
}

QTEST_GUILESS_MAIN(tst_SessionServeur)
#include "tst_SessionServeur.moc"
