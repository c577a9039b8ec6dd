#include "database/dataset/DialectePilote.h"

DialectePilote::DialectePilote(const QString& nomPilote)
{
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
    QChar guillemet;
    if (m_genre == Genre::SQLite)
        guillemet = QLatin1Char('"');
    else if (m_genre == Genre::MySQL)
        guillemet = QLatin1Char('`');
    else
        return sql; // SQL Server reads [name] as it stands
    QString resultat = sql;
    bool dansTexte = false;
    for (qsizetype i = 0; i < resultat.size(); ++i) {
        const QChar c = resultat.at(i);
        if (c == QLatin1Char('\''))
            dansTexte = !dansTexte;
        else if (!dansTexte && (c == QLatin1Char('[') || c == QLatin1Char(']')))
            resultat[i] = guillemet;
    }
    return resultat;
}

QVariant DialectePilote::ValeurLiee(const QVariant& valeur) const
{
    return m_genre == Genre::SQLite && !valeur.isNull() ? ValeurLieeSQLite(valeur) : valeur;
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
        return QStringLiteral(" OFFSET %1 ROWS FETCH NEXT %2 ROWS ONLY").arg(debut).arg(nombre);
    case Genre::Autre:
        break;
    }
    return {};
}
