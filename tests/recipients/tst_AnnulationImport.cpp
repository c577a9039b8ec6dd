// ctest-labels: mariadb
// The undo of a list's last import on a server of the test's own: stopped at the window's bound
// (a table lock another session holds makes it long), it is undone there and the same import is
// offered again; cut off by a server that stopped answering, its outcome unknown, the next undo
// finds out what became of it and never reaches the import before.
#include "database/BorneRequete.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBDMySQL.h"
#include "database/SessionServeur.h"
#include "recipients/AnnulationImport.h"
#include "support/ServeurMariaDBPrive.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

class tst_AnnulationImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void annulationNommee();
    void arreteeALaBorneRejouable();
    void issueInconnueNeVaPasPlusLoin();

private:
    int Lignes(int import);
    bool ExecuterAutreSession(const QString& sql);
    QStringList RequetesDeSession(quint64 session);

    ServeurMariaDBPrive m_serveur;
    std::unique_ptr<SGBDMySQL> m_sgbd;
};

void tst_AnnulationImport::initTestCase()
{
    const QString erreur = m_serveur.Demarrer();
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    const QString base = m_serveur.CreerBase(QStringLiteral("essai"));
    QVERIFY2(base.isEmpty(), qPrintable(base));
    m_serveur.AjouterConnexion(QStringLiteral("autre"), QStringLiteral("essai"));
}

// Imports 2 (3 rows) and 4 (5 rows) and a row typed in.
void tst_AnnulationImport::init()
{
    m_sgbd = m_serveur.Connecter(QStringLiteral("essai"));
    QVERIFY(m_sgbd);
    m_sgbd->ExecuterRequete(QStringLiteral("drop table if exists [Destinataires1]"));
    m_sgbd->ExecuterRequete(QStringLiteral("create table [Destinataires1] ([Indice Auto] int primary key, "
                                           "[Email] varchar(80), [Indice Import] int)"));
    m_sgbd->ExecuterRequete(QStringLiteral(
        "insert into [Destinataires1] values (1, 'hand@a.fr', -1), (2, 'a@a.fr', 2), (3, 'b@a.fr', 2), "
        "(4, 'c@a.fr', 2), (5, 'd@a.fr', 4), (6, 'e@a.fr', 4), (7, 'f@a.fr', 4), (8, 'g@a.fr', 4), "
        "(9, 'h@a.fr', 4)"));
    BorneRequete::DefinirBorne(m_sgbd->Connexion(), std::chrono::milliseconds(800));
}

void tst_AnnulationImport::cleanup()
{
    BorneRequete::DefinirBorne(m_sgbd->Connexion(), std::chrono::milliseconds(0));
    m_sgbd.reset();
    QSqlDatabase::database(QStringLiteral("autre"), false).close();
}

bool tst_AnnulationImport::ExecuterAutreSession(const QString& sql)
{
    QSqlDatabase autre = QSqlDatabase::database(QStringLiteral("autre"));
    QSqlQuery requete(autre);
    if (requete.exec(sql))
        return true;
    qWarning("%s: %s", qPrintable(sql), qPrintable(requete.lastError().text()));
    return false;
}

int tst_AnnulationImport::Lignes(int import)
{
    QSqlQuery requete(QSqlDatabase::database(QStringLiteral("autre")));
    if (!requete.exec(
            QStringLiteral("SELECT COUNT(*) FROM Destinataires1 WHERE `Indice Import` = %1").arg(import)) ||
        !requete.next())
        return -1;
    return requete.value(0).toInt();
}

QStringList tst_AnnulationImport::RequetesDeSession(quint64 session)
{
    QStringList requetes;
    QSqlQuery requete(QSqlDatabase::database(QStringLiteral("autre")));
    if (!requete.exec(QStringLiteral("SHOW FULL PROCESSLIST")))
        return {requete.lastError().text()};
    while (requete.next())
        if (requete.value(0).toULongLong() == session &&
            requete.value(4).toString() != QLatin1String("Sleep"))
            requetes << requete.value(7).toString();
    return requetes;
}

// The question names the import and its rows; the delete takes that import only.
void tst_AnnulationImport::annulationNommee()
{
    AnnulationImport annulation(*m_sgbd, QStringLiteral("Destinataires1"), {});
    QCOMPARE(annulation.Preparer(), AnnulationImport::Etape::AConfirmer);
    QCOMPARE(annulation.Numero(), 4);
    QCOMPARE(annulation.Designation(),
             QStringLiteral("The last import is number 4: its 5 row(s) will be deleted."));
    QCOMPARE(annulation.Supprimer(nullptr), 5);
    QCOMPARE(Lignes(4), 0);
    QCOMPARE(Lignes(2), 3);
    AnnulationImport suivante(*m_sgbd, QStringLiteral("Destinataires1"), {});
    QCOMPARE(suivante.Preparer(), AnnulationImport::Etape::AConfirmer);
    QCOMPARE(suivante.Designation(),
             QStringLiteral("The last import is number 2: its 3 row(s) will be deleted."));
}

// Stopped at the bound, the delete is undone on the server, nothing of it left running; the same
// import is offered again and goes once the server is free.
void tst_AnnulationImport::arreteeALaBorneRejouable()
{
    AnnulationImport annulation(*m_sgbd, QStringLiteral("Destinataires1"), {});
    QCOMPARE(annulation.Preparer(), AnnulationImport::Etape::AConfirmer);
    QVERIFY(ExecuterAutreSession(QStringLiteral("LOCK TABLES Destinataires1 WRITE")));
    const quint64 session = SessionServeur(m_sgbd->Connexion()).Identifiant();
    try {
        annulation.Supprimer(nullptr);
        QFAIL("the delete ended under the lock");
    } catch (const ErreurBaseDeDonnees& erreur) {
        QVERIFY(erreur.RequeteArretee());
        QVERIFY2(erreur.Message().contains(QLatin1String("so nothing of it was saved")),
                 qPrintable(erreur.Message()));
    }
    // The server answers a stopped statement a moment before it shows its session idle; one left
    // running would stay, waiting on the lock the test still holds.
    QTRY_COMPARE_WITH_TIMEOUT(RequetesDeSession(session), QStringList(), 10000);
    QVERIFY(ExecuterAutreSession(QStringLiteral("UNLOCK TABLES")));
    QCOMPARE(Lignes(4), 5);
    AnnulationImport encore(*m_sgbd, QStringLiteral("Destinataires1"), {});
    QCOMPARE(encore.Preparer(), AnnulationImport::Etape::AConfirmer);
    QCOMPARE(encore.Numero(), 4);
    QCOMPARE(encore.Supprimer(nullptr), 5);
    QCOMPARE(Lignes(2), 3);
}

// The server pauses under the delete: the program gives up without knowing, and the server does the
// delete once it runs again. The next undo says that import 4 is undone and deletes nothing; only
// the one after offers import 2, by its number.
void tst_AnnulationImport::issueInconnueNeVaPasPlusLoin()
{
    AnnulationImport annulation(*m_sgbd, QStringLiteral("Destinataires1"), {});
    QCOMPARE(annulation.Preparer(), AnnulationImport::Etape::AConfirmer);
    m_serveur.Suspendre();
    try {
        annulation.Supprimer(nullptr);
        m_serveur.Reprendre();
        QFAIL("a paused server answered");
    } catch (const ErreurBaseDeDonnees& erreur) {
        m_serveur.Reprendre();
        QVERIFY(erreur.ConnexionPerdue());
        QVERIFY(erreur.ServeurInjoignable());
        QVERIFY2(!erreur.Message().contains(QLatin1String("may or may not")), qPrintable(erreur.Message()));
    }
    // The delete the paused server had received lands once it runs.
    QTRY_COMPARE_WITH_TIMEOUT(Lignes(4), 0, 60000);
    AnnulationImport seconde(*m_sgbd, QStringLiteral("Destinataires1"), {});
    QCOMPARE(seconde.Preparer(), AnnulationImport::Etape::DejaAnnule);
    QCOMPARE(seconde.TexteDejaAnnule(),
             QStringLiteral("The import number 4 has been undone: none of its rows is "
                            "left. Nothing more was deleted."));
    QCOMPARE(Lignes(2), 3);
    AnnulationImport troisieme(*m_sgbd, QStringLiteral("Destinataires1"), {});
    QCOMPARE(troisieme.Preparer(), AnnulationImport::Etape::AConfirmer);
    QCOMPARE(troisieme.Numero(), 2);
}

QTEST_GUILESS_MAIN(tst_AnnulationImport)
#include "tst_AnnulationImport.moc"
