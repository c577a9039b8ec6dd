/*
 * Builds the text SQL Server needs: the ODBC connection string, date literals, the statements that
 * remove an index, and the time put in place of now() in script lines. The connection string comes
 * from a static method, so it can be had without an instance, while Connecter opens nothing.
 * TraduireSQL and FormaterIdentifiantSQL give their text back as it came.
 */
#include "database/SGBDSQLServer.h"

#include "database/ErreurBaseDeDonnees.h"

#include <QDateTime>

namespace {

// An ODBC attribute value between braces (a closing brace doubled), so that ";" or "=" in a
// password cannot add attributes of its own.
QString ValeurOdbc(const QString& valeur)
{
    // For example a}b;c becomes {a}}b;c}. The doubling comes before the outer braces are added, or
    // the closing one would be doubled too.
    QString echappee = valeur;
    echappee.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + echappee + QLatin1Char('}');
}

} // namespace

SGBDSQLServer::SGBDSQLServer(QObject* proprietaire, const QSqlDatabase& connexion, bool possedeConnexion)
    : SGBDDbExpress(proprietaire, connexion, possedeConnexion)
{
    m_codeSGBD = CodeSQLServer;
    m_multiUtilisateur = true;
    m_literalVrai = QStringLiteral("1");
    m_valeurVrai = 1;
}

QString SGBDSQLServer::ChaineConnexionOdbc(const QString& serveur, const QString& base,
                                           const QString& utilisateur, const QString& motDePasse)
{
    QString hote = serveur;
    QString port;
    const int deuxPoints = serveur.lastIndexOf(QLatin1Char(':'));
    // Exactly one colon, not in first place, marks a port: db1:1433 gives host db1 and port 1433.
    // An IPv6 address has several colons and stays whole; "db1:" leaves the port empty, so PORT is
    // left out.
    if (deuxPoints > 0 && serveur.count(QLatin1Char(':')) == 1) {
        hote = serveur.left(deuxPoints);
        port = serveur.mid(deuxPoints + 1);
    }
    QString chaine = QStringLiteral("DRIVER={FreeTDS};SERVER=%1;").arg(ValeurOdbc(hote));
    if (!port.isEmpty())
        chaine += QStringLiteral("PORT=%1;").arg(ValeurOdbc(port));
    // One arg call fills the three places in a single pass, so a password holding %1 is not taken
    // for a place to fill.
    chaine += QStringLiteral("DATABASE=%1;UID=%2;PWD=%3;ClientCharset=UTF-8;")
                  .arg(ValeurOdbc(base), ValeurOdbc(utilisateur), ValeurOdbc(motDePasse));
    return chaine;
}

QString SGBDSQLServer::MessageSecuriteIntegreeIndisponible()
{
    return QStringLiteral(
        "Windows integrated security is not available on this system: use a SQL Server login "
        "with a user name and a password.");
}

bool SGBDSQLServer::Connecter(const QString&, const QString&, const QString&, const QString&)
{
    return false;
}

QString SGBDSQLServer::TraduireSQL(const QString& sql) const
{
    return sql;
}

QString SGBDSQLServer::FormaterDateSQL(const QDate& date) const
{
    if (!date.isValid())
        return FormaterNullSQL();
    // In a Qt format two single quotes give one literal quote: 5 March 2024 becomes '20240305'.
    // SQL Server reads this form alike under any language or date-order setting.
    return date.toString(u"''yyyyMMdd''");
}

QString SGBDSQLServer::FormaterDateHeureSQL(const QDateTime& dateHeure) const
{
    if (!dateHeure.isValid())
        return FormaterNullSQL();
    return dateHeure.toString(u"''yyyyMMdd HH:mm:ss''");
}

QString SGBDSQLServer::FormaterIdentifiantSQL(const QString& nom) const
{
    return nom;
}

void SGBDSQLServer::SupprimerIndex(const QString& table, const QString& index)
{
    try {
        // A primary key or unique index is a constraint: it must go as one first.
        ExecuterRequeteFormat("ALTER TABLE %s DROP CONSTRAINT [%s]", FormaterIdentifiantSQL(table), index);
    } catch (const ErreurBaseDeDonnees&) {
    }
    ExecuterRequeteFormat("DROP INDEX %s.[%s]", FormaterIdentifiantSQL(table), index);
}

std::unique_ptr<SGBD> SGBDSQLServer::Cloner() const
{
    return std::make_unique<SGBDSQLServer>(m_proprietaire, CreerConnexionSemblable(), true);
}

QString SGBDSQLServer::ReecrireLigneScript(const QString& ligne) const
{
    QString resultat = ligne;
    // The time is this machine's clock, not the server's, cut to the minute.
    resultat.replace(QLatin1String("now()"), QDateTime::currentDateTime().toString(u"''yyyyMMdd HH:mm''"));
    return resultat;
}
