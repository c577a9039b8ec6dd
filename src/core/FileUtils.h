#pragma once

#include <QString>

// The program's own folders, system folders and the desktop's "open".

// The full file name of the running program; empty when it cannot be found.
QString DonnerNomModule();
// The folder of the given program file, with its final "/": the program folder by default.
QString DonnerDossierModule(const QString& nomModule = DonnerNomModule());
// The parent of the program folder followed by "data/" (relative "data/" for a program at "/").
QString DonnerDossierData(const QString& dossierModule = DonnerDossierModule());
// There is no system folder of that kind here: always empty ("not available").
QString DonnerDossierSysteme();
// Opens the file (or an address such as https://...) with the desktop's program for it.
// False for an empty text or when the desktop refuses.
bool OuvrirAvecShell(const QString& cheminOuAdresse);
// Why the desktop refused to open an existing file, in a sentence for the user: the file cannot be
// read, no program opens files here, or none is set for the file's kind.
QString RaisonOuvertureRefusee(const QString& chemin);
