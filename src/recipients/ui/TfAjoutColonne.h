#pragma once

#include "shell/DialogueSaisie.h"

class DataSet;
class LiaisonChamps;
class QCheckBox;
class QLabel;
class QLineEdit;

// A declared recipient column: name, size and mandatory flag, bound to the current row of the
// column dataset. Made once for the run; the caller sets the caption and posts or cancels.
class TfAjoutColonne : public DialogueSaisie
{
    Q_OBJECT

public:
    TfAjoutColonne(DataSet& colonnes, QWidget* proprietaire);

    void FormShow() override;
    // The texts of the edits written into the row (before a post).
    void EcrireSaisies();

    QLabel* affNomChamp;
    QLabel* affTaille;
    QLabel* affObligatoire;
    QLineEdit* edNomChamp;
    QLineEdit* dbEdTaille;
    QCheckBox* dbCheckBoxObligatoire;

private:
    LiaisonChamps* m_liaison;
};
