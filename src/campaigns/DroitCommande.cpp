/*
 * Grants the right by comparing the current row's Poste with the user's name; without an active
 * dataset, that field or a row, administrator mode decides.
 */
#include "campaigns/DroitCommande.h"

#include "core/VarGlob.h"
#include "database/dataset/ChampDonnees.h"
#include "database/dataset/DataSet.h"

bool VerifierDroitCommande(const DataSet& dataset)
{
    const ChampDonnees* poste = dataset.Active() ? dataset.FindField(QStringLiteral("Poste")) : nullptr;
    return (poste && !dataset.IsEmpty() && poste->AsString() == varGlob().NomUtilisateur) ||
           varGlob().EstModeAdmin();
}
