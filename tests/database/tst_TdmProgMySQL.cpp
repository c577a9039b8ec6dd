// ctest-labels: mariadb
// The data module's common cases on MariaDB through an "email.ini" of kind MYSQL, and those of a
// server: its own connections, the statements translated for it, a refused login.

#include "core/BoiteMessageScriptee.h"
#include "core/UtilsAppli.h"
#include "database/BorneRequete.h"
#include "database/SGBD.h"
#include "database/SGBDMySQL.h"
#include "database/TdmProg.h"
#include "support/BaseMariaDBTemporaire.h"
#include "support/CasTdmProg.h"
#include "support/InstallationTemporaire.h"
#include "support/PortFerme.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTest>

// The overrides give the inherited cases what differs on a server: the kind of base, the settings
// text, a way to empty the database and the checks after a start. One m_mariaDB serves every case,
// while each case below builds its own InstallationTemporaire and TdmProg, so reports and
// connections are not carried from one to the next.
class tst_TdmProgMySQL : public CasTdmProg
{
    Q_OBJECT

protected:
    BaseDeTest::Genre genre() const override { return BaseDeTest::Genre::MariaDB; }
    // The settings of a start that must succeed: the overload with one argument gets the right
    // password and fills in server, database and user from m_mariaDB.
    QByteArray Ini() const override { return Ini(m_mariaDB.MotDePasse()); }
    void ViderBase() override
    {
        // The setup error is looked at first, so that an unreachable server shows its own message
        // and not a failed Recreer. A failed QVERIFY2 returns from this method only, not from its
        // caller.
        QVERIFY2(m_mariaDB.Erreur().isEmpty(), qPrintable(m_mariaDB.Erreur()));
        QVERIFY2(m_mariaDB.Recreer(), qPrintable(m_mariaDB.Erreur()));
    }
    void VerifierDemarrage(TdmProg& module, const InstallationTemporaire&) override
    {
        // QMYSQL is Qt's driver name for MySQL and MariaDB, while the ini says "MySQL": this
        // checks that the type read from the ini led to that driver.
        QCOMPARE(module.sqlConnectionTachePrincipale.driverName(), QStringLiteral("QMYSQL"));
        QCOMPARE(module.sqlConnectionTacheExport.databaseName(), m_mariaDB.Nom());
        QCOMPARE(module.sqlConnectionTachePrincipaleTDestinataires.databaseName(), m_mariaDB.Nom());
        // The window's thread waits on its connections: a statement past a short bound is stopped.
        // A worker's copy may rightly wait long for a large statement, and has no bound.
        const std::chrono::milliseconds fenetre = std::chrono::seconds(SGBDMySQL::DelaiReponseFenetreS);
        // Borne answers in milliseconds and QCOMPARE needs one type on both sides, hence the
        // constant in seconds held as milliseconds above.
        QCOMPARE(BorneRequete::Borne(module.sqlConnectionTachePrincipale), fenetre);
        QCOMPARE(BorneRequete::Borne(module.sqlConnectionTachePrincipaleTDestinataires), fenetre);
        // The connection of a worker is had from the same Sgbd as those of the window, so the
        // different limits come from how it is made, not from the ini.
        QSqlDatabase copie = module.Sgbd()->CreerConnexionSemblable();
        QCOMPARE(SGBDMySQL::DelaiLecture(copie), SGBDMySQL::DelaiLectureS);
        QCOMPARE(BorneRequete::Borne(copie), std::chrono::milliseconds(0));
        // The copy was made for these checks alone, so it is removed here and not left to the
        // module.
        SGBD::SupprimerConnexion(copie);
    }

private Q_SLOTS:
    void requetesTraduitesPourLeServeur();
    void connexionRefusee();
    // What failed, in words: no server, the user refused, no database that the user may have.
    void connexionImpossibleEnMots_data();
    void connexionImpossibleEnMots();
    // A database that does not exist yet is made when the user may, and the start goes on.
    void baseAbsenteCreee();

private:
    // A wrong password passed here changes that one setting; server, database and user stay right,
    // so a refusal can only come from the password.
    QByteArray Ini(const QString& motDePasse) const;
    QByteArray Ini(const QString& serveur, const QString& base, const QString& utilisateur,
                   const QString& motDePasse) const;

    // Shared by the cases and made again by ViderBase. A case that needs another database or
    // account makes it through Executer or the start itself, and drops it in a scope guard.
    BaseMariaDBTemporaire m_mariaDB{QStringLiteral("email_dm")};
};

QByteArray tst_TdmProgMySQL::Ini(const QString& motDePasse) const
{
    return Ini(m_mariaDB.Serveur(), m_mariaDB.Nom(), m_mariaDB.Utilisateur(), motDePasse);
}

QByteArray tst_TdmProgMySQL::Ini(const QString& serveur, const QString& base, const QString& utilisateur,
                                 const QString& motDePasse) const
{
    // The password is written in the form BrouillerMotDePasse gives; the other settings stand as
    // plain UTF-8.
    return "[Database]\nType=MySQL\nServer=" + serveur.toUtf8() + "\nDatabase=" + base.toUtf8() +
           "\nUser=" + utilisateur.toUtf8() + "\nPassword=" + BrouillerMotDePasse(motDePasse) + "\n";
}

void tst_TdmProgMySQL::requetesTraduitesPourLeServeur()
{
    InstallationTemporaire installation(Ini());
    TdmProg module(nullptr, installation.options());
    // The start must succeed before Sgbd() is used: after a refused one it is null, as
    // connexionRefusee checks.
    QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
    // Held as written; the dataset translates it once on its way to the server.
    QCOMPARE(module.tEntSuiviAEnvoyer.SQL(), TdmProg::SqlEntSuiviAEnvoyer);
    // A name with a blank in it must be quoted or the server reads two words, and backticks are
    // MySQL's quotes for names.
    QVERIFY(module.Sgbd()
                ->TraduireSQL(module.tEntSuiviAEnvoyer.SQL())
                .contains(QStringLiteral("`Indice Message`")));
}

void tst_TdmProgMySQL::connexionRefusee()
{
    // The random number makes the text unlike anything a message could hold by chance, so finding
    // it in a report would mean that the password was shown.
    const QString mauvais = QStringLiteral("wrong-%1").arg(QRandomGenerator::global()->generate());
    InstallationTemporaire installation(Ini(mauvais));
    TdmProg module(nullptr, installation.options());
    QVERIFY(!module.Demarre());
    QCOMPARE(module.Sgbd(), nullptr);
    // The server's refusal, then the end of the start; the password shows in neither.
    const auto signalements = installation.signalements();
    // The count comes before first() and last(), which need a list that is not empty. The joined
    // texts are printed on failure, so an extra report can be read at once.
    QVERIFY2(signalements.size() == 2, qPrintable(installation.textesSignales().join(QStringLiteral(" | "))));
    QCOMPARE(signalements.first().genre, BoiteMessage::Genre::Erreur);
    QVERIFY(!signalements.first().texte.isEmpty());
    QCOMPARE(signalements.last().texte,
             QStringLiteral("The program could not connect to its database and will close."));
    for (const QString& texte : installation.textesSignales())
        QVERIFY(!texte.contains(mauvais));
    // The scripted message box stayed unused: both reports went to the installation's own list.
    QCOMPARE(m_boite->textes(), QStringList());
}

// Each row names a way to fail, which the test sets up from "cas", and the text of the first
// report. A template need not hold all three markers, and may repeat one: the last row has %2
// twice.
void tst_TdmProgMySQL::connexionImpossibleEnMots_data()
{
    QTest::addColumn<QString>("cas");
    QTest::addColumn<QString>("attendu"); // %1 the server, %2 the database, %3 the user

    QTest::newRow("wrong password")
        << QStringLiteral("password")
        << QStringLiteral("The database server %1 refused the user \"%3\": the password is wrong, or this "
                          "user may not connect from this computer.\nCheck the User and the Password.");
    QTest::newRow("no server on the port")
        << QStringLiteral("port")
        << QStringLiteral("No database server answers at %1: no server runs there, or the host name or the "
                          "port is wrong.\nCheck the Server setting (host or host:port) and that the server "
                          "is running.");
    QTest::newRow("database of no right")
        << QStringLiteral("rights")
        << QStringLiteral("The user \"%3\" may not use the database \"%2\" on the server %1 (access "
                          "denied).\nAsk the server's administrator to grant this user all rights on it.");
    QTest::newRow("missing database the user may not create")
        << QStringLiteral("creation")
        << QStringLiteral("The database \"%2\" does not exist on the server %1. The user \"%3\" may not "
                          "create it.\nAsk the server's administrator to create it (CREATE DATABASE `%2` "
                          "CHARACTER SET utf8mb4) and to grant the user all rights on it, or name an "
                          "existing database.");
}

void tst_TdmProgMySQL::connexionImpossibleEnMots()
{
    QFETCH(QString, cas);
    QFETCH(QString, attendu);
    QVERIFY2(m_mariaDB.Erreur().isEmpty(), qPrintable(m_mariaDB.Erreur()));
    // Accounts belong to the server and not to a database, so a random number keeps their names
    // apart from those of other runs. It has at most ten digits: "lim4294967295" is 13 characters,
    // well within the length a user name may have.
    const QString unique = QString::number(QRandomGenerator::global()->generate());
    QString serveur = m_mariaDB.Serveur();
    QString base = m_mariaDB.Nom();
    QString utilisateur = m_mariaDB.Utilisateur();
    QString motDePasse = m_mariaDB.MotDePasse();
    // Declared for the whole test and not in the branch that uses it, so that it outlives the
    // attempt to connect.
    const PortFerme portFerme;
    // Tells the guard below whether there is an account to drop: the password and port rows make
    // none.
    bool compteCree = false;
    if (cas == QLatin1String("password")) {
        motDePasse = QStringLiteral("wrong-") + unique;
    } else if (cas == QLatin1String("port")) {
        // The address is numeric because the MySQL client library takes "localhost" on Unix as the
        // local socket and then ignores the port.
        serveur = QStringLiteral("127.0.0.1:") + QString::number(portFerme.port());
    } else {
        // An account of the test's own, with rights on another database only, or on the missing one
        // only (which it may then not make).
        utilisateur = QStringLiteral("lim") + unique;
        motDePasse = QStringLiteral("pw") + unique;
        base = QStringLiteral("email_absent_") + unique;
        QVERIFY2(m_mariaDB.Executer(QStringLiteral("CREATE USER '%1'@'%2' IDENTIFIED BY '%3'")
                                        .arg(utilisateur, m_mariaDB.Hote(), motDePasse)),
                 qPrintable(m_mariaDB.Erreur()));
        compteCree = true;
        // The database is absent in both rows; the grant decides the server's answer. With rights
        // elsewhere only, the server denies access without saying whether the database exists.
        // With SELECT on the absent name it can say that it is unknown, and the attempt to create
        // it then fails, as SELECT does not include CREATE.
        QVERIFY2(m_mariaDB.Executer(QStringLiteral("GRANT SELECT ON `%1`.* TO '%2'@'%3'")
                                        .arg(cas == QLatin1String("creation") ? base : m_mariaDB.Nom(),
                                             utilisateur, m_mariaDB.Hote())),
                 qPrintable(m_mariaDB.Erreur()));
    }
    // Declared before the module, so it runs after the module is destroyed, and also when a check
    // below returns early.
    const auto fin = qScopeGuard([&] {
        if (compteCree)
            m_mariaDB.Executer(QStringLiteral("DROP USER '%1'@'%2'").arg(utilisateur, m_mariaDB.Hote()));
    });
    InstallationTemporaire installation(Ini(serveur, base, utilisateur, motDePasse));
    TdmProg module(nullptr, installation.options());
    QVERIFY(!module.Demarre());
    // The whole list is compared, so a third report would fail too. The markers are filled by
    // replace and not by arg, which warns when a text lacks the marker: the port row has only %1.
    QCOMPARE(installation.textesSignales(),
             (QStringList{QString(attendu)
                              .replace(QStringLiteral("%1"), serveur)
                              .replace(QStringLiteral("%2"), base)
                              .replace(QStringLiteral("%3"), utilisateur),
                          QStringLiteral("The program could not connect to its database and will close.")}));
}

void tst_TdmProgMySQL::baseAbsenteCreee()
{
    QVERIFY2(m_mariaDB.Erreur().isEmpty(), qPrintable(m_mariaDB.Erreur()));
    // A random name, so that the database is not there at the first start.
    const QString base = QStringLiteral("email_nouvelle_%1").arg(QRandomGenerator::global()->generate());
    // Runs after both modules are gone, since it is declared before them. IF EXISTS covers a start
    // that failed before making the database.
    const auto fin =
        qScopeGuard([&] { m_mariaDB.Executer(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(base)); });
    InstallationTemporaire installation(
        Ini(m_mariaDB.Serveur(), base, m_mariaDB.Utilisateur(), m_mariaDB.MotDePasse()));
    {
        // The inner block destroys this module before the second start, which then meets the
        // database as a later run of the program would.
        TdmProg module(nullptr, installation.options());
        QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
        // Said once, as news, not as an error; the tables are made in it.
        QCOMPARE(installation.signalements().size(), 1);
        QCOMPARE(installation.signalements().first().genre, BoiteMessage::Genre::Information);
        QCOMPARE(
            installation.signalements().first().texte,
            QStringLiteral("The database \"%1\" did not exist on the server %2: it has been created, and "
                           "the program now makes its tables.")
                .arg(base, m_mariaDB.Serveur()));
        // The database alone is not enough: one of the program's tables must be in it when Demarre
        // returns.
        QVERIFY(module.Sgbd()->VerifierExistenceTable(QStringLiteral("Messages")));
    }
    // The next start finds it and says nothing.
    InstallationTemporaire encore(
        Ini(m_mariaDB.Serveur(), base, m_mariaDB.Utilisateur(), m_mariaDB.MotDePasse()));
    TdmProg module(nullptr, encore.options());
    QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
    // The second installation has its own list of reports, so the news of the first start cannot
    // show up here.
    QCOMPARE(encore.textesSignales(), QStringList());
}

QTEST_GUILESS_MAIN(tst_TdmProgMySQL)
#include "tst_TdmProgMySQL.moc"
