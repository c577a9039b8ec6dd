/*
 * Marks one campaign row with the installation's number through a single conditional update, so
 * the waiting status is tested and the number written together.
 */
#include "campaigns/InstallationCampagne.h"

#include "database/ContratClientEnvoi.h"
#include "database/SGBD.h"

bool EnregistrerInstallationCampagne(SGBD& sgbd, int indiceSuivi, int idNumber)
{
    return sgbd.ExecuterRequeteFormat(
               QStringLiteral("update Ent_Suivis set [%s]=%d where [Indice Suivi]=%d and Status=%d"),
               QString(ColonneSuiviInstallation), idNumber, indiceSuivi,
               static_cast<int>(StatutCampagneAttenteTransfert)) == 1;
}
