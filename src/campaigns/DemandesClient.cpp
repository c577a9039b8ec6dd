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
    return base.FormaterDateHeureSQL(QDateTime::currentDateTime());
}

SGBD& sgbdProgramme()
{
    if (!::sgbd)
        throw ErreurBaseDeDonnees(QStringLiteral("The database is not connected."));
    return *::sgbd;
}

} // namespace

void DemanderCommandeCampagne(SGBD& sgbd, int idNumber, int indiceSuivi, int commande)
{
    sgbd.ExecuterRequeteFormat(QStringLiteral("insert into DmdInterProcess (IdNumber, Dmd,Param1,Param2,"
                                              "Destination,[Date]) values (%d, 1,%d,%d,1,%s)"),
                               idNumber, indiceSuivi, commande, maintenant(sgbd));
}

void DemanderArretClient(SGBD& sgbd, int idNumber)
{
    sgbd.ExecuterRequeteFormat(QStringLiteral("insert into DmdInterProcess (IdNumber, Dmd,Param1,Param2,"
                                              "Destination, [Date]) values (%d, 5,0,0,1,%s)"),
                               idNumber, maintenant(sgbd));
}

void DemanderSynchroFtp(SGBD& sgbd, int idNumber, int indiceMessage)
{
    sgbd.ExecuterRequeteFormat(QStringLiteral("insert into DmdInterProcess (IdNumber, Dmd,Param1,Param2,"
                                              "Destination,[Date]) values (%d, 9,%d,%d,1,%s)"),
                               idNumber, indiceMessage, 0, maintenant(sgbd));
}

void DemanderSynchroFtp()
{
    DemanderSynchroFtp(sgbdProgramme(), varGlob().IdNumber, varGlob().IndiceMessage);
}

void SignalerParametresModifies(SGBD& sgbd, int idNumber)
{
    sgbd.ExecuterRequeteFormat(QStringLiteral("insert into DmdInterProcess (IdNumber,Dmd,Param1,Param2,"
                                              "Destination, [Date]) values (%d,11,0,0,1,%s)"),
                               idNumber, maintenant(sgbd));
}

void SignalerParametresModifies()
{
    SignalerParametresModifies(sgbdProgramme(), varGlob().IdNumber);
}

void SupprimerDemandesArret(SGBD& sgbd, int idNumber)
{
    sgbd.ExecuterRequeteFormat(QStringLiteral("delete from DmdInterProcess where IdNumber=%d and Dmd=%d"),
                               idNumber, int(DemandeQuitter));
}
