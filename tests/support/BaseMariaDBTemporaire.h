#pragma once

#include <QString>

#include <memory>

class SGBDMySQL;

// An empty database of a unique name on the MariaDB test server the test command starts
// (EMAIL_TEST_MYSQL_HOST, _PORT, _USER, _PASSWORD), dropped at destruction: tests run in parallel.
class BaseMariaDBTemporaire
{
public:
    // prefixe starts the database's name, so that a left-over database tells its test.
    explicit BaseMariaDBTemporaire(const QString& prefixe = QStringLiteral("email_tst"));
    ~BaseMariaDBTemporaire();
    BaseMariaDBTemporaire(const BaseMariaDBTemporaire&) = delete;
    BaseMariaDBTemporaire& operator=(const BaseMariaDBTemporaire&) = delete;

    // Empty when the database is ready; the reason otherwise (a missing variable, an unreachable
    // server): a MariaDB test fails on it, never skips.
    const QString& Erreur() const { return m_erreur; }
    const QString& Hote() const { return m_hote; }
    const QString& Port() const { return m_port; }
    const QString& Utilisateur() const { return m_utilisateur; }
    const QString& MotDePasse() const { return m_motDePasse; }
    const QString& Nom() const { return m_nom; }
    // The server as SGBDMySQL::Connecter takes it: "host:port".
    QString Serveur() const;
    // The section Database of an "email.ini" that names this database.
    QByteArray SectionIni() const;

    // A new object connected to the database; null, with the reason in Erreur, when refused.
    std::unique_ptr<SGBDMySQL> Connecter();
    // Drops the database and creates it empty again; false, with the reason in Erreur, on failure.
    bool Recreer();
    // Runs a statement as the test server's user (a database or an account of a test's own);
    // false, with the reason in Erreur, on failure.
    bool Executer(const QString& sql);

private:
    QString m_hote;
    QString m_port;
    QString m_utilisateur;
    QString m_motDePasse;
    QString m_nom;
    QString m_connexionAdmin;
    QString m_erreur;
};
