#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class SGBD;
class SGBDSQLite;

// A fresh SQLite database file in a private temporary folder, with an SQLite SGBD object on it.
class BaseSQLiteTemporaire
{
public:
    BaseSQLiteTemporaire();
    ~BaseSQLiteTemporaire();

    // Empty when the database is ready; the reason otherwise.
    const QString& Erreur() const { return m_erreur; }
    SGBD& sgbd();
    QSqlDatabase connexion() const;
    QString chemin() const;

    // Creates a fixed table exactly as the catalogue declares its columns (kind 14 DDL) with its
    // primary key.
    void CreerTableCatalogue(const QString& nomTable);
    // Runs a statement (program flavour) on the object's connection; throws on error.
    void Executer(const QString& sql);

private:
    QTemporaryDir m_dossier;
    std::unique_ptr<SGBDSQLite> m_sgbd;
    QString m_erreur;
};
