#include "campaigns/DroitCommande.h"

#include "core/BoiteMessage.h"
#include "core/VarGlob.h"
#include "database/dataset/ChampDonnees.h"
#include "database/dataset/DataSet.h"

bool VerifierDroitCommande(const DataSet& dataset, bool afficherMessage)
{
    const ChampDonnees* poste = dataset.Active() ? dataset.FindField(QStringLiteral("Poste")) : nullptr;
    if ((poste && !dataset.IsEmpty() && poste->AsString() == varGlob().NomUtilisateur) ||
        varGlob().EstModeAdmin())
        return true;
    if (afficherMessage)
        boiteMessage().information(QStringLiteral("Unauthorized instruction"));
    return false;
}
