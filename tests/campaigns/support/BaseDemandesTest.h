#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

class SGBD;

// A database with the program's schema for the demand-queue tests: a SQLite file "data/email.db"
// in a private folder (so that "application/" there is a program folder beside it), or a uniquely named
// MariaDB database (from the EMAIL_TEST_MYSQL_* variables) dropped at the end.
class BaseDemandesTest
{
public:
    enum class Genre
    {
        SQLite,
        MariaDB
    };

    explicit BaseDemandesTest(Genre genre);
    ~BaseDemandesTest();
    BaseDemandesTest(const BaseDemandesTest&) = delete;
    BaseDemandesTest& operator=(const BaseDemandesTest&) = delete;

    // Empty when the database is ready; the reason otherwise.
    const QString& Erreur() const { return m_erreur; }
    SGBD& sgbd() { return *m_sgbd; }
    QString Chemin(const QString& nom) const { return m_dossier.filePath(nom); }

    // Runs a statement in the program's flavour; throws ErreurBaseDeDonnees on error.
    void Executer(const QString& sql);
    // The first field of the first row; invalid when there is none.
    QVariant Lire(const QString& sql);
    int Compter(const QString& condition);
    // One DmdInterProcess row; ageJours moves its Date into the past.
    void InsererDemande(int idNumber, int dmd, int destination, const QString& infos = {},
                        double ageJours = 0, int param1 = 0, int param2 = 0);

private:
    void Preparer(Genre genre);

    QTemporaryDir m_dossier;
    std::unique_ptr<SGBD> m_sgbd;
    QString m_erreur;
    QString m_nomBaseMariaDB;
};
