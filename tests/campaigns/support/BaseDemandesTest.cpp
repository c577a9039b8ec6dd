#include "BaseDemandesTest.h"

#include "database/ErreurBaseDeDonnees.h"
#include "database/MiseAJourSchema.h"
#include "database/Requete.h"
#include "database/SGBDMySQL.h"
#include "database/SGBDSQLite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QUuid>

BaseDemandesTest::BaseDemandesTest(Genre genre)
{
    try {
        Preparer(genre);
    } catch (const ErreurBaseDeDonnees& erreur) {
        m_erreur = erreur.Message() + QStringLiteral(" : ") + erreur.Sql();
    }
}

void BaseDemandesTest::Preparer(Genre genre)
{
    if (!m_dossier.isValid()) {
        m_erreur = QStringLiteral("no temporary folder");
        return;
    }
    if (genre == Genre::SQLite) {
        QDir().mkpath(Chemin(QStringLiteral("data")));
        auto sqlite = std::make_unique<SGBDSQLite>();
        if (!sqlite->Connecter({}, Chemin(QStringLiteral("data/email.db")), {}, {})) {
            m_erreur = QStringLiteral("cannot open the SQLite file");
            return;
        }
        m_sgbd = std::move(sqlite);
    } else {
        const QString hote = qEnvironmentVariable("EMAIL_TEST_MYSQL_HOST");
        const QString port = qEnvironmentVariable("EMAIL_TEST_MYSQL_PORT");
        const QString utilisateur = qEnvironmentVariable("EMAIL_TEST_MYSQL_USER");
        const QString motDePasse = qEnvironmentVariable("EMAIL_TEST_MYSQL_PASSWORD");
        if (hote.isEmpty() || utilisateur.isEmpty()) {
            m_erreur = QStringLiteral("EMAIL_TEST_MYSQL_HOST and EMAIL_TEST_MYSQL_USER are not set");
            return;
        }
        const QString serveur = port.isEmpty() ? hote : hote + QLatin1Char(':') + port;
        m_nomBaseMariaDB = QStringLiteral("email_dmd_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
        {
            SGBDMySQL administration;
            if (!administration.Connecter(serveur, {}, utilisateur, motDePasse)) {
                m_erreur = QStringLiteral("MariaDB server unreachable: ") +
                           administration.Connexion().lastError().text();
                return;
            }
            administration.ExecuterRequete(QStringLiteral("create database ") + m_nomBaseMariaDB +
                                           QStringLiteral(" character set utf8mb4"));
        }
        auto mysql = std::make_unique<SGBDMySQL>();
        if (!mysql->Connecter(serveur, m_nomBaseMariaDB, utilisateur, motDePasse)) {
            m_erreur =
                QStringLiteral("cannot open the test database: ") + mysql->Connexion().lastError().text();
            SGBDMySQL administration;
            if (administration.Connecter(serveur, {}, utilisateur, motDePasse))
                administration.ExecuterRequete(QStringLiteral("drop database ") + m_nomBaseMariaDB);
            return;
        }
        m_sgbd = std::move(mysql);
    }
    const QString scripts = Chemin(QStringLiteral("scripts"));
    QDir().mkpath(scripts);
    const QDir source(QStringLiteral(EMAIL_SOURCE_DIR "/resources/seed"));
    for (const QString& nom : source.entryList({QStringLiteral("en_*.sql")}, QDir::Files))
        QFile::copy(source.filePath(nom), scripts + QLatin1Char('/') + nom);
    OptionsMiseAJourSchema options;
    options.dossierScripts = scripts;
    MettreAJourSchemaBase(*m_sgbd, m_sgbd->Connexion(), options);
}

BaseDemandesTest::~BaseDemandesTest()
{
    if (m_sgbd && !m_nomBaseMariaDB.isEmpty()) {
        try {
            m_sgbd->ExecuterRequete(QStringLiteral("drop database ") + m_nomBaseMariaDB);
        } catch (const ErreurBaseDeDonnees&) {
            // Nothing more to do at the end of a test.
        }
    }
    m_sgbd.reset();
}

void BaseDemandesTest::Executer(const QString& sql)
{
    m_sgbd->ExecuterRequete(sql);
}

QVariant BaseDemandesTest::Lire(const QString& sql)
{
    Requete* requete = m_sgbd->OuvrirRequete(sql);
    const QVariant valeur = requete->Eof() ? QVariant() : requete->Valeur(0);
    m_sgbd->LibererRequete(requete);
    return valeur;
}

int BaseDemandesTest::Compter(const QString& condition)
{
    return m_sgbd->CompterEnregistrements(QStringLiteral("DmdInterProcess"), condition);
}

void BaseDemandesTest::InsererDemande(int idNumber, int dmd, int destination, const QString& infos,
                                      double ageJours, int param1, int param2)
{
    const QDateTime moment = QDateTime::currentDateTime().addSecs(-qint64(ageJours * 86400));
    m_sgbd->ExecuterRequeteFormat(
        QStringLiteral("insert into DmdInterProcess (IdNumber, Dmd, Param1, Param2, "
                       "Destination, Infos, [Date]) values (%d, %d, %d, %d, %d, %s, %s)"),
        idNumber, dmd, param1, param2, destination, m_sgbd->FormaterTexteSQL(infos),
        m_sgbd->FormaterDateHeureSQL(moment));
}
