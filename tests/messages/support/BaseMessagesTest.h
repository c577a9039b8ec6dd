#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

class SGBD;

// A database with the program's schema for the tests of the messages area, and a private folder
// for body files: a SQLite file, or a uniquely named MariaDB database (from the
// EMAIL_TEST_MYSQL_* variables) dropped at the end.
class BaseMessagesTest
{
public:
    enum class Genre
    {
        SQLite,
        MariaDB
    };

    explicit BaseMessagesTest(Genre genre);
    ~BaseMessagesTest();
    BaseMessagesTest(const BaseMessagesTest&) = delete;
    BaseMessagesTest& operator=(const BaseMessagesTest&) = delete;

    // Empty when the database is ready; the reason otherwise.
    const QString& Erreur() const { return m_erreur; }
    SGBD& sgbd() { return *m_sgbd; }
    // A path in the private folder.
    QString Chemin(const QString& nom) const { return m_dossier.filePath(nom); }

    // Runs a statement in the program's flavour; throws ErreurBaseDeDonnees on error.
    void Executer(const QString& sql);
    // The first field of the first row; invalid when there is none.
    QVariant Lire(const QString& sql);
    // Writes a UTF-8 file in the private folder and returns its path.
    QString EcrireFichier(const QString& nom, const QString& contenu);
    // A Messages row with the columns the messages area reads.
    void InsererMessage(int indiceMessage, const QString& cheminHtml, bool msgHtml,
                        const QString& urlWeb = QStringLiteral("http://www.ex.fr/web/"),
                        const QString& texteVisu = QStringLiteral("Click here"), bool msgTxt = false,
                        const QString& cheminTxt = QString());

private:
    void Preparer(Genre genre);

    QTemporaryDir m_dossier;
    std::unique_ptr<SGBD> m_sgbd;
    QString m_erreur;
    QString m_nomBaseMariaDB;
};
