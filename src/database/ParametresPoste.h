#pragma once

#include <QStringList>

class DataSet;
class VarGlob;

// Columns a new workstation's settings row takes from the first row, in the order they are copied.
extern const QStringList ColonnesCopieesParametresPoste;

// Makes sure this workstation's row of Parametres exists and is the current row of the open
// settings dataset (the data module's tParamAppli unless another is given):
//  1. the row whose Poste is the workstation name (computer "-" user, exact);
//  2. else the row keyed by the bare computer name, taken over (its Poste becomes the workstation
//     name);
//  3. else a new row (the settings rules fill its defaults), given the columns of the first row
//     when there is one.
// Then, when the row's IdNumber is 0 (or empty), it takes the row's IndicePoste and is saved.
// Errors of the dataset (a refused post) reach the caller.
void AssurerParametresPoste();
void AssurerParametresPoste(DataSet& parametres, const VarGlob& etat);
