#pragma once

#include <QList>
#include <QString>

class SGBD;

// The client's side of DmdInterProcess: the demands the program addressed to this installation
// (Destination 1) and the notices the client posts back (Destination 2).

struct Demande
{
    int idAuto = 0;
    int dmd = 0;
    int param1 = 0;
    int param2 = 0;
};

// This installation's demands, oldest first.
QList<Demande> LireDemandes(SGBD& sgbd, int idNumber);
// Whether a quit demand waits for this installation's client in this process (one addressed to
// another client of the installation is that one's).
bool QuitterDemande(SGBD& sgbd, int idNumber);
bool QuitterPourCeProcessus(const Demande& demande);
// Removes one demand once it is handled.
void SupprimerDemande(SGBD& sgbd, int idAuto);
// Removes the quit demands for this process (the client honoured them).
void SupprimerDemandesQuitter(SGBD& sgbd, int idNumber);

// A notice without text (history, queue...).
void PosterAvis(SGBD& sgbd, int idNumber, int avis);
// A log line for the program's sending log, cut to what Infos holds.
void PosterLigneLog(SGBD& sgbd, int idNumber, const QString& ligne);
