/*
 * Follows one statement from just before its send until the object is destroyed. The constructor
 * notes whether a MySQL transaction is open and sets up the watch and the bound. After a failure,
 * Renvoyer may reconnect once, and Echec completes the error that the caller then throws.
 */
#include "database/EnvoiSQL.h"

#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/SGBDMySQL.h"
#include "database/ServeurIndisponible.h"

#include <exception>

namespace {

constexpr int ServeurParti = 2006;

bool EstMySQL(const QSqlDatabase& connexion)
{
    return connexion.driverName() == QLatin1String("QMYSQL");
}

} // namespace

EnvoiSQL::EnvoiSQL(QSqlDatabase& connexion)
    : m_connexion(connexion), m_transaction(EstMySQL(connexion) && SGBDMySQL::TransactionEnCours(connexion)),
      m_appel(connexion), m_borne(connexion)
{
    if (EstMySQL(connexion))
        SGBD::RefuserSiAbandonne(connexion);
}

EnvoiSQL::~EnvoiSQL()
{
    // A trip that ended without Echec and without an exception in flight shows that the server
    // answers.
    if (!m_echec && std::uncaught_exceptions() == 0 && EstMySQL(m_connexion))
        ServeurIndisponible::Retabli();
}

bool EnvoiSQL::Renvoyer(const QString& codeNatif)
{
    // A new connection would not hold the earlier statements of an open transaction, so none is
    // sent again there.
    if (m_renvoye || m_transaction || !EstMySQL(m_connexion) || codeNatif.toInt() != ServeurParti)
        return false;
    m_renvoye = true;
    // The bound is ended before its connection closes, then set again on the new one.
    m_borne.Fin();
    m_connexion.close();
    const bool ouverte = m_connexion.open();
    m_borne.Rearmer(m_connexion);
    return ouverte;
}

void EnvoiSQL::Echec(ErreurBaseDeDonnees& erreur)
{
    m_echec = true;
    switch (m_borne.Fin()) {
    case BorneRequete::Issue::Arretee:
        // The error code must confirm the stop; a statement that failed for another reason is
        // handled as an ordinary failure below.
        if (SessionServeur::EstInterrompue(erreur.CodeNatif())) {
            SGBD::TraiterArretBorne(m_connexion, erreur);
            return;
        }
        break;
    case BorneRequete::Issue::Abandonnee:
        if (SessionServeur::EstInterrompue(erreur.CodeNatif())) {
            erreur.MarquerRequeteArretee();
            erreur.Reformuler(
                QStringLiteral("The statement was stopped on the database server: its result was "
                               "no longer wanted."));
            return;
        }
        break;
    case BorneRequete::Issue::Injoignable:
        erreur.MarquerServeurInjoignable();
        // Neither the statement nor the order to stop it was answered: the server is away.
        ServeurIndisponible::Noter();
        break;
    case BorneRequete::Issue::Aucune:
        break;
    }
    SGBD::TraiterPerteConnexion(m_connexion, erreur, m_appel.DureeMs());
}
