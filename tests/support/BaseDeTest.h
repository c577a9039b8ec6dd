#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

class BaseMariaDBTemporaire;
class SGBD;

// How a BaseDeTest is laid out.
struct PreparationBaseDeTest
{
    explicit PreparationBaseDeTest(const QString& prefixeMariaDB = QStringLiteral("email_tst"),
                                   const QString& dossierScripts = {},
                                   const QString& fichierSQLite = QStringLiteral("email.db"),
                                   const QString& adresseSuiviParDefaut = {})
        : prefixeMariaDB(prefixeMariaDB), dossierScripts(dossierScripts), fichierSQLite(fichierSQLite),
          adresseSuiviParDefaut(adresseSuiviParDefaut)
    {
    }

    // Start of the MariaDB database's name.
    QString prefixeMariaDB;
    // When set, the folder of the private folder the seed scripts are copied into for the upgrade;
    // when empty, the upgrade looks in the program folder.
    QString dossierScripts;
    // The SQLite file, relative to the private folder (its folder is made).
    QString fichierSQLite;
    // Tracking server address of a new general-settings row.
    QString adresseSuiviParDefaut;
};

// A fresh database of either kind with the program's schema (made by the start-up upgrade) and a
// private folder: an SQLite file in that folder, or a uniquely named database on the MariaDB test
// server (EMAIL_TEST_MYSQL_*), dropped at the end.
class BaseDeTest
{
public:
    enum class Genre
    {
        SQLite,
        MariaDB
    };

    explicit BaseDeTest(Genre genre, const PreparationBaseDeTest& preparation = PreparationBaseDeTest());
    // Destroy the objects NouveauPoste gave before this one.
    ~BaseDeTest();
    BaseDeTest(const BaseDeTest&) = delete;
    BaseDeTest& operator=(const BaseDeTest&) = delete;

    // Empty when the database is ready; the reason otherwise.
    const QString& Erreur() const { return m_erreur; }
    SGBD& sgbd() { return *m_sgbd; }
    QSqlDatabase connexion() const;
    // A path in the private folder.
    QString Chemin(const QString& nom) const { return m_dossier.filePath(nom); }
    // Another workstation: an object of the same kind on a new connection of its own.
    std::unique_ptr<SGBD> NouveauPoste() const;

    // Program-flavour SQL on the object's connection; throws ErreurBaseDeDonnees on error.
    void Executer(const QString& sql);
    // The first field of the first row; invalid when there is none.
    QVariant Lire(const QString& sql);

private:
    void Connecter(Genre genre, const PreparationBaseDeTest& preparation);
    void CreerSchema(const PreparationBaseDeTest& preparation);

    QTemporaryDir m_dossier;
    std::unique_ptr<BaseMariaDBTemporaire> m_mariaDB;
    std::unique_ptr<SGBD> m_sgbd;
    QString m_erreur;
};
