#pragma once

#include "shell/DialogueSaisie.h"

class DataSet;
class LiaisonChamps;
class QCheckBox;
class QLabel;
class QLineEdit;

// A declared recipient column: name, size and mandatory flag, bound to the current row of the
// column dataset. Made once for the run; the caller puts the row in edit and sets the caption.
class TfAjoutColonne : public DialogueSaisie
{
    Q_OBJECT

public:
    TfAjoutColonne(DataSet& colonnes, QWidget* proprietaire);

    void FormShow() override;
    // Shows the dialog: OK posts the row and closes once it is saved, Cancel cancels it. True when
    // saved.
    bool SaisirColonne();

    QLabel* affNomChamp;
    QLabel* affTaille;
    QLabel* affObligatoire;
    QLineEdit* edNomChamp;
    QLineEdit* dbEdTaille;
    QCheckBox* dbCheckBoxObligatoire;

private:
    DataSet& m_colonnes;
    LiaisonChamps* m_liaison;
};
