// ctest-labels: mariadb
// The window's bound on its statements: one that a busy server keeps past it (here waiting for a
// table lock another session holds) is stopped on the server, its outcome known before the caller
// hears of it; a worker's connection has no bound.
#include "database/BorneRequete.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBDMySQL.h"
#include "database/SessionServeur.h"
#include "support/BaseMariaDBTemporaire.h"
#include "support/SessionVerrouMariaDB.h"

#include <QSqlDatabase>
#include <QTest>

class tst_BorneRequete : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void arreteeAuServeur_data();
    void arreteeAuServeur();
    void finieAvantLaBorne();
    void copiesSansBorne();

private:
    QString Lire(const QString& sql);

    BaseMariaDBTemporaire m_mariaDB{QStringLiteral("email_borne")};
    std::unique_ptr<SGBDMySQL> m_sgbd;
};

void tst_BorneRequete::initTestCase()
{
    QVERIFY2(m_mariaDB.Erreur().isEmpty(), qPrintable(m_mariaDB.Erreur()));
}

void tst_BorneRequete::init()
{
    m_sgbd = m_mariaDB.Connecter();
    QVERIFY2(m_sgbd, qPrintable(m_mariaDB.Erreur()));
    m_sgbd->ExecuterRequete(QStringLiteral("drop table if exists [Fiches]"));
    m_sgbd->ExecuterRequete(
        QStringLiteral("create table [Fiches] ([Id] int primary key, [Nom] varchar(40))"));
    m_sgbd->ExecuterRequete(QStringLiteral("insert into [Fiches] values (1, 'avant'), (2, 'autre')"));
    BorneRequete::DefinirBorne(m_sgbd->Connexion(), std::chrono::milliseconds(800));
}

void tst_BorneRequete::cleanup()
{
    BorneRequete::DefinirBorne(m_sgbd->Connexion(), std::chrono::milliseconds(0));
    m_sgbd.reset();
}

QString tst_BorneRequete::Lire(const QString& sql)
{
    RequeteLiberee requete = m_sgbd->OuvrirRequete(sql);
    return requete->Eof() ? QString() : requete->Texte(0);
}

void tst_BorneRequete::arreteeAuServeur_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("texte");
    const QString adresse = m_mariaDB.Serveur();
    QTest::newRow("change") << QStringLiteral("update [Fiches] set [Nom] = 'pendant' where [Id] = 1")
                            << QStringLiteral(
                                   "The database server %1 was still busy with this change after 1 "
                                   "seconds: the program stopped it there and the server undid "
                                   "it, so nothing of it was saved. Try again when the server is "
                                   "less busy.")
                                   .arg(adresse);
    QTest::newRow("read") << QStringLiteral("select count(*) from [Fiches] where [Nom] like '%a%'")
                          << QStringLiteral("The database server %1 was still busy with this read after 1 "
                                            "seconds: the program stopped it there. Nothing was changed; try "
                                            "again when the server is less busy.")
                                 .arg(adresse);
}

// The statement waits for the lock well past the bound: it is stopped there, nothing of it stays
// running on the server, it never lands once the lock goes, and the connection goes on serving.
void tst_BorneRequete::arreteeAuServeur()
{
    QFETCH(QString, sql);
    QFETCH(QString, texte);
    SessionVerrouMariaDB verrou(m_mariaDB);
    QVERIFY2(verrou.Verrouiller({QStringLiteral("Fiches")}), qPrintable(verrou.Erreur()));
    const quint64 session = SessionServeur(m_sgbd->Connexion()).Identifiant();
    QVERIFY(session != 0);
    try {
        if (SGBD::EstLecture(sql))
            m_sgbd->OuvrirRequete(sql);
        else
            m_sgbd->ExecuterRequete(sql);
        QFAIL("the statement ended under the lock");
    } catch (const ErreurBaseDeDonnees& erreur) {
        QVERIFY(erreur.RequeteArretee());
        QVERIFY(!erreur.ConnexionPerdue());
        QCOMPARE(erreur.CodeNatif(), QStringLiteral("1317"));
        QCOMPARE(erreur.Message(), texte);
        QCOMPARE(erreur.MessageEcriture(QStringLiteral("The card"), QStringLiteral("Fiches")),
                 QStringLiteral("The card could not be saved in the table \"Fiches\".\n") + texte);
    }
    // The server answers a stopped statement a moment before it shows its session idle; one left
    // running would stay, waiting on the lock the test still holds.
    QTRY_COMPARE_WITH_TIMEOUT(verrou.RequetesDeSession(session), QStringList(), 10000);
    QVERIFY2(verrou.Liberer(), qPrintable(verrou.Erreur()));
    QCOMPARE(SessionServeur(m_sgbd->Connexion()).Identifiant(), session);
    QCOMPARE(Lire(QStringLiteral("select [Nom] from [Fiches] where [Id] = 1")), QStringLiteral("avant"));
    QCOMPARE(m_sgbd->ExecuterRequete(QStringLiteral("update [Fiches] set [Nom] = 'apres' where [Id] = 2")),
             1);
}

// A statement that ends within its bound is left alone, and so is the next one.
void tst_BorneRequete::finieAvantLaBorne()
{
    BorneRequete::DefinirBorne(m_sgbd->Connexion(), std::chrono::seconds(60));
    for (int i = 0; i < 20; ++i)
        QCOMPARE(m_sgbd->ExecuterRequete(
                     QStringLiteral("update [Fiches] set [Nom] = 'tour%1' where [Id] = 1").arg(i)),
                 1);
    QCOMPARE(Lire(QStringLiteral("select [Nom] from [Fiches] where [Id] = 1")), QStringLiteral("tour19"));
}

// A worker's copy of a bounded connection waits for its large statements, bound-free.
void tst_BorneRequete::copiesSansBorne()
{
    QSqlDatabase copie = m_sgbd->CreerConnexionSemblable();
    QCOMPARE(BorneRequete::Borne(copie), std::chrono::milliseconds(0));
    QCOMPARE(BorneRequete::Borne(m_sgbd->Connexion()), std::chrono::milliseconds(800));
    SGBD::SupprimerConnexion(copie);
}

QTEST_GUILESS_MAIN(tst_BorneRequete)
#include "tst_BorneRequete.moc"
