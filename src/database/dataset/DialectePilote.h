#pragma once

#include "database/dataset/DialecteSQL.h"

// The dialect of a Qt SQL driver (QSQLITE, QMYSQL/QMARIADB, QODBC for SQL Server), for
// connections without an SGBD object.
class DialectePilote : public DialecteSQL
{
public:
    explicit DialectePilote(const QString& nomPilote);

    QString TraduireSQL(const QString& sql) const override;
    QVariant ValeurLiee(const QVariant& valeur) const override;
    bool ValeursDansLeTexte() const override;
    int ValeurVrai() const override;
    QString ClausePagination(qint64 nombre, qint64 debut) const override;

private:
    enum class Genre
    {
        SQLite,
        MySQL,
        SQLServer,
        Autre
    };
    Genre m_genre;
};
