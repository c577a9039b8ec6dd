/*
 * Picks a kind of database once, from the prefix of the Qt driver name, and lets that stored kind
 * decide the SQL text, bound values, number for true and paging clause. An unrecognised name
 * leaves text and values as they came and has no paging clause.
 */
#include "database/dataset/DialectePilote.h"

#include "database/TraductionSQL.h"

DialectePilote::DialectePilote(const QString& nomPilote)
{
    // Prefixes are compared with case: "QMYSQL3" gives MySQL, "qmysql" gives Autre. Every QODBC
    // connection counts as SQL Server, whatever database is behind it.
    if (nomPilote.startsWith(QLatin1String("QSQLITE")))
        m_genre = Genre::SQLite;
    else if (nomPilote.startsWith(QLatin1String("QMYSQL")) || nomPilote.startsWith(QLatin1String("QMARIADB")))
        m_genre = Genre::MySQL;
    else if (nomPilote.startsWith(QLatin1String("QODBC")))
        m_genre = Genre::SQLServer;
    else
        m_genre = Genre::Autre;
}

QString DialectePilote::TraduireSQL(const QString& sql) const
{
    // The same translation as the kind's database object.
    static const TraductionSQL sqlite{QLatin1Char('"'), true, {}, {}};
    static const TraductionSQL mysql{QLatin1Char('`'), false, QStringLiteral("IIF"), QStringLiteral("IFF")};
    if (m_genre == Genre::SQLite)
        return sqlite.Traduire(sql);
    if (m_genre == Genre::MySQL)
        return mysql.Traduire(sql);
    return sql; // SQL Server reads [name] as it stands
}

QVariant DialectePilote::ValeurLiee(const QVariant& valeur) const
{
    // A null skips the conversion and is returned as it came, whatever the kind.
    return m_genre == Genre::SQLite && !valeur.isNull() ? ValeurLieeSQLite(valeur) : valeur;
}

bool DialectePilote::ValeursDansLeTexte() const
{
    return m_genre == Genre::MySQL;
}

int DialectePilote::ValeurVrai() const
{
    return m_genre == Genre::SQLite ? -1 : 1;
}

QString DialectePilote::ClausePagination(qint64 nombre, qint64 debut) const
{
    switch (m_genre) {
    case Genre::SQLite:
    case Genre::MySQL:
        return QStringLiteral(" LIMIT %1 OFFSET %2").arg(nombre).arg(debut);
    case Genre::SQLServer:
        // The start comes first here, the reverse of LIMIT: nombre 200 and debut 400 give " OFFSET
        // 400 ROWS FETCH NEXT 200 ROWS ONLY". SQL Server accepts this only after an ORDER BY.
        return QStringLiteral(" OFFSET %1 ROWS FETCH NEXT %2 ROWS ONLY").arg(debut).arg(nombre);
    case Genre::Autre:
        break;
    }
    return {};
}
