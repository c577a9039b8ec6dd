#pragma once

#include <QSqlDatabase>
#include <QSqlError>

#include <mutex>

class SGBD;

// One transaction on the own connection of an SGBD object, holding the object's lock throughout so
// that no other statement of the object slips in. Rolled back on destruction unless validated.
// Identifier draws must not run inside it: on MySQL a second BEGIN commits the first.
class TransactionSGBD
{
public:
    // Throws ErreurBaseDeDonnees when the transaction cannot begin.
    explicit TransactionSGBD(SGBD& sgbd);
    ~TransactionSGBD();
    TransactionSGBD(const TransactionSGBD&) = delete;
    TransactionSGBD& operator=(const TransactionSGBD&) = delete;

    // Commits; throws ErreurBaseDeDonnees (after a rollback) when the commit fails.
    void Valider();

private:
    // A lost connection is closed first, so that the next statement connects again.
    [[noreturn]] void Lever(const QSqlError& erreurSql);

    std::unique_lock<std::recursive_mutex> m_verrou;
    QSqlDatabase m_connexion;
    bool m_active = false;
};
