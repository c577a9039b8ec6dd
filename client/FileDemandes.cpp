/*
 * Reads and removes the demands addressed to the sending client in DmdInterProcess, and inserts
 * its notices for the program in the same table. Rows are told apart by Destination and by the
 * installation's IdNumber. A caller reads the waiting demands into a list, handles them, then
 * deletes each by its IdAuto. Quit demands can also be counted and deleted directly, under a
 * filter on the current process.
 */
#include "client/FileDemandes.h"

#include "database/ContratClientEnvoi.h"
#include "database/Requete.h"
#include "database/SGBD.h"

#include <QCoreApplication>
#include <QDateTime>

QList<Demande> LireDemandes(SGBD& sgbd, int idNumber)
{
    QList<Demande> demandes;
    const RequeteLiberee requete = sgbd.OuvrirRequeteFormat(
        QStringLiteral("select IdAuto, Dmd, Param1, Param2 from DmdInterProcess where Destination=%d and "
                       "IdNumber=%d order by IdAuto"),
        static_cast<int>(DestinationClientEnvoi), idNumber);
    // The rows are copied out, so the caller can delete demands while going through the list. A
    // null Param1 becomes 0 here.
    for (; !requete->Eof(); requete->Suivant()) {
        demandes.append({requete->Valeur(0).toInt(), requete->Valeur(1).toInt(), requete->Valeur(2).toInt(),
                         requete->Valeur(3).toInt()});
    }
    return demandes;
}

namespace {

// A quit demand names the client's process in Param1, or none (0).
QString pourCeProcessus()
{
    // Null is accepted beside 0, which matches QuitterPourCeProcessus, where a null has already
    // been read as 0. The two tests must stay alike.
    return QStringLiteral("(Param1=0 or Param1 is null or Param1=%1)")
        .arg(QCoreApplication::applicationPid());
}

} // namespace

bool QuitterPourCeProcessus(const Demande& demande)
{
    return demande.dmd == DemandeQuitter &&
           (demande.param1 == 0 || demande.param1 == QCoreApplication::applicationPid());
}

bool QuitterDemande(SGBD& sgbd, int idNumber)
{
    // Starts at 0, so a read that leaves it untouched counts as no demand.
    int nombre = 0;
    sgbd.LireEntierFormat(nombre,
                          QStringLiteral("select count(*) from DmdInterProcess where Destination=%d and "
                                         "IdNumber=%d and Dmd=%d and %s"),
                          static_cast<int>(DestinationClientEnvoi), idNumber,
                          static_cast<int>(DemandeQuitter), pourCeProcessus());
    return nombre > 0;
}

void SupprimerDemande(SGBD& sgbd, int idAuto)
{
    sgbd.ExecuterRequeteFormat(QStringLiteral("delete from DmdInterProcess where IdAuto=%d"), idAuto);
}

void SupprimerDemandesQuitter(SGBD& sgbd, int idNumber)
{
    // Same conditions as the count in QuitterDemande: a quit demand naming another process stays
    // in the table for that process.
    sgbd.ExecuterRequeteFormat(
        QStringLiteral("delete from DmdInterProcess where Destination=%d and IdNumber=%d and Dmd=%d and %s"),
        static_cast<int>(DestinationClientEnvoi), idNumber, static_cast<int>(DemandeQuitter),
        pourCeProcessus());
}

void PosterAvis(SGBD& sgbd, int idNumber, int avis)
{
    sgbd.ExecuterRequeteFormat(QStringLiteral("insert into DmdInterProcess (IdNumber,Dmd,Param1,Param2,"
                                              "Destination,[Date]) values (%d,%d,0,0,%d,%s)"),
                               idNumber, avis, static_cast<int>(DestinationProgramme),
                               sgbd.FormaterDateHeureSQL(QDateTime::currentDateTime()));
}

void PosterLigneLog(SGBD& sgbd, int idNumber, const QString& ligne)
{
    // The line is cut before FormaterTexteSQL makes a literal of it, so the cut cannot fall inside
    // the formatted text.
    sgbd.ExecuterRequeteFormat(QStringLiteral("insert into DmdInterProcess (IdNumber,Dmd,Param1,Param2,"
                                              "Destination,Infos,[Date]) values (%d,%d,0,0,%d,%s,%s)"),
                               idNumber, static_cast<int>(AvisLigneLog),
                               static_cast<int>(DestinationProgramme),
                               sgbd.FormaterTexteSQL(ligne.left(LongueurMaxInfosAvis)),
                               sgbd.FormaterDateHeureSQL(QDateTime::currentDateTime()));
}
