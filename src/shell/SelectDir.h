#pragma once

#include <QString>

class QWidget;

// Lets the user pick a folder, starting from the given one. True and the chosen folder in
// "dossier" when one is picked; false and "dossier" unchanged when cancelled. The current folder
// is the same afterwards.
bool ChoisirDossier(QWidget* proprietaire, QString& dossier);
