#pragma once

#include <QLatin1String>

// What the program and the sending client agree on. Both talk only through the shared database:
// the campaign rows of Ent_Suivis, the per-recipient rows of "DetStat<n>" (or Det_Suivis) and the
// demand and notice rows of DmdInterProcess. Every value here is stored in those tables, so none may
// change without migrating existing databases.

// Ent_Suivis.Status. A launch inserts the row in StatutCampagneAttenteTransfert; the client moves it
// on. Rows at StatutCampagneTerminee or above form the history, the others the sending queue.
enum StatutCampagne : int
{
    StatutCampagneAttenteTransfert = -2,
    StatutCampagneTransfert = -1,
    StatutCampagnePrete = 0,
    StatutCampagneEnCours = 1,
    StatutCampagneEnAttente = 2,
    StatutCampagneEnPause = 9,
    StatutCampagneTerminee = 10,
    StatutCampagneAnnulee = 11,
};

constexpr bool EstStatutHistorique(int statut)
{
    return statut >= StatutCampagneTerminee;
}

// DmdInterProcess.Destination: who reads the row.
enum DestinationDemande : int
{
    DestinationClientEnvoi = 1,
    DestinationProgramme = 2,
    // The one row by which a running client holds its installation (Infos names the process,
    // Param1 counts its heartbeats, Date is the last one); only clients read it.
    DestinationReservationClient = 3,
    // One share of an in-use counter the program of the workstation IdNumber added (Dmd: a
    // PartCompteurAppli), written in the counter's transaction: the next start of that workstation
    // takes back what a killed program left. Nobody reads it as a demand.
    DestinationPartCompteur = 4,
};

// DmdInterProcess.Dmd of the rows of DestinationPartCompteur.
enum PartCompteurAppli : int
{
    PartOuvertureMessage = 1, // Messages.CompteurOpen of the message Param1
    PartSelection = 2,        // ParamsGenerauxAppli.CompteurSelectDsMsg
};

// DmdInterProcess.Dmd of the rows the program writes for the client (Destination 1).
enum DemandeClientEnvoi : int
{
    DemandeCommandeCampagne = 1, // Param1 = Indice Suivi, Param2 = a CommandeCampagne
    DemandeQuitter = 5,
    DemandeSynchroFtp = 9, // Param1 = Indice Message whose online copy is brought up to date
    DemandeParametresPosteModifies = 11,
};

// Param2 of DemandeCommandeCampagne.
enum CommandeCampagne : int
{
    CommandeReprendre = 2,
    CommandeAnnuler = 8,
    CommandePause = 9,
};

// DmdInterProcess.Dmd of the rows the client writes for the program (Destination 2).
enum AvisClientEnvoi : int
{
    AvisListeRouge = 2,
    AvisHistorique = 3,
    AvisFileEnvoi = 4,
    AvisLigneLog = 6, // the line is in Infos
    AvisListeRougeDossier = 7,
    AvisHardBounces = 8,
    AvisParametresPoste = 11,
};

// Infos holds at most this many characters.
inline constexpr int LongueurMaxInfosAvis = 255;
// The client must have ended this long after a DemandeQuitter, else its process is ended.
inline constexpr int DelaiMaxArretClientMs = 4000;

// Status of a recipient's row in "DetStat<n>" / Det_Suivis. Texts: TraduireCodeStatut (core/UtilsAppli).
enum StatutDetail : int
{
    StatutDetailOk = 0,
    StatutDetailErreur = 1, // no SMTP reply to judge by (transport, local failure)
    StatutDetailHoteInconnu = 2,
    StatutDetailEmailInconnu = 3,
    StatutDetailRelaisRefuse = 4,
    StatutDetailErreurEnvoi = 5, // refused with a reply that fits no other code
    StatutDetailQuotaDepasse = 6,
    StatutDetailNonDelivre = 7, // temporary refusal; the server did not take it
    StatutDetailBloque = 8,
    StatutDetailDesactive = 12,
    StatutDetailVacances = 13,
};

// The campaign's per-recipient table is "DetStat" + Indice Suivi (TablesMessage::ObtenirNomTableDetStat);
// without it, rows of Det_Suivis carry the campaign's Indice Suivi.
inline constexpr QLatin1String TableDetSuivis{"Det_Suivis"};
inline constexpr QLatin1String ColonneDetIndiceSuivi{"Indice Suivi"};
// The columns both programs read and write in either table.
inline constexpr QLatin1String ColonneDetEmail{"Email"};
inline constexpr QLatin1String ColonneDetIndiceEmail{"Indice Email"};
inline constexpr QLatin1String ColonneDetStatus{"Status"};
inline constexpr QLatin1String ColonneDetDate{"Date"};
inline constexpr QLatin1String ColonneDetRead{"Read"};
inline constexpr QLatin1String ColonneDetReadDate{"ReadDate"};
inline constexpr QLatin1String ColonneDetNbClic{"NbClic"};
inline constexpr QLatin1String ColonneDetRemove{"Remove"};
inline constexpr QLatin1String ColonnesDetStat[] = {
    ColonneDetEmail, ColonneDetIndiceEmail, ColonneDetStatus, ColonneDetDate,
    ColonneDetRead,  ColonneDetReadDate,    ColonneDetNbClic, ColonneDetRemove};

// Columns of the campaign row that the client keeps current while it sends.
inline constexpr QLatin1String ColonneSuiviNbSent{"Nb Sent"};
inline constexpr QLatin1String ColonneSuiviNbErr{"Nb Err"};
inline constexpr QLatin1String ColonneSuiviNbEmailInvalid{"Nb Email Invalid"};
inline constexpr QLatin1String ColonneSuiviNbDesabonnement{"Nb Desabonnement"};
inline constexpr QLatin1String ColonneSuiviNbRead{"Nb Read"};
inline constexpr QLatin1String ColonneSuiviNbLiensClic{"NbLiensClic"};
inline constexpr QLatin1String ColonneSuiviExcludedEmails{"ExcludedEmails"};
inline constexpr QLatin1String ColonneSuiviDernierEmailEnvoye{"Dernier Email Envoye"};
inline constexpr QLatin1String ColonneSuiviCodeErreur{"Code Erreur"};
inline constexpr QLatin1String ColonneSuiviIndiceEmailEnvoye{
    "Indice Email Envoye"}; // Indice Auto of the last recipient reached
inline constexpr QLatin1String ColonnesCompteursSuivi[] = {
    ColonneSuiviNbSent,         ColonneSuiviNbErr,
    ColonneSuiviNbEmailInvalid, ColonneSuiviNbDesabonnement,
    ColonneSuiviNbRead,         ColonneSuiviNbLiensClic,
    ColonneSuiviExcludedEmails, ColonneSuiviDernierEmailEnvoye,
    ColonneSuiviCodeErreur,     ColonneSuiviIndiceEmailEnvoye};

// The installation (IdNumber) that sends the campaign, written by the launch. The hosted service
// this column was meant for is never contacted, so the column is free for this.
inline constexpr QLatin1String ColonneSuiviInstallation{"IdSuiviASP"};

// The client program, in the program folder, and its one argument.
inline constexpr QLatin1String NomProgrammeClientEnvoi{"cvlClientDesktop"};
inline constexpr QLatin1String ArgumentLangueClientEnvoi{"-l:EN"};
inline constexpr QLatin1String NomFichierConfigClientEnvoi{"ConfigSGBD.xml"};
