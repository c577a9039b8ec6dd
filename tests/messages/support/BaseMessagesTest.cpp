#include "BaseMessagesTest.h"

#include "database/ErreurBaseDeDonnees.h"
#include "database/MiseAJourSchema.h"
#include "database/Requete.h"
#include "database/SGBDMySQL.h"
#include "database/SGBDSQLite.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

QString variable(const char* nom)
{
    return qEnvironmentVariable(nom);
}

} // namespace

BaseMessagesTest::BaseMessagesTest(Genre genre)
{
    try {
        Preparer(genre);
    } catch (const ErreurBaseDeDonnees& erreur) {
        m_erreur = erreur.Message() + QStringLiteral(" : ") + erreur.Sql();
    }
}

void BaseMessagesTest::Preparer(Genre genre)
{
    if (!m_dossier.isValid()) {
        m_erreur = QStringLiteral("no temporary folder");
        return;
    }
    if (genre == Genre::SQLite) {
        auto sqlite = std::make_unique<SGBDSQLite>();
        if (!sqlite->Connecter({}, Chemin(QStringLiteral("email.db")), {}, {})) {
            m_erreur = QStringLiteral("cannot open the SQLite file");
            return;
        }
        m_sgbd = std::move(sqlite);
    } else {
        const QString hote = variable("EMAIL_TEST_MYSQL_HOST");
        const QString port = variable("EMAIL_TEST_MYSQL_PORT");
        const QString utilisateur = variable("EMAIL_TEST_MYSQL_USER");
        const QString motDePasse = variable("EMAIL_TEST_MYSQL_PASSWORD");
        if (hote.isEmpty() || utilisateur.isEmpty()) {
            m_erreur = QStringLiteral("EMAIL_TEST_MYSQL_HOST and EMAIL_TEST_MYSQL_USER are not set");
            return;
        }
        const QString serveur = port.isEmpty() ? hote : hote + QLatin1Char(':') + port;
        m_nomBaseMariaDB = QStringLiteral("email_msg_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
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
            return;
        }
        m_sgbd = std::move(mysql);
    }
    const QString scripts = Chemin(QStringLiteral("application"));
    QDir().mkpath(scripts);
    const QDir source(QStringLiteral(EMAIL_SOURCE_DIR "/resources/seed"));
    for (const QString& nom : source.entryList({QStringLiteral("en_*.sql")}, QDir::Files))
        QFile::copy(source.filePath(nom), scripts + QLatin1Char('/') + nom);
    OptionsMiseAJourSchema options;
    options.dossierScripts = scripts;
    options.adresseSuiviParDefaut = QStringLiteral("http://track.ex.fr");
    MettreAJourSchemaBase(*m_sgbd, m_sgbd->Connexion(), options);
}

BaseMessagesTest::~BaseMessagesTest()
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

void BaseMessagesTest::Executer(const QString& sql)
{
    m_sgbd->ExecuterRequete(sql);
}

QVariant BaseMessagesTest::Lire(const QString& sql)
{
    Requete* requete = m_sgbd->OuvrirRequete(sql);
    const QVariant valeur = requete->Eof() ? QVariant() : requete->Valeur(0);
    m_sgbd->LibererRequete(requete);
    return valeur;
}

QString BaseMessagesTest::EcrireFichier(const QString& nom, const QString& contenu)
{
    const QString chemin = Chemin(nom);
    QFile fichier(chemin);
    if (fichier.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fichier.write(contenu.toUtf8());
    return chemin;
}

void BaseMessagesTest::InsererMessage(int indiceMessage, const QString& cheminHtml, bool msgHtml,
                                      const QString& urlWeb, const QString& texteVisu, bool msgTxt,
                                      const QString& cheminTxt)
{
    SGBD& s = *m_sgbd;
    s.ExecuterRequeteFormat(
        QStringLiteral(
            "insert into Messages ([Indice Message], [Indice Dossier], [Message], [Encodage], "
            "[Chemin Msg HTML], [Chemin Msg TXT], [Msg HTML], [Msg TXT], [TrackingLiens], "
            "[ReadTracking], [ObjectsOnline], [DataEncodage], [TxtVisuMailWeb], [URLWeb], [URLFtp], "
            "[UserFtp], [PasswordFtp], [PortFtp], [LastFileAgeMsgHTML], [Deleted]) values (%d, 1, %s, "
            "%s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, 21, 7, %s)"),
        indiceMessage, s.FormaterTexteSQL(QStringLiteral("Message ") + QString::number(indiceMessage)),
        s.FormaterTexteSQL(QStringLiteral("iso-8859-1")), s.FormaterTexteSQL(cheminHtml),
        s.FormaterTexteSQL(cheminTxt), s.FormaterBooleenSQL(msgHtml), s.FormaterBooleenSQL(msgTxt),
        s.FormaterBooleenSQL(true), s.FormaterBooleenSQL(false), s.FormaterBooleenSQL(false),
        s.FormaterTexteSQL(QString()), s.FormaterTexteSQL(texteVisu), s.FormaterTexteSQL(urlWeb),
        s.FormaterTexteSQL(QStringLiteral("ftp://ftp.ex.fr/")), s.FormaterTexteSQL(QStringLiteral("user")),
        s.FormaterTexteSQL(QStringLiteral("secret")), s.FormaterBooleenSQL(false));
}
