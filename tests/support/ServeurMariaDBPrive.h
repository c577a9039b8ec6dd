#pragma once

#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class SGBDMySQL;

// A MariaDB server of the test's own, in a private folder, on a loopback port it chose: the test may
// kill it (SIGKILL, as a crash), stop it as an administrator would, pause it (SIGSTOP, a server that
// accepts and never answers) and start it again on the same data and port. The shared test server
// is never touched. User "email" with a random password may do anything. Starts wait for the
// server's own word that it takes connections (its service readiness notice), not for a time.
class ServeurMariaDBPrive
{
public:
    ServeurMariaDBPrive();
    ~ServeurMariaDBPrive();
    ServeurMariaDBPrive(const ServeurMariaDBPrive&) = delete;
    ServeurMariaDBPrive& operator=(const ServeurMariaDBPrive&) = delete;

    // Creates the data folder and starts the server. Empty when it answers; the reason otherwise.
    QString Demarrer();
    // kill -9 of the server process; returns once it has ended.
    void Tuer();
    // A normal stop (SIGTERM: the server closes its connections and shuts down); returns once it
    // has ended.
    void Arreter();
    // SIGSTOP and SIGCONT; each returns once the server is stopped, or running again.
    void Suspendre();
    void Reprendre();
    // Starts the server again on the same data and port. Empty when it answers.
    QString Relancer();
    qint64 Pid() const { return m_serveur.processId(); }

    QString Hote() const { return QStringLiteral("127.0.0.1"); }
    int Port() const { return m_port; }
    QString Utilisateur() const { return QStringLiteral("email"); }
    const QString& MotDePasse() const { return m_motDePasse; }

    // Creates a database on it: empty when done, the reason otherwise.
    QString CreerBase(const QString& base);
    // A connection of that name to one of its databases, registered (Qt Sql), not yet open.
    QSqlDatabase AjouterConnexion(const QString& nom, const QString& base) const;
    // A new object connected to one of its databases; null when refused.
    std::unique_ptr<SGBDMySQL> Connecter(const QString& base) const;

private:
    QString Lancer();
    QString ExecuterRoot(const QString& sql);

    QTemporaryDir m_dossier;
    QProcess m_serveur;
    int m_port = 0;
    QString m_motDePasse;
};
