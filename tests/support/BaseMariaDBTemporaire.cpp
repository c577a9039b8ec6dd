/*
 * Creates a MariaDB database under a unique name and drops it at destruction. An administration
 * connection, opened in the constructor without a default database, runs the statements that
 * create, drop and recreate it. Connecter gives tests separate connections to the database itself.
 * Failures are not thrown: they are written to m_erreur.
 */
#include "support/BaseMariaDBTemporaire.h"

#include "core/UtilsAppli.h"
#include "database/SGBDMySQL.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

BaseMariaDBTemporaire::BaseMariaDBTemporaire(const QString& prefixe)
    : m_hote(qEnvironmentVariable("EMAIL_TEST_MYSQL_HOST")),
      m_port(qEnvironmentVariable("EMAIL_TEST_MYSQL_PORT")),
      m_utilisateur(qEnvironmentVariable("EMAIL_TEST_MYSQL_USER")),
      m_motDePasse(qEnvironmentVariable("EMAIL_TEST_MYSQL_PASSWORD"))
{
    // The password is not required, so a test account without one works.
    if (m_hote.isEmpty() || m_port.isEmpty() || m_utilisateur.isEmpty()) {
        m_erreur = QStringLiteral("EMAIL_TEST_MYSQL_HOST, EMAIL_TEST_MYSQL_PORT and EMAIL_TEST_MYSQL_USER "
                                  "must name the MariaDB test server");
        return;
    }
    // The first 16 of 32 hexadecimal digits. With the default prefix the name has 9 + 1 + 16 = 26
    // characters, such as email_tst_0123456789abcdef.
    const QString unique = QUuid::createUuid().toString(QUuid::Id128).left(16);
    // Qt replaces a connection added under a name already in use, so each object needs its own
    // name.
    m_connexionAdmin = QStringLiteral("admin-") + unique;
    QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_connexionAdmin);
    admin.setHostName(m_hote);
    admin.setPort(m_port.toInt());
    admin.setUserName(m_utilisateur);
    admin.setPassword(m_motDePasse);
    if (!admin.open()) {
        m_erreur = QStringLiteral("MariaDB test server unreachable: ") + admin.lastError().text();
        return;
    }
    const QString nom = prefixe + QLatin1Char('_') + unique;
    // m_nom stays empty when the creation fails, and the destructor then drops nothing.
    if (Executer(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(nom)))
        m_nom = nom;
}

BaseMariaDBTemporaire::~BaseMariaDBTemporaire()
{
    // Empty when a variable was missing: no connection was registered.
    if (m_connexionAdmin.isEmpty())
        return;
    if (!m_nom.isEmpty())
        Executer(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_nom));
    // false keeps Qt from opening the connection just to close it. The handle is a temporary that
    // is gone before removeDatabase, which requires that no copy is still in use.
    QSqlDatabase::database(m_connexionAdmin, false).close();
    QSqlDatabase::removeDatabase(m_connexionAdmin);
}

QByteArray BaseMariaDBTemporaire::SectionIni() const
{
    return "[Database]\nType=MYSQL\nServer=" + Serveur().toUtf8() + "\nDatabase=" + m_nom.toUtf8() +
           "\nUser=" + m_utilisateur.toUtf8() + "\nPassword=" + BrouillerMotDePasse(m_motDePasse) + "\n";
}

QString BaseMariaDBTemporaire::Serveur() const
{
    return m_hote + QLatin1Char(':') + m_port;
}

std::unique_ptr<SGBDMySQL> BaseMariaDBTemporaire::Connecter()
{
    auto sgbd = std::make_unique<SGBDMySQL>();
    if (sgbd->Connecter(Serveur(), m_nom, m_utilisateur, m_motDePasse))
        return sgbd;
    m_erreur = QStringLiteral("cannot connect to the test database %1: %2")
                   .arg(m_nom, sgbd->Connexion().lastError().text());
    return nullptr;
}

bool BaseMariaDBTemporaire::Recreer()
{
    // A failed drop stops here, before the creation. The name is kept, so the destructor still
    // drops the database.
    return Executer(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_nom)) &&
           Executer(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(m_nom));
}

bool BaseMariaDBTemporaire::Executer(const QString& sql)
{
    QSqlQuery requete(QSqlDatabase::database(m_connexionAdmin, false));
    if (requete.exec(sql))
        return true;
    // A success leaves m_erreur untouched, so the return value tells the outcome, not the text.
    m_erreur = sql + QStringLiteral(": ") + requete.lastError().text();
    return false;
}
