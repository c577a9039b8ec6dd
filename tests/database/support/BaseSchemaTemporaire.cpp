#include "support/BaseSchemaTemporaire.h"

#include "database/ErreurBaseDeDonnees.h"
#include "database/MiseAJourSchema.h"
#include "database/Requete.h"
#include "database/SGBDMySQL.h"
#include "database/SGBDSQLite.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

QString variable(const char* nom)
{
    return qEnvironmentVariable(nom);
}

} // namespace

BaseSchemaTemporaire::BaseSchemaTemporaire(Genre genre)
{
    try {
        if (genre == Genre::MySQL)
            PreparerMySQL();
        else
            PreparerSQLite();
        if (m_erreur.isEmpty())
            MettreAJourSchemaBase(*m_sgbd, m_sgbd->Connexion());
    } catch (const ErreurBaseDeDonnees& erreur) {
        m_erreur = QStringLiteral("schema not created: ") + erreur.Message();
    }
}

BaseSchemaTemporaire::~BaseSchemaTemporaire()
{
    m_sgbd.reset();
    if (m_nomConnexionAdmin.isEmpty())
        return;
    {
        QSqlDatabase admin = QSqlDatabase::database(m_nomConnexionAdmin);
        if (!m_nomBaseMySQL.isEmpty())
            QSqlQuery(admin).exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_nomBaseMySQL));
        admin.close();
    }
    QSqlDatabase::removeDatabase(m_nomConnexionAdmin);
}

void BaseSchemaTemporaire::PreparerSQLite()
{
    if (!m_dossier.isValid()) {
        m_erreur = QStringLiteral("no temporary folder");
        return;
    }
    m_sgbd = std::make_unique<SGBDSQLite>();
    const QString chemin = m_dossier.filePath(QStringLiteral("email.db"));
    if (!m_sgbd->Connecter({}, chemin, {}, {}))
        m_erreur = QStringLiteral("cannot open ") + chemin;
}

void BaseSchemaTemporaire::PreparerMySQL()
{
    const QString hote = variable("EMAIL_TEST_MYSQL_HOST");
    const QString port = variable("EMAIL_TEST_MYSQL_PORT");
    const QString utilisateur = variable("EMAIL_TEST_MYSQL_USER");
    const QString motDePasse = variable("EMAIL_TEST_MYSQL_PASSWORD");
    if (hote.isEmpty() || port.isEmpty() || utilisateur.isEmpty()) {
        m_erreur =
            QStringLiteral("EMAIL_TEST_MYSQL_HOST, EMAIL_TEST_MYSQL_PORT and EMAIL_TEST_MYSQL_USER must "
                           "name the MariaDB test server");
        return;
    }
    m_nomConnexionAdmin = QStringLiteral("admin-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_nomConnexionAdmin);
    admin.setHostName(hote);
    admin.setPort(port.toInt());
    admin.setUserName(utilisateur);
    admin.setPassword(motDePasse);
    if (!admin.open()) {
        m_erreur = QStringLiteral("MariaDB test server unreachable: ") + admin.lastError().text();
        return;
    }
    const QString nom = QStringLiteral("email_%1_%2")
                            .arg(QCoreApplication::applicationPid())
                            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    QSqlQuery creation(admin);
    if (!creation.exec(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(nom))) {
        m_erreur = QStringLiteral("cannot create the test database: ") + creation.lastError().text();
        return;
    }
    m_nomBaseMySQL = nom;
    m_sgbd = std::make_unique<SGBDMySQL>();
    if (!m_sgbd->Connecter(hote + QLatin1Char(':') + port, nom, utilisateur, motDePasse))
        m_erreur = QStringLiteral("cannot connect to the test database ") + nom;
}

SGBD& BaseSchemaTemporaire::sgbd()
{
    return *m_sgbd;
}

QSqlDatabase BaseSchemaTemporaire::connexion() const
{
    return m_sgbd->Connexion();
}

std::unique_ptr<SGBD> BaseSchemaTemporaire::NouveauPoste() const
{
    return m_sgbd->Cloner();
}

void BaseSchemaTemporaire::Executer(const QString& sql)
{
    m_sgbd->ExecuterRequete(sql);
}

QVariant BaseSchemaTemporaire::Lire(const QString& sql)
{
    Requete* requete = m_sgbd->OuvrirRequete(sql);
    const QVariant valeur = requete->Eof() ? QVariant() : requete->Valeur(0);
    m_sgbd->LibererRequete(requete);
    return valeur;
}

void BaseSchemaTemporaire::AjouterMessage(int indiceMessage, int indiceDossier, const QString& verrouEditMsg,
                                          const QString& verrouSendMsg, const QString& verrouEditDest)
{
    const auto literal = [this](const QString& texte) {
        return texte.isEmpty() ? m_sgbd->FormaterNullSQL() : m_sgbd->FormaterTexteSQL(texte);
    };
    Executer(
        QStringLiteral("insert into Messages ([Indice Message],[Indice Dossier],[Message],[VerrouEditMsg],"
                       "[VerrouSendMsg],[VerrouEditDest]) values (%1,%2,%3,%4,%5,%6)")
            .arg(indiceMessage)
            .arg(indiceDossier)
            .arg(m_sgbd->FormaterTexteSQL(QStringLiteral("Message %1").arg(indiceMessage)),
                 literal(verrouEditMsg), literal(verrouSendMsg), literal(verrouEditDest)));
}

void BaseSchemaTemporaire::AjouterCampagne(int indiceSuivi, int indiceDossier, int indiceMessage, int status,
                                           const QString& poste, bool viaService, int indiceEmailEnvoye)
{
    Executer(
        QStringLiteral("insert into Ent_Suivis ([Indice Suivi],[Indice Dossier],[Indice Message],[Status],"
                       "[Poste],[SendViaASP],[Indice Email Envoye]) values (%1,%2,%3,%4,%5,%6,%7)")
            .arg(indiceSuivi)
            .arg(indiceDossier)
            .arg(indiceMessage)
            .arg(status)
            .arg(m_sgbd->FormaterTexteSQL(poste), m_sgbd->FormaterBooleenSQL(viaService))
            .arg(indiceEmailEnvoye));
}
