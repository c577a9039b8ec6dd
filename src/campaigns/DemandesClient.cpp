/*
 * Posts demands as rows of one database table and can delete the pending quit demands. The public
 * functions pick a demand code and its parameters, and one shared helper builds the insert, so a
 * new demand needs little more than its code. The overloads without arguments take the database
 * object from the global pointer and the installation's values from VarGlob.
 */
#include "campaigns/DemandesClient.h"

#include "core/VarGlob.h"
#include "database/ContratClientEnvoi.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"

#include <QDateTime>

namespace {

QString maintenant(const SGBD& base)
{
    // The insert places this text through an unquoted %s, so it must come back as a complete SQL
    // literal.
    return base.FormaterDateHeureSQL(QDateTime::currentDateTime());
}

// One row of the demand queue for this installation's client.
void Demander(SGBD& sgbd, int idNumber, DemandeClientEnvoi demande, int param1 = 0, int param2 = 0)
{
    sgbd.ExecuterRequeteFormat(QStringLiteral("insert into DmdInterProcess (IdNumber, Dmd, Param1, Param2, "
                                              "Destination, [Date]) values (%d, %d, %d, %d, %d, %s)"),
                               idNumber, int(demande), param1, param2, int(DestinationClientEnvoi),
                               maintenant(sgbd));
}

SGBD& sgbdProgramme()
{
    // A null global is turned into the database exception, so callers of the short overloads
    // handle it like a failing statement.
    if (!::sgbd)
        throw ErreurBaseDeDonnees(QStringLiteral("The database is not connected."));
    return *::sgbd;
}

} // namespace

void DemanderCommandeCampagne(SGBD& sgbd, int idNumber, int indiceSuivi, int commande)
{
    Demander(sgbd, idNumber, DemandeCommandeCampagne, indiceSuivi, commande);
}

void DemanderArretClient(SGBD& sgbd, int idNumber, qint64 pidClient)
{
    Demander(sgbd, idNumber, DemandeQuitter, static_cast<int>(pidClient));
}

void DemanderSynchroFtp(SGBD& sgbd, int idNumber, int indiceMessage)
{
    Demander(sgbd, idNumber, DemandeSynchroFtp, indiceMessage);
}

void DemanderSynchroFtp()
{
    DemanderSynchroFtp(sgbdProgramme(), varGlob().IdNumber, varGlob().IndiceMessage);
}

void SignalerParametresModifies(SGBD& sgbd, int idNumber)
{
    Demander(sgbd, idNumber, DemandeParametresPosteModifies);
}

void SignalerParametresModifies()
{
    SignalerParametresModifies(sgbdProgramme(), varGlob().IdNumber);
}

void SupprimerDemandesArret(SGBD& sgbd, int idNumber)
{
    // Param1 is not compared, so quit rows naming one process go too.
    sgbd.ExecuterRequeteFormat(QStringLiteral("delete from DmdInterProcess where IdNumber=%d and Dmd=%d"),
                               idNumber, int(DemandeQuitter));
}
