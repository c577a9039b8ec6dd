/*
 * Runs Travailler on the worker thread with a connection made and removed there, and turns an
 * exception into a stored text and a failed end.
 */
#include "recipients/TacheConnexionPropre.h"

#include "core/PassageEntreFils.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"

TacheConnexionPropre::TacheConnexionPropre(SGBD& sgbd) : m_sgbd(sgbd)
{
    PassageEntreFils::SuivreFin(*this);
}

TacheConnexionPropre::~TacheConnexionPropre()
{
    requestInterruption();
    PassageEntreFils::Attendre(*this);
}

void TacheConnexionPropre::run()
{
    bool reussi = true;
    QSqlDatabase connexion;
    try {
        connexion = m_sgbd.CreerConnexionSemblable();
        Travailler(connexion);
    } catch (const ErreurBaseDeDonnees& erreur) {
        m_erreur = erreur.Message();
        reussi = false;
    } catch (const std::exception& erreur) {
        m_erreur = QString::fromLocal8Bit(erreur.what());
        reussi = false;
    }
    // Reached after a failure too. The connection is still invalid when making it threw, and there
    // is then nothing to remove.
    if (connexion.isValid())
        SGBD::SupprimerConnexion(connexion);
    if (m_terminer)
        m_terminer(reussi && Achevee());
}
