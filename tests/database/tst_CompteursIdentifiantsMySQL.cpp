// ctest-labels: mariadb
// The counters' flag on a MariaDB server of the test's own, where statements the program gives up
// may still run on the server later: a flag nobody's live draw holds is taken over at once, a live
// draw is waited for on the server, and a draw given up never leaves the flag held. (The SQLite
// cases are in tst_CompteursIdentifiants: there a statement never outlives its call.)
#include "database/BorneRequete.h"
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBDMySQL.h"
#include "database/SessionServeur.h"
#include "support/HorlogeManuelle.h"
#include "support/ServeurMariaDBPrive.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <future>
#include <thread>

class tst_CompteursIdentifiantsMySQL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void drapeauSansTirageRepris();
    void tirageVivantAttendu();
    void tirageAbandonneNeLaissePasLeDrapeau();

private:
    std::unique_ptr<SGBDMySQL> Connecter();
    int Lire(const QString& sql);
    bool ExecuterAutre(const QString& sql);

    ServeurMariaDBPrive m_serveur;
    std::unique_ptr<SGBDMySQL> m_sgbd;
};

void tst_CompteursIdentifiantsMySQL::initTestCase()
{
    const QString erreur = m_serveur.Demarrer();
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    const QString base = m_serveur.CreerBase(QStringLiteral("essai"));
    QVERIFY2(base.isEmpty(), qPrintable(base));
    m_serveur.AjouterConnexion(QStringLiteral("autre"), QStringLiteral("essai"));
}

std::unique_ptr<SGBDMySQL> tst_CompteursIdentifiantsMySQL::Connecter()
{
    return m_serveur.Connecter(QStringLiteral("essai"));
}

// The window's connection, its bound short: a draw that waited for the flag would be stopped.
void tst_CompteursIdentifiantsMySQL::init()
{
    m_sgbd = Connecter();
    QVERIFY(m_sgbd);
    m_sgbd->ExecuterRequete(QStringLiteral("drop table if exists [Compteurs]"));
    m_sgbd->ExecuterRequete(QStringLiteral("create table [Compteurs] ([Indice Auto] int primary key, "
                                           "[Indice Destinataire] int, [Verrou] int not null default 0)"));
    m_sgbd->ExecuterRequete(QStringLiteral("insert into [Compteurs] values (1, 100, 0)"));
    BorneRequete::DefinirBorne(m_sgbd->Connexion(), std::chrono::milliseconds(1500));
}

void tst_CompteursIdentifiantsMySQL::cleanup()
{
    BorneRequete::DefinirBorne(m_sgbd->Connexion(), std::chrono::milliseconds(0));
    m_sgbd.reset();
    QSqlDatabase::database(QStringLiteral("autre"), false).close();
}

int tst_CompteursIdentifiantsMySQL::Lire(const QString& sql)
{
    QSqlQuery requete(QSqlDatabase::database(QStringLiteral("autre")));
    return requete.exec(sql) && requete.next() ? requete.value(0).toInt() : -1;
}

bool tst_CompteursIdentifiantsMySQL::ExecuterAutre(const QString& sql)
{
    QSqlQuery requete(QSqlDatabase::database(QStringLiteral("autre")));
    if (requete.exec(sql))
        return true;
    qWarning("%s: %s", qPrintable(sql), qPrintable(requete.lastError().text()));
    return false;
}

// A flag set with nobody's draw alive (a draw that died, or statements the server ran after the
// program gave them up): the next draw takes it over at once, within the window's short bound, and
// leaves it clear.
void tst_CompteursIdentifiantsMySQL::drapeauSansTirageRepris()
{
    QVERIFY(ExecuterAutre(QStringLiteral("update Compteurs set Verrou = 1")));
    CompteursIdentifiants compteurs(*m_sgbd);
    compteurs.DefinirVerrouPosteActif(true);
    for (int attendu = 101; attendu <= 103; ++attendu)
        QCOMPARE(compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Destinataire"), m_sgbd->Connexion(), 1),
                 attendu);
    QCOMPARE(Lire(QStringLiteral("select Verrou from Compteurs")), 0);
    QCOMPARE(Lire(QStringLiteral("select IS_USED_LOCK(CONCAT('email.Compteurs.', MD5(DATABASE())))")), 0);
}

// Another workstation's draw holds the server-side lock: this draw waits for it, one pause at a
// time, and goes on at its next try once that draw ended.
void tst_CompteursIdentifiantsMySQL::tirageVivantAttendu()
{
    QVERIFY(ExecuterAutre(QStringLiteral("DO GET_LOCK(CONCAT('email.Compteurs.', MD5(DATABASE())), 0)")));
    QVERIFY(ExecuterAutre(QStringLiteral("update Compteurs set Verrou = 1")));
    HorlogeManuelle horloge;
    std::future<int> tirage = std::async(std::launch::async, [&] {
        const std::unique_ptr<SGBDMySQL> poste = Connecter();
        if (!poste)
            return -1;
        CompteursIdentifiants autre(*poste);
        autre.DefinirVerrouPosteActif(true);
        try {
            return autre.ObtenirNouvelIndice(QStringLiteral("Indice Destinataire"), poste->Connexion(), 1);
        } catch (const ErreurBaseDeDonnees&) {
            return -2;
        }
    });
    // The draw waits, its pause taken on the clock; the other ends its draw meanwhile.
    QVERIFY(horloge.AvancerApresAttente(0, 60000));
    QCOMPARE(Lire(QStringLiteral("select Verrou from Compteurs")), 1);
    QVERIFY(ExecuterAutre(QStringLiteral("update Compteurs set Verrou = 0")));
    QVERIFY(ExecuterAutre(QStringLiteral("DO RELEASE_LOCK(CONCAT('email.Compteurs.', MD5(DATABASE())))")));
    horloge.AvancerAChaqueAttente(true);
    QCOMPARE(tirage.get(), 101);
    QCOMPARE(Lire(QStringLiteral("select Verrou from Compteurs")), 0);
}

// The server pauses under a draw: the program gives it up (the order to stop it cannot reach the
// server either). Once the server runs again, whatever of the draw it ran, the flag is not held: the
// next draw, within the short bound, gets the next number and leaves the flag clear.
void tst_CompteursIdentifiantsMySQL::tirageAbandonneNeLaissePasLeDrapeau()
{
    CompteursIdentifiants compteurs(*m_sgbd);
    compteurs.DefinirVerrouPosteActif(true);
    QCOMPARE(compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Destinataire"), m_sgbd->Connexion(), 1),
             101);
    const SessionServeur abandonnee(m_sgbd->Connexion());
    m_serveur.Suspendre();
    try {
        compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Destinataire"), m_sgbd->Connexion(), 1);
        m_serveur.Reprendre();
        QFAIL("a paused server answered");
    } catch (const ErreurBaseDeDonnees& erreur) {
        m_serveur.Reprendre();
        QVERIFY(erreur.ConnexionPerdue());
    }
    QTRY_COMPARE_WITH_TIMEOUT(abandonnee.Existe(), std::optional<bool>(false), 60000);
    const int suivant =
        compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Destinataire"), m_sgbd->Connexion(), 1);
    QVERIFY2(suivant == 102 || suivant == 103, qPrintable(QString::number(suivant)));
    QCOMPARE(Lire(QStringLiteral("select Verrou from Compteurs")), 0);
    QCOMPARE(Lire(QStringLiteral("select IS_USED_LOCK(CONCAT('email.Compteurs.', MD5(DATABASE())))")), 0);
}

QTEST_GUILESS_MAIN(tst_CompteursIdentifiantsMySQL)
#include "tst_CompteursIdentifiantsMySQL.moc"
