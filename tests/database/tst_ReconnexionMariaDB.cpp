// ctest-labels: mariadb
// A MariaDB server that goes away under the program's connections: stopped or killed and started
// again between two statements, killed while a statement ran, paused so that it never answers.
// The server is the test's own, never the shared one.
#include "database/ArretInstruction.h"
#include "database/AttenteServeur.h"
#include "database/BorneRequete.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBDMySQL.h"
#include "database/ServeurIndisponible.h"
#include "database/SessionServeur.h"
#include "database/dataset/ChargeurLignes.h"
#include "database/dataset/DataSet.h"
#include "database/dataset/DialecteSGBD.h"
#include "support/AvisRelevees.h"
#include "support/MandataireTcp.h"
#include "support/ServeurMariaDBPrive.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <future>
#include <mutex>

#include <signal.h>

namespace {

enum class Depart
{
    Tue,
    Arrete
};
enum class Chemin
{
    Requete,
    Dataset
};

} // namespace

class tst_ReconnexionMariaDB : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void serveurRelanceAvantEcriture_data();
    void serveurRelanceAvantEcriture();
    void transactionPerdueNonRejouee();
    void serveurTuePendantEcriture_data();
    void serveurTuePendantEcriture();
    void serveurSuspendu();
    void finDeSessionUnOrdreSuffit();
    void finDeSessionTravailCoupe();
    void instructionLongueServeurVivant();
    void chargeurFermeSurServeurMuet();

private:
    QString Adresse(int port) const { return QStringLiteral("127.0.0.1:%1").arg(port); }
    std::unique_ptr<SGBDMySQL> Connecter(int port);
    QVariant Lire(const QString& sql);
    // The settings row as a dialog edits it: through a dataset on the connection.
    static std::unique_ptr<DataSet> OuvrirReglages(SGBDMySQL& sgbd);

    ServeurMariaDBPrive m_serveur;
};

void tst_ReconnexionMariaDB::initTestCase()
{
    const QString erreur = m_serveur.Demarrer();
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    SGBDMySQL administration;
    QVERIFY(administration.Connecter(Adresse(m_serveur.Port()), QStringLiteral("mysql"),
                                     m_serveur.Utilisateur(), m_serveur.MotDePasse()));
    administration.ExecuterRequete(QStringLiteral("create database essai"));
}

void tst_ReconnexionMariaDB::init()
{
    const std::unique_ptr<SGBDMySQL> sgbd = Connecter(m_serveur.Port());
    QVERIFY(sgbd);
    sgbd->ExecuterRequete(QStringLiteral("drop table if exists [Reglages]"));
    sgbd->ExecuterRequete(QStringLiteral("create table [Reglages] ([Id] int not null primary key, "
                                         "[Valeur] varchar(100), [Compte] int not null default 0)"));
    sgbd->ExecuterRequete(QStringLiteral("insert into [Reglages] ([Id], [Valeur]) values (1, 'avant')"));
}

void tst_ReconnexionMariaDB::cleanupTestCase()
{
    AttenteServeur::Arreter();
}

std::unique_ptr<SGBDMySQL> tst_ReconnexionMariaDB::Connecter(int port)
{
    auto sgbd = std::make_unique<SGBDMySQL>();
    if (!sgbd->Connecter(Adresse(port), QStringLiteral("essai"), m_serveur.Utilisateur(),
                         m_serveur.MotDePasse()))
        return nullptr;
    return sgbd;
}

std::unique_ptr<DataSet> tst_ReconnexionMariaDB::OuvrirReglages(SGBDMySQL& sgbd)
{
    auto reglages = std::make_unique<DataSet>(sgbd.Connexion());
    reglages->SetDialect(std::make_shared<DialecteSGBD>(sgbd));
    reglages->SetSQL(QStringLiteral("select * from Reglages"));
    reglages->Open();
    return reglages;
}

QVariant tst_ReconnexionMariaDB::Lire(const QString& sql)
{
    const std::unique_ptr<SGBDMySQL> sgbd = Connecter(m_serveur.Port());
    if (!sgbd)
        return {};
    RequeteLiberee requete(sgbd->OuvrirRequete(sql));
    return requete->Eof() ? QVariant() : requete->Valeur(0);
}

void tst_ReconnexionMariaDB::serveurRelanceAvantEcriture_data()
{
    QTest::addColumn<Depart>("depart");
    QTest::addColumn<Chemin>("chemin");
    QTest::newRow("killed, statement") << Depart::Tue << Chemin::Requete;
    QTest::newRow("killed, dataset") << Depart::Tue << Chemin::Dataset;
    QTest::newRow("stopped, statement") << Depart::Arrete << Chemin::Requete;
    QTest::newRow("stopped, dataset") << Depart::Arrete << Chemin::Dataset;
}

// The server went away and came back while the connection was idle: the write finds the old
// connection closed before it sends anything, goes on a new one, and the value is saved.
void tst_ReconnexionMariaDB::serveurRelanceAvantEcriture()
{
    QFETCH(Depart, depart);
    QFETCH(Chemin, chemin);
    const std::unique_ptr<SGBDMySQL> sgbd = Connecter(m_serveur.Port());
    QVERIFY(sgbd);
    const std::unique_ptr<DataSet> ouvert = OuvrirReglages(*sgbd);
    DataSet& reglages = *ouvert;
    QCOMPARE(reglages.FieldByName(QStringLiteral("Valeur")).AsString(), QStringLiteral("avant"));

    if (depart == Depart::Arrete)
        m_serveur.Arreter();
    const QString relance = m_serveur.Relancer();
    QVERIFY2(relance.isEmpty(), qPrintable(relance));

    try {
        if (chemin == Chemin::Requete) {
            QCOMPARE(
                sgbd->ExecuterRequete(QStringLiteral("update Reglages set Valeur = 'apres' where Id = 1")),
                1);
        } else {
            reglages.Edit();
            reglages.FieldByName(QStringLiteral("Valeur")).SetAsString(QStringLiteral("apres"));
            reglages.Post();
            QCOMPARE(reglages.CurrentState(), DataSet::State::Browse);
        }
    } catch (const ErreurBaseDeDonnees& erreur) {
        QFAIL(qPrintable(QStringLiteral("the first write after the restart failed: ") + erreur.Message()));
    }
    QCOMPARE(Lire(QStringLiteral("select Valeur from Reglages where Id = 1")).toString(),
             QStringLiteral("apres"));
}

// A transaction was under way when the server went: the server undid it, so its next statement
// must not run alone on a new connection as if the earlier ones had been saved.
void tst_ReconnexionMariaDB::transactionPerdueNonRejouee()
{
    const std::unique_ptr<SGBDMySQL> sgbd = Connecter(m_serveur.Port());
    QVERIFY(sgbd);
    QSqlDatabase connexion = sgbd->Connexion();
    QVERIFY(connexion.transaction());
    sgbd->ExecuterRequete(QStringLiteral("update Reglages set Valeur = 'partiel' where Id = 1"));
    const QString relance = m_serveur.Relancer();
    QVERIFY2(relance.isEmpty(), qPrintable(relance));
    try {
        sgbd->ExecuterRequete(QStringLiteral("update Reglages set Compte = 5 where Id = 1"));
        QFAIL("the rest of a lost transaction ran on its own");
    } catch (const ErreurBaseDeDonnees& erreur) {
        QVERIFY(erreur.ConnexionPerdue());
        QCOMPARE(
            erreur.Message(),
            QStringLiteral("The database server %1 does not answer: it closed the connection (it stopped or "
                           "restarted) during the work under way, which it has undone. Check that the "
                           "server runs, then try again.")
                .arg(Adresse(m_serveur.Port())));
    }
    QCOMPARE(Lire(QStringLiteral("select concat(Valeur, Compte) from Reglages where Id = 1")).toString(),
             QStringLiteral("avant0"));
    // The next piece of work goes on a new connection.
    QCOMPARE(sgbd->ExecuterRequete(QStringLiteral("update Reglages set Compte = 1 where Id = 1")), 1);
}

void tst_ReconnexionMariaDB::serveurTuePendantEcriture_data()
{
    QTest::addColumn<Chemin>("chemin");
    QTest::newRow("statement") << Chemin::Requete;
    QTest::newRow("dataset") << Chemin::Dataset;
}

// The server did the write and died before its reply came: the statement may have run, so it is
// not sent again (it would count twice); the user reads a plain message, keeps the typed value,
// and the program goes on once the server is back.
void tst_ReconnexionMariaDB::serveurTuePendantEcriture()
{
    QFETCH(Chemin, chemin);
    MandataireTcp relais(m_serveur.Port());
    QVERIFY(relais.Ecouter());
    const std::unique_ptr<SGBDMySQL> sgbd = Connecter(relais.Port());
    QVERIFY(sgbd);
    const std::unique_ptr<DataSet> ouvert = OuvrirReglages(*sgbd);
    DataSet& reglages = *ouvert;
    const qint64 pid = m_serveur.Pid();
    relais.CouperApresReponse("Compte", [pid] { ::kill(static_cast<pid_t>(pid), SIGKILL); });

    QString message;
    try {
        if (chemin == Chemin::Requete) {
            sgbd->ExecuterRequete(QStringLiteral("update Reglages set Compte = Compte + 1 where Id = 1"));
        } else {
            reglages.Edit();
            reglages.FieldByName(QStringLiteral("Compte")).SetAsInteger(1);
            reglages.FieldByName(QStringLiteral("Valeur")).SetAsString(QStringLiteral("saisie"));
            reglages.Post();
        }
        QFAIL("the write reported success without the server's answer");
    } catch (const ErreurBaseDeDonnees& erreur) {
        QVERIFY(erreur.ConnexionPerdue());
        message = erreur.Message();
    }
    QVERIFY(relais.Coupe());
    QCOMPARE(message, QStringLiteral("The connection to the database server %1 was lost during the statement "
                                     "(the server stopped, or a network failed). The change was not "
                                     "confirmed by the server: once it answers, look whether it is there "
                                     "before making it again.")
                          .arg(Adresse(relais.Port())));
    if (chemin == Chemin::Dataset) {
        QCOMPARE(reglages.CurrentState(), DataSet::State::Edit);
        QCOMPARE(reglages.FieldByName(QStringLiteral("Valeur")).AsString(), QStringLiteral("saisie"));
    }

    const QString relance = m_serveur.Relancer();
    QVERIFY2(relance.isEmpty(), qPrintable(relance));
    // Done once by the server, never sent again.
    QCOMPARE(Lire(QStringLiteral("select Compte from Reglages where Id = 1")).toInt(), 1);
    if (chemin == Chemin::Dataset) {
        reglages.Post();
        QCOMPARE(Lire(QStringLiteral("select Valeur from Reglages where Id = 1")).toString(),
                 QStringLiteral("saisie"));
    } else {
        QCOMPARE(sgbd->ExecuterRequete(QStringLiteral("update Reglages set Valeur = 'ensuite' where Id = 1")),
                 1);
    }
}

// A paused server accepts the statement and never answers: the window's connections give up after
// their short bound (the order to stop the statement cannot reach the server either, so the
// connection is cut) with a plain message, and meanwhile the watcher has the wait shown.
void tst_ReconnexionMariaDB::serveurSuspendu()
{
    auto avis = std::make_shared<AvisRelevees>();
    AttenteServeur::Surveiller(avis, std::chrono::milliseconds(1000));
    const std::unique_ptr<SGBDMySQL> sgbd = Connecter(m_serveur.Port());
    QVERIFY(sgbd);
    QSqlDatabase connexion = sgbd->Connexion();
    BorneRequete::DefinirBorne(connexion, std::chrono::seconds(SGBDMySQL::DelaiReponseFenetreS));
    QCOMPARE(sgbd->ExecuterRequete(QStringLiteral("update Reglages set Valeur = 'pret' where Id = 1")), 1);

    m_serveur.Suspendre();
    QElapsedTimer chrono;
    chrono.start();
    QString message;
    try {
        sgbd->ExecuterRequete(QStringLiteral("update Reglages set Valeur = 'pendant' where Id = 1"));
        QFAIL("a paused server answered");
    } catch (const ErreurBaseDeDonnees& erreur) {
        QVERIFY(erreur.ConnexionPerdue());
        message = erreur.Message();
    }
    const qint64 attente = chrono.elapsed();
    m_serveur.Reprendre();

    const QString adresse = Adresse(m_serveur.Port());
    QCOMPARE(message,
             QStringLiteral("The database server %1 does not answer: no reply came within 15 seconds, "
                            "and a second connection could not reach it either, so the program stopped "
                            "waiting. The change was not confirmed by the server: once it answers, look "
                            "whether it is there before making it again.")
                 .arg(adresse));
    // Bounded: the bound and the order's own wait, not the server's pause (which lasts until the test ends
    // it).
    QVERIFY2(attente >= (SGBDMySQL::DelaiReponseFenetreS - 1) * 1000 && attente < 60000,
             qPrintable(QString::number(attente)));
    const QString texte =
        QStringLiteral("Waiting for the database server %1 to finish the program's request.\nThe "
                       "program stops waiting after 15 seconds.")
            .arg(adresse);
    QVERIFY2(avis->Textes().contains(texte), qPrintable(avis->Textes().join(u'|')));
    QVERIFY(avis->AttendreMasque());

    // The server is back: the next statement goes on a new connection. The one that timed out
    // may have run meanwhile; the user decides whether to save again.
    QCOMPARE(sgbd->ExecuterRequete(QStringLiteral("update Reglages set Compte = 7 where Id = 1")), 1);
    QCOMPARE(Lire(QStringLiteral("select Compte from Reglages where Id = 1")).toInt(), 7);
    AttenteServeur::Arreter();
    QVERIFY(!avis->Visible());
}

// At the session's end a live server still takes the orders; a paused one is tried once: the order
// that cannot reach it marks it away, and no other is tried (each would wait its time-out in turn).
void tst_ReconnexionMariaDB::finDeSessionUnOrdreSuffit()
{
    const std::unique_ptr<SGBDMySQL> sgbd = Connecter(m_serveur.Port());
    QVERIFY(sgbd);
    const SessionServeur session(sgbd->Connexion());
    QVERIFY(session.Valide());
    ServeurIndisponible::Retabli();
    ServeurIndisponible::NePlusAttendre();
    SessionServeur::AbregerOrdres();
    bool suspendu = false;
    const auto remettre = qScopeGuard([&] {
        if (suspendu)
            m_serveur.Reprendre();
        ServeurIndisponible::NePlusAttendre(false);
        SessionServeur::AbregerOrdres(false);
        ServeurIndisponible::Retabli();
    });
    QString raison;
    QCOMPARE(session.Existe(&raison), std::optional<bool>(true));
    QCOMPARE(session.ArreterRequete(&raison), SessionServeur::Arret::RienEnCours);
    QVERIFY(!ServeurIndisponible::Indisponible());

    m_serveur.Suspendre();
    suspendu = true;
    const QString renonce =
        QStringLiteral("the server was found away at the session's end: no order is tried.");
    QCOMPARE(session.ArreterRequete(&raison), SessionServeur::Arret::Injoignable);
    QVERIFY2(!raison.isEmpty() && raison != renonce, qPrintable(raison));
    QVERIFY(ServeurIndisponible::Indisponible());
    QCOMPARE(session.ArreterRequete(&raison), SessionServeur::Arret::Injoignable);
    QCOMPARE(raison, renonce);
    QVERIFY(!session.Terminer(&raison));
    QCOMPARE(raison, renonce);
    QCOMPARE(session.Existe(&raison), std::optional<bool>());
    QCOMPARE(raison, renonce);
}

// At the session's end, a worker's statement on a paused server that the end stops fails at once:
// the order cannot reach the server, and the worker's connection is cut rather than left to its
// read time-out of minutes.
void tst_ReconnexionMariaDB::finDeSessionTravailCoupe()
{
    ArretInstruction arret;
    // The worker's connection open, then the server paused, then its statement sent.
    std::promise<bool> ouverte;
    std::promise<void> suspendu;
    std::promise<void> envoyee;
    auto travail = std::async(std::launch::async, [&] {
        QString issue;
        {
            QSqlDatabase base =
                m_serveur.AjouterConnexion(QStringLiteral("travail"), QStringLiteral("essai"));
            SGBDMySQL::DefinirDelaiLecture(base, SGBDMySQL::DelaiLectureS);
            const bool ouvert = base.open();
            if (ouvert)
                arret.Preparer(base);
            ouverte.set_value(ouvert);
            suspendu.get_future().wait();
            try {
                arret.Executer([&] {
                    QSqlQuery requete(base);
                    envoyee.set_value();
                    if (!requete.exec(QStringLiteral("update Reglages set Valeur = 'travail' where Id = 1")))
                        throw ErreurBaseDeDonnees(requete.lastError());
                });
                issue = QStringLiteral("done");
            } catch (const ArretInstruction::Arret&) {
                issue = QStringLiteral("stopped");
            } catch (const ErreurBaseDeDonnees& erreur) {
                issue = erreur.Message();
            }
            arret.Oublier();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("travail"));
        return issue;
    });
    const bool ouvert = ouverte.get_future().get();
    m_serveur.Suspendre();
    // The session ends and the server was found away.
    ServeurIndisponible::NePlusAttendre();
    ServeurIndisponible::Noter();
    const auto remettre = qScopeGuard([&] {
        m_serveur.Reprendre();
        ServeurIndisponible::NePlusAttendre(false);
        ServeurIndisponible::Retabli();
    });
    std::future<void> envoi = envoyee.get_future();
    suspendu.set_value();
    QVERIFY(ouvert);
    envoi.wait();
    arret.Arreter();
    // Far below the read time-out: its end is waited for, never raced.
    QVERIFY2(travail.wait_for(std::chrono::seconds(SGBDMySQL::DelaiLectureS / 5)) ==
                 std::future_status::ready,
             "the worker still waits for the paused server");
    QCOMPARE(travail.get(), QStringLiteral("stopped"));
}

// A live server runs the window's statement long: the notice waits for it to finish, and says
// neither that the server does not answer nor anything of saving (the statement is a read).
void tst_ReconnexionMariaDB::instructionLongueServeurVivant()
{
    const std::unique_ptr<SGBDMySQL> sgbd = Connecter(m_serveur.Port());
    QVERIFY(sgbd);
    const SessionServeur session(sgbd->Connexion());
    QVERIFY(session.Valide());
    std::atomic<bool> arrete{false};
    // The notice shown, the statement is stopped on the server: the call ends once it was seen.
    auto avis = std::make_shared<AvisRelevees>([session, &arrete] {
        const QDeadlineTimer limite(60000);
        SessionServeur::Arret arret = SessionServeur::Arret::RienEnCours;
        while (arret == SessionServeur::Arret::RienEnCours && !limite.hasExpired())
            arret = session.ArreterRequete();
        arrete = arret == SessionServeur::Arret::Arrete;
    });
    AttenteServeur::Surveiller(avis, std::chrono::milliseconds(200));
    try {
        RequeteLiberee requete(sgbd->OuvrirRequete(QStringLiteral("select sleep(120)")));
    } catch (const ErreurBaseDeDonnees& erreur) {
        QVERIFY2(SessionServeur::EstInterrompue(erreur.CodeNatif()), qPrintable(erreur.Message()));
    }
    QVERIFY(avis->AttendreMasque());
    AttenteServeur::Arreter();
    QVERIFY(arrete);
    const QStringList textes = avis->Textes();
    QCOMPARE(textes.size(), 1);
    QVERIFY2(textes.first().startsWith(
                 QStringLiteral("Waiting for the database server %1 to finish the program's request.\n")
                     .arg(Adresse(m_serveur.Port()))),
             qPrintable(textes.first()));
    QVERIFY2(!textes.first().contains(QLatin1String("answer")), qPrintable(textes.first()));
    QVERIFY2(!textes.first().contains(QLatin1String("sav"), Qt::CaseInsensitive), qPrintable(textes.first()));
}

// A grid closes while its loader's count waits on a server that stopped answering: the order to
// stop it cannot reach the server, so its connection is cut, and the grid is not held for the
// read time-out.
void tst_ReconnexionMariaDB::chargeurFermeSurServeurMuet()
{
    const std::unique_ptr<SGBDMySQL> sgbd = Connecter(m_serveur.Port());
    QVERIFY(sgbd);
    auto chargeur = std::make_unique<ChargeurLignes>(sgbd->Connexion());
    std::promise<void> suspendu;
    std::atomic<bool> fait{false};
    // The loader's first statement goes to a server paused just before it.
    ChargeurLignes::DefinirAvantInstruction([&](const QString&) {
        if (!fait.exchange(true)) {
            m_serveur.Suspendre();
            suspendu.set_value();
        }
    });
    const auto remettre = qScopeGuard([&] {
        ChargeurLignes::DefinirAvantInstruction(nullptr);
        if (fait)
            m_serveur.Reprendre();
        ServeurIndisponible::Retabli();
    });
    QSignalSpy comptes(chargeur.get(), &ChargeurLignes::compteLu);
    chargeur->DemanderCompte(1, LecteurPages(QStringLiteral("select * from Reglages"), {}, {},
                                             std::make_shared<DialecteSGBD>(*sgbd), 1));
    suspendu.get_future().wait();
    QElapsedTimer chrono;
    chrono.start();
    chargeur.reset();
    qInfo("the loader went in %lld ms", static_cast<long long>(chrono.elapsed()));
    // Far below the read time-out, which it waited before.
    QVERIFY2(chrono.elapsed() < SGBDMySQL::DelaiLectureS * 1000 / 5,
             qPrintable(QString::number(chrono.elapsed())));
    QVERIFY(comptes.isEmpty());
}

QTEST_MAIN(tst_ReconnexionMariaDB)
#include "tst_ReconnexionMariaDB.moc"
