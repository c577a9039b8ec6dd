/*
 * Begins a transaction in the constructor, commits it in Valider and otherwise rolls it back in
 * the destructor; m_active tells the destructor whether one is still open.
 */
#include "messages/TransactionSGBD.h"

#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"

#include <QSqlError>

TransactionSGBD::TransactionSGBD(SGBD& sgbd) : m_verrou(sgbd.Verrou()), m_connexion(sgbd.Connexion())
{
    SGBD::ReprendreConnexionFermee(m_connexion);
    if (!m_connexion.isOpen()) {
        // Opening through the object gives the connection the kind's settings (WAL, busy timeout).
        sgbd.OuvrirRequeteConnexion(m_connexion, QStringLiteral("select 1"));
    }
    // When this throws, the destructor does not run, but the lock member is still released.
    if (!m_connexion.transaction())
        Lever(m_connexion.lastError());
    m_active = true;
}

TransactionSGBD::~TransactionSGBD()
{
    if (m_active)
        m_connexion.rollback();
}

void TransactionSGBD::Valider()
{
    if (!m_connexion.commit()) {
        // Copied before the rollback, which can replace the connection's last error.
        const QSqlError erreur = m_connexion.lastError();
        m_connexion.rollback();
        m_active = false;
        Lever(erreur);
    }
    m_active = false;
}

void TransactionSGBD::Lever(const QSqlError& erreurSql)
{
    ErreurBaseDeDonnees erreur(erreurSql);
    SGBD::TraiterPerteConnexion(m_connexion, erreur);
    throw erreur;
}
