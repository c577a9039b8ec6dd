#pragma once

#include "recipients/SourceImport.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <memory>

// A table or statement of a database reached through Qt Sql (MySQL/MariaDB, ODBC, SQLite), read
// forward only. The connection is made in the calling thread under a name of its own and removed
// with the object.
class SourceSql : public SourceImport
{
public:
    // `connexion` is a configured, closed connection owned from now on by the object. Throws
    // ErreurSourceImport with the driver's message when it cannot be opened or the statement fails.
    SourceSql(QSqlDatabase connexion, const QString& requete);
    ~SourceSql() override;

    const QList<ColonneSource>& Colonnes() const override { return m_colonnes; }
    void Rembobiner() override;
    bool Suivant(QStringList& valeurs) override;
    bool LisibleDUnAutreFil() const override { return false; }
    int CompterLignes() override;

    // The table names of an opened connection, without system tables.
    static QStringList ListerTables(QSqlDatabase& connexion);

private:
    void Executer();

    QSqlDatabase m_connexion;
    QString m_nomConnexion;
    QString m_requete;
    std::unique_ptr<QSqlQuery> m_query;
    QList<ColonneSource> m_colonnes;
};
