#pragma once

#include <QString>

class SGBD;

// What the client needs of its workstation's Parametres row.
struct ParametresPosteClient
{
    QString poste;
    int idNumber = 0;
    QString smtp;
    int portSmtp = 25;
    QString utilisateurSmtp;
    QString motDePasseSmtp; // never logged
    QString nomExpediteur;
    QString emailRepondreA;
    // The workstation's mailbox ("Email CVL"): the sender address the program shows for its
    // messages, used when a message names none of its own.
    QString emailCompte;
    int mailsParSession = 0; // 0: no limit
    int attenteSessionS = 0;
    QString texteDesabonnementTexte;
    QString urlWebRemove;
};

// Reads the row the program keeps for this workstation: Poste "computer-user", else the bare
// computer name (a row the program has not taken over yet). IdNumber is the row's, or its
// IndicePoste when it holds 0, as the program reads it. False when there is no such row.
bool LireParametresPosteClient(SGBD& sgbd, const QString& nomOrdinateur, const QString& nomUtilisateur,
                               ParametresPosteClient& parametres);
