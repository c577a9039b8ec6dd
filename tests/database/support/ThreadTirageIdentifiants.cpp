/*
 * Draws blocks of numbers from a counter object, over a connection opened inside run(). run()
 * chooses the counters and the connection, Tirer() fills blocs, and Numeros() flattens the blocks
 * afterwards. blocs and erreur carry no lock, so they are to be read once the thread has finished.
 */
#include "support/ThreadTirageIdentifiants.h"

#include "core/PassageEntreFils.h"
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"

#include <memory>
#include <utility>

ThreadTirageIdentifiants::ThreadTirageIdentifiants(SGBD& sgbd, CompteursIdentifiants& compteurs, int tirages,
                                                   bool autrePoste, Taille taille)
    : m_sgbd(sgbd), m_compteurs(compteurs), m_source(sgbd.Connexion()), m_tirages(tirages),
      m_autrePoste(autrePoste), m_taille(std::move(taille))
{
    PassageEntreFils::SuivreFin(*this);
}

std::vector<int> ThreadTirageIdentifiants::Numeros() const
{
    std::vector<int> numeros;
    for (const Bloc& bloc : blocs)
        for (int numero = bloc.premier; numero <= bloc.dernier; ++numero)
            numeros.push_back(numero);
    return numeros;
}

void ThreadTirageIdentifiants::run()
{
    QSqlDatabase connexion;
    std::unique_ptr<SGBD> clone;
    try {
        if (m_autrePoste) {
            clone = m_sgbd.Cloner();
            CompteursIdentifiants compteurs(*clone);
            // The clone's counters are a separate object, so the shared one's lock setting is
            // copied before the first draw.
            compteurs.DefinirVerrouPosteActif(m_compteurs.VerrouPosteActif());
            connexion = clone->Connexion();
            Tirer(compteurs, connexion);
        } else {
            connexion = SGBD::CreerConnexionSemblable(m_source);
            Tirer(m_compteurs, connexion);
        }
    } catch (const ErreurBaseDeDonnees& e) {
        erreur = e.Message();
    }
    // connexion must let go before the clone is destroyed: Qt wants no handle left on a connection
    // being removed.
    if (clone) {
        // The clone closes its own connection.
        connexion = QSqlDatabase();
        clone.reset();
    } else {
        SGBD::SupprimerConnexion(connexion);
    }
}

void ThreadTirageIdentifiants::Tirer(CompteursIdentifiants& compteurs, const QSqlDatabase& connexion)
{
    for (int i = 0; i < m_tirages; ++i) {
        const int taille = m_taille(i);
        const int dernier =
            compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Destinataire"), connexion, taille);
        // The counter returns the block's last number: with taille 3 and dernier 12, the block is
        // 10 to 12.
        blocs.push_back({dernier - taille + 1, dernier});
    }
}
