#include "support/LectureSGBD.h"

#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"

QVariant LirePremiereValeur(SGBD& sgbd, const QString& sql)
{
    RequeteLiberee requete(sgbd, sgbd.OuvrirRequete(sql));
    return requete->Eof() ? QVariant() : requete->Valeur(0);
}
