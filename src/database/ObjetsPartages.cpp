#include "database/ObjetsPartages.h"

#include "core/VarGlob.h"
#include "database/CompteursAppli.h"
#include "database/Stockage.h"
#include "database/TdmProg.h"
#include "database/VerrousAppli.h"

void ObjetsPartages::Creer(SGBD& base, TdmProg& module)
{
    LibererStockage();
    stockage = new Stockage(base, &module.tMessages);
    // The first lock object's destructor clears this user's message locks of an earlier run.
    for (int i = 0; i < 2; ++i) {
        delete verrousAppli;
        verrousAppli = nullptr;
        verrousAppli =
            new VerrousAppli(base, module.sqlConnectionTachePrincipale, varGlob(), &module.Compteurs());
    }
    delete compteursAppli;
    compteursAppli = new CompteursAppli(base, module.sqlConnectionTachePrincipale, varGlob());
}

void ObjetsPartages::LibererVerrousEtCompteurs()
{
    delete verrousAppli;
    verrousAppli = nullptr;
    delete compteursAppli;
    compteursAppli = nullptr;
}

void ObjetsPartages::LibererStockage()
{
    delete stockage;
    stockage = nullptr;
}

void ObjetsPartages::Liberer()
{
    LibererVerrousEtCompteurs();
    LibererStockage();
}
