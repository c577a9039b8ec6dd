/*
 * Supplies the Access wording of SQL: boolean and date literals, bracketed names and translated
 * statements. No database is opened here, since Connecter always returns false, so callers use the
 * object for the text it builds.
 */
#include "database/SGBDAccess.h"

#include "database/TraductionSQL.h"

SGBDAccess::SGBDAccess(QObject* proprietaire, const QSqlDatabase& connexion, bool possedeConnexion)
    : SGBDDbExpress(proprietaire, connexion, possedeConnexion)
{
    m_codeSGBD = CodeAccess;
    m_literalVrai = QStringLiteral("-1");
    m_valeurVrai = -1;
}

QString SGBDAccess::MessageIndisponible()
{
    return QStringLiteral(
        "Access databases are not available on this system: choose SQLite, MySQL or SQL Server "
        "in the database settings.");
}

bool SGBDAccess::Connecter(const QString&, const QString&, const QString&, const QString&)
{
    // No Jet engine here.
    return false;
}

QString SGBDAccess::TraduireSQL(const QString& sql) const
{
    static const TraductionSQL traduction{QChar(), false, QStringLiteral("IFF"), QStringLiteral("IIF")};
    return traduction.Traduire(sql);
}

QString SGBDAccess::FormaterDateSQL(const QDate& date) const
{
    // An invalid date becomes the kind's null literal, not an empty pair of hash signs.
    if (!date.isValid())
        return FormaterNullSQL();
    // Quoted parts of a Qt format are copied as they stand: 5 March 2024 gives #03/05/2024#, month
    // first.
    return date.toString(u"'#'MM/dd/yyyy'#'");
}

QString SGBDAccess::FormaterDateHeureSQL(const QDateTime& dateHeure) const
{
    if (!dateHeure.isValid())
        return FormaterNullSQL();
    return dateHeure.toString(u"'#'MM/dd/yyyy HH:mm:ss'#'");
}

QString SGBDAccess::FormaterIdentifiantSQL(const QString& nom) const
{
    // A name that already holds a bracket, such as [a].[b], is taken as quoted and not wrapped
    // again.
    if (nom.contains(QLatin1Char('[')))
        return nom;
    return QLatin1Char('[') + nom + QLatin1Char(']');
}

std::unique_ptr<SGBD> SGBDAccess::Cloner() const
{
    // Without a connection of its own (there is no Access driver) the clone has none either.
    if (!m_connexion.isValid())
        return std::make_unique<SGBDAccess>(m_proprietaire);
    return std::make_unique<SGBDAccess>(m_proprietaire, CreerConnexionSemblable(), true);
}
