#pragma once

#include <QString>
#include <QStringList>

class BaseMariaDBTemporaire;

// A session of its own on a test database that makes the program's statements long the way a busy
// server does: it holds a table lock (LOCK TABLES ... WRITE) that they wait for. It also reads the
// server's list of sessions, to see what a session of the program still runs.
class SessionVerrouMariaDB
{
public:
    explicit SessionVerrouMariaDB(const BaseMariaDBTemporaire& base);
    ~SessionVerrouMariaDB();
    SessionVerrouMariaDB(const SessionVerrouMariaDB&) = delete;
    SessionVerrouMariaDB& operator=(const SessionVerrouMariaDB&) = delete;

    // Empty when the last step worked; the reason otherwise.
    const QString& Erreur() const { return m_erreur; }
    // LOCK TABLES on each table, WRITE; then no other session reads or writes them.
    bool Verrouiller(const QStringList& tables);
    bool Liberer();
    // Runs a statement on this session.
    bool Executer(const QString& sql);
    // The statements a session runs now (SHOW PROCESSLIST: its Info where Command is not Sleep).
    QStringList RequetesDeSession(quint64 session);
    // The statements of every other session of the test database that run now.
    QStringList RequetesDeLaBase();
    // Whether a session of the test database waits for a lock (its State says so).
    bool UneSessionAttend();

private:
    struct Ligne
    {
        quint64 id;
        QString base;
        QString commande;
        QString etat;
        QString info;
    };
    QList<Ligne> Sessions();

    QString m_nom;
    QString m_base;
    QString m_erreur;
};
