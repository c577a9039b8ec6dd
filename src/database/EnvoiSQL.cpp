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
      m_appel(connexion), m_borne(connexion)
{
}

bool EnvoiSQL::Renvoyer(const QString& codeNatif)
{
    if (m_renvoye || m_transaction || !EstMySQL(m_connexion) || codeNatif.toInt() != ServeurParti)
        return false;
    m_renvoye = true;
    m_borne.Fin();
    m_connexion.close();
    const bool ouverte = m_connexion.open();
    m_borne.Rearmer(m_connexion);
    return ouverte;
}

void EnvoiSQL::Echec(ErreurBaseDeDonnees& erreur)
{
    switch (m_borne.Fin()) {
    case BorneRequete::Issue::Arretee:
        if (SessionServeur::EstInterrompue(erreur.CodeNatif())) {
            SGBD::TraiterArretBorne(m_connexion, erreur);
            return;
        }
        break;
    case BorneRequete::Issue::Injoignable:
        erreur.MarquerServeurInjoignable();
        break;
    case BorneRequete::Issue::Aucune:
        break;
    }
    SGBD::TraiterPerteConnexion(m_connexion, erreur, m_appel.DureeMs());
}
