#pragma once

#include <QString>
#include <QStringView>

// Address and domain syntax rules, processes, connection state, and path helpers.

// True when the address passes the address rule (checked on the text as it stands).
bool VerifierSyntaxeEmail(QStringView adresse);
// True when the text passes the mail-domain rule.
bool VerifierSyntaxeDomaine(QStringView domaine);
// The text after the first at sign (empty when it is last); "@" when there is none.
QString ExtraireDomaine(const QString& adresse);

// The code meaning "any other version": there is no Windows version to report here.
inline constexpr int VersionSystemeAutre = 8;
int DonnerVersionWindows();

// Starts the program named by the first word of the command line (quotes group words), looked up
// in the program folder and then in PATH; waits for its end when asked. True when it started.
bool ExecuterCommande(const QString& ligneCommande, bool attendre);
// Starts "restart <our pid> <command>" without waiting: the restart program waits for this
// process to end and then runs the command.
void LancerRedemarrage(const QString& commande);
// True when a network interface other than loopback is up and has an address.
bool EstConnecteInternet();

// The path of a new empty file named "~..." in the private temporary folder; empty on failure.
QString CreerFichierTemporaire();
// The absolute, cleaned path; the case is kept (file names are case-sensitive here).
QString DonnerCheminCompletMinuscule(const QString& chemin);
// The parent of the current folder, with its final "/".
QString DonnerDossierParent();
// The folder part of the absolute path, with its final "/"; "\" also counts as a separator.
QString DonnerDossierDuChemin(const QString& chemin);
// Creates the folder and every missing parent; true when the folder exists afterwards.
bool CreerArborescence(const QString& dossier);
// Copies the file, replacing the target atomically and creating its folder tree first.
bool CopierFichier(const QString& source, const QString& cible);
