#include "database/EnvoiSQL.h"

#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/SGBDMySQL.h"

namespace {

constexpr int ServeurParti = 2006;

bool EstMySQL(const QSqlDatabase& connexion)
{
    return connexion.driverName() == QLatin1String("QMYSQL");
}

} // namespace

EnvoiSQL::EnvoiSQL(QSqlDatabase& connexion)
    : m_connexion(connexion), m_transaction(EstMySQL(connexion) && SGBDMySQL::TransactionEnCours(connexion)),
      m_appel(connexion)
{
}

bool EnvoiSQL::Renvoyer(const QString& codeNatif)
{
    if (m_renvoye || m_transaction || !EstMySQL(m_connexion) || codeNatif.toInt() != ServeurParti)
        return false;
    m_renvoye = true;
    m_connexion.close();
    return m_connexion.open();
}

void EnvoiSQL::Echec(ErreurBaseDeDonnees& erreur)
{
    SGBD::TraiterPerteConnexion(m_connexion, erreur, m_appel.DureeMs());
}
