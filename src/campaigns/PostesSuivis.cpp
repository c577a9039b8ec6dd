/*
 * Builds the station filter's choices: rows B, A, B and null give "All", A, B.
 */
#include "campaigns/PostesSuivis.h"

#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"

namespace {
constexpr int CodeSGBDAccess = 0;
}

QStringList ListerPostesSuivis(SGBD& sgbd)
{
    // Returned before any query is opened, so Access does not even get "All".
    if (sgbd.CodeSGBD() == CodeSGBDAccess)
        return {};
    QStringList postes{QStringLiteral("All")};
    RequeteLiberee lignes(sgbd.OuvrirRequete(
        QStringLiteral("select distinct Poste from Ent_Suivis where Poste is not null order by Poste")));
    for (; !lignes->Eof(); lignes->Suivant())
        postes << lignes->Texte(0);
    return postes;
}
