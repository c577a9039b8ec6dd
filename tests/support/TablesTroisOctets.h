#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

// Makes a MariaDB database as earlier versions of the program left it: its default and every table in
// three-byte UTF-8, in compact rows where they fit. Empty when done; the failing statement and its reason
// otherwise.
inline QString RendreTablesTroisOctets(const QSqlDatabase& connexion)
{
    QSqlQuery q(connexion);
    if (!q.exec(QStringLiteral("select TABLE_NAME from information_schema.TABLES where TABLE_SCHEMA = "
                               "DATABASE() and TABLE_TYPE = 'BASE TABLE'")))
        return q.lastError().text();
    QStringList tables;
    while (q.next())
        tables << q.value(0).toString();
    const QString base = QStringLiteral("ALTER DATABASE CHARACTER SET utf8 COLLATE utf8_general_ci");
    if (!q.exec(base))
        return base + QStringLiteral(": ") + q.lastError().text();
    for (const QString& table : std::as_const(tables)) {
        const QString conversion =
            QStringLiteral("ALTER TABLE `%1` CONVERT TO CHARACTER SET utf8 COLLATE utf8_general_ci")
                .arg(table);
        // Compact rows where they fit: a wide table's row is too large for them.
        if (!q.exec(conversion + QStringLiteral(", ROW_FORMAT=COMPACT")) && !q.exec(conversion))
            return conversion + QStringLiteral(": ") + q.lastError().text();
    }
    return {};
}
