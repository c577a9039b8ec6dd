/*
 * Builds the set of callbacks that re-read the data module's datasets and, for the two remove
 * lists and the hard bounces, then update a tab caption. Each callback reads the globals dmProg
 * and ::sgbd when it runs, not when the set is built, so the set can be made before they exist and
 * refreshes nothing while either is null. Captions are updated after the refresh has released the
 * database lock.
 */
#include "campaigns/RafraichissementsDemandes.h"

#include "database/EcransDonnees.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/DataSet.h"

#include <QThread>

#include <mutex>

namespace {

// Under the database object's lock, as every refresh of the program.
void rafraichirSiOuvert(DataSet& donnees)
{
    // Must come before the lock, which belongs to the object ::sgbd points to.
    if (!::sgbd || !donnees.Active())
        return;
    const std::lock_guard verrou(::sgbd->Verrou());
    donnees.Refresh();
}

bool estAccess()
{
    return ::sgbd && ::sgbd->CodeSGBD() == SGBD::CodeAccess;
}

// The lists the client changes are only shown: a failed refresh leaves them stale until the next.
void sansErreur(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception&) {
        // Deliberately ignored (see above).
    }
}

} // namespace

RafraichissementsDemandes RafraichissementsDemandes::DuDataModule()
{
    RafraichissementsDemandes r;
    r.listeRouge = [] {
        sansErreur([] {
            if (!dmProg)
                return;
            // The try block surrounds the whole loop: on Access, a first pass that throws also
            // skips the second pass and the caption.
            for (int fois = estAccess() ? 2 : 1; fois > 0; --fois) {
                if (dmProg->tListeRouge.Active()) {
                    rafraichirSiOuvert(dmProg->tListeRouge);
                    EcransDonnees::courant().MajOngletListeRouge();
                }
            }
        });
    };
    r.listeRougeDossier = [] {
        sansErreur([] {
            if (!dmProg)
                return;
            for (int fois = estAccess() ? 2 : 1; fois > 0; --fois) {
                if (dmProg->tListeRougeDossier.Active()) {
                    rafraichirSiOuvert(dmProg->tListeRougeDossier);
                    EcransDonnees::courant().MajOngletListeRougeDossier();
                }
            }
        });
    };
    r.hardBounces = [] {
        sansErreur([] {
            if (!dmProg)
                return;
            // The Access engine shows another connection's writes only after a delay.
            if (estAccess())
                QThread::msleep(500);
            if (dmProg->tHardBounces.Active()) {
                // The lock is taken only after the wait, so it is not held during those 500 ms.
                rafraichirSiOuvert(dmProg->tHardBounces);
                EcransDonnees::courant().MajOngletBounces();
            }
        });
    };
    // Not wrapped in sansErreur, like the two members below: an exception from the refresh reaches
    // the caller.
    r.historique = [] {
        if (dmProg)
            rafraichirSiOuvert(dmProg->tEntSuiviEnvoye);
    };
    r.fileEnvoi = [] {
        if (dmProg)
            rafraichirSiOuvert(dmProg->tEntSuiviAEnvoyer);
    };
    r.parametresPoste = [] { RelireParametresPoste(); };
    return r;
}

void RelireParametresPoste()
{
    if (dmProg)
        rafraichirSiOuvert(dmProg->tParamAppli);
}
