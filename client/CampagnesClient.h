#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class CompteursIdentifiants;
class SGBD;

// Which campaigns of Ent_Suivis belong to this client, and how their Status moves. A campaign
// belongs to the installation whose IdNumber the launch recorded in it (ColonneSuiviInstallation):
// the column is otherwise the hosted service's, which this client never talks to. Every change of
// Status is a conditional update, so that the client and the program's commands never overwrite
// each other's moves.

struct CampagneClient
{
    int indiceSuivi = 0;
    int indiceMessage = 0;
    int indiceDossier = 0;
    int statut = 0;
    bool test = false;
    bool viaServiceHeberge = false;
    int indiceEmailEnvoye = 0; // Indice Auto of the last recipient done
    int nbDestinataires = 0;
    QDateTime dateHeure;
};

// Takes the queued rows launched from this installation (Status -2), each with its own conditional
// update: of two clients racing for a row, one only gets it. Returns the numbers taken.
QList<int> ReserverCampagnes(SGBD& sgbd, int idNumber);

// Creates the detail table of every taken campaign not yet prepared and moves it to Ready (0).
// Returns the numbers prepared.
QList<int> PreparerCampagnes(SGBD& sgbd, CompteursIdentifiants& compteurs, int idNumber);

// False when the row is gone.
bool LireCampagne(SGBD& sgbd, int indiceSuivi, CampagneClient& campagne);
// Status of the row; nullopt when it is gone.
std::optional<int> LireStatutCampagne(SGBD& sgbd, int indiceSuivi);

// The campaign of this installation to send now: one left Running (a restart), else the oldest
// Ready or Waiting one whose planned moment has come.
std::optional<int> ProchaineCampagne(SGBD& sgbd, int idNumber, const QDateTime& maintenant);

// Moves Status from one of `depuis` to `vers` for a campaign of this installation. True when the
// row moved.
bool ChangerStatutCampagne(SGBD& sgbd, int idNumber, int indiceSuivi, std::initializer_list<int> depuis,
                           int vers);

// A campaign command of the program (pause, resume, cancel). True when it changed the row.
bool AppliquerCommandeCampagne(SGBD& sgbd, int idNumber, int indiceSuivi, int commande);
