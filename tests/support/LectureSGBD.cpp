/*
 * Answers small questions about a test's database: a single value through a query opened on the
 * SGBD, and column names through the structure reader on its connection.
 */
#include "support/LectureSGBD.h"

#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/StructureBase.h"

QVariant LirePremiereValeur(SGBD& sgbd, const QString& sql)
{
    RequeteLiberee requete(sgbd.OuvrirRequete(sql));
    return requete->Eof() ? QVariant() : requete->Valeur(0);
}

QStringList NomsColonnes(SGBD& sgbd, const QString& table)
{
    QStringList noms;
    for (const ColonneExistante& colonne : LireColonnesTable(sgbd, sgbd.Connexion(), table))
        noms << colonne.nom;
    return noms;
}
