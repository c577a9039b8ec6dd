#pragma once

#include <QtGlobal>

class SGBD;

// The demands the program posts for the sending client of its installation (DmdInterProcess rows
// with Destination 1, stamped with the current moment). Each runs one insert on the given database
// object; a failing statement throws ErreurBaseDeDonnees.

// Campaign command: commande is CommandeAnnuler, CommandePause or CommandeReprendre.
void DemanderCommandeCampagne(SGBD& sgbd, int idNumber, int indiceSuivi, int commande);
// Quit, posted by the shutdown while the client it started runs: Param1 names that client's
// process (0: whichever client of the installation reads it), so that another program's client on
// the same installation goes on.
void DemanderArretClient(SGBD& sgbd, int idNumber, qint64 pidClient = 0);
// The message is about to be previewed, tested or started: its online copy is brought up to date.
void DemanderSynchroFtp(SGBD& sgbd, int idNumber, int indiceMessage);
// The current message of the program (VarGlob's IndiceMessage) on the program's database object.
void DemanderSynchroFtp();
// This workstation's settings may have changed (the settings dialog closed, OK or Cancel).
void SignalerParametresModifies(SGBD& sgbd, int idNumber);
// The same on the program's database object for its own installation.
void SignalerParametresModifies();
// Deletes this installation's pending quit demands, so that a client started now does not quit.
void SupprimerDemandesArret(SGBD& sgbd, int idNumber);
