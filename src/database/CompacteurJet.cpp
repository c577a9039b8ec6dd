/*
 * Ignores both paths and fails, passing on SGBDAccess's message when erreur is given.
 */
#include "database/CompacteurJet.h"

#include "database/SGBDAccess.h"

bool CompacteurJet::Compacter(const QString&, const QString&, QString* erreur)
{
    if (erreur)
        *erreur = SGBDAccess::MessageIndisponible();
    return false;
}
