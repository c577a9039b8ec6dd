/*
 * Holds one extra MariaDB connection, which takes table locks and reads the server's process list.
 * The object keeps the connection's name and looks it up for each statement, so locks and queries
 * share one server session. The three query methods filter a fresh list from Sessions.
 */
#include "support/SessionVerrouMariaDB.h"

#include "support/BaseMariaDBTemporaire.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

// The random name lets several lock sessions exist side by side in Qt's registry.
SessionVerrouMariaDB::SessionVerrouMariaDB(const BaseMariaDBTemporaire& base)
    : m_nom(QStringLiteral("verrou-") + QUuid::createUuid().toString(QUuid::Id128)), m_base(base.Nom())
{
    QSqlDatabase connexion = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_nom);
    connexion.setHostName(base.Hote());
    connexion.setPort(base.Port().toInt());
    connexion.setUserName(base.Utilisateur());
    connexion.setPassword(base.MotDePasse());
    connexion.setDatabaseName(base.Nom());
    if (!connexion.open())
        m_erreur = QStringLiteral("lock session: ") + connexion.lastError().text();
}

SessionVerrouMariaDB::~SessionVerrouMariaDB()
{
    // Closing ends the server session, which also releases locks still held. No handle may outlive
    // this line, or removeDatabase would find the connection in use.
    QSqlDatabase::database(m_nom, false).close();
    QSqlDatabase::removeDatabase(m_nom);
}

bool SessionVerrouMariaDB::Executer(const QString& sql)
{
    // false keeps Qt from reopening a closed connection, which would be a new session without the
    // locks.
    QSqlQuery requete(QSqlDatabase::database(m_nom, false));
    if (requete.exec(sql)) {
        m_erreur.clear();
        return true;
    }
    m_erreur = sql + QStringLiteral(": ") + requete.lastError().text();
    return false;
}

bool SessionVerrouMariaDB::Verrouiller(const QStringList& tables)
{
    QStringList verrous;
    for (const QString& table : tables)
        verrous << QLatin1Char('`') + table + QStringLiteral("` WRITE");
    // One statement for all the tables, since a second LOCK TABLES releases the first one's locks:
    // "a" and "b" give LOCK TABLES `a` WRITE, `b` WRITE.
    return Executer(QStringLiteral("LOCK TABLES ") + verrous.join(QStringLiteral(", ")));
}

bool SessionVerrouMariaDB::Liberer()
{
    return Executer(QStringLiteral("UNLOCK TABLES"));
}

QList<SessionVerrouMariaDB::Ligne> SessionVerrouMariaDB::Sessions()
{
    QList<Ligne> lignes;
    QSqlQuery requete(QSqlDatabase::database(m_nom, false));
    // On failure the callers see an empty list, the same as no session; m_erreur holds the reason.
    if (!requete.exec(QStringLiteral("SHOW FULL PROCESSLIST"))) {
        m_erreur = QStringLiteral("SHOW PROCESSLIST: ") + requete.lastError().text();
        return lignes;
    }
    // Columns read: 0 Id, 3 db, 4 Command, 6 State, 7 Info.
    while (requete.next())
        lignes.append({requete.value(0).toULongLong(), requete.value(3).toString(),
                       requete.value(4).toString(), requete.value(6).toString(),
                       requete.value(7).toString()});
    return lignes;
}

QStringList SessionVerrouMariaDB::RequetesDeSession(quint64 session)
{
    QStringList requetes;
    for (const Ligne& ligne : Sessions())
        if (ligne.id == session && ligne.commande != QLatin1String("Sleep"))
            requetes << ligne.commande + QStringLiteral(": ") + ligne.info;
    return requetes;
}

QStringList SessionVerrouMariaDB::RequetesDeLaBase()
{
    QStringList requetes;
    // The list includes the session that asks for it, recognised here by its own statement.
    const QString moi = QStringLiteral("SHOW FULL PROCESSLIST");
    for (const Ligne& ligne : Sessions())
        if (ligne.base == m_base && ligne.commande != QLatin1String("Sleep") && ligne.info != moi)
            requetes << QString::number(ligne.id) + QStringLiteral(" ") + ligne.commande +
                            QStringLiteral(": ") + ligne.info;
    return requetes;
}

bool SessionVerrouMariaDB::UneSessionAttend()
{
    // The prefix matches both the metadata lock and the table level lock states.
    for (const Ligne& ligne : Sessions())
        if (ligne.base == m_base && ligne.etat.startsWith(QLatin1String("Waiting for table")))
            return true;
    return false;
}
