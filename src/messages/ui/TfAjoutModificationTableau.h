#pragma once

#include "messages/ui/DialogueCouleurs.h"

class EditeurHtml;
class QComboBox;
class QGroupBox;
class QLabel;
class QSpinBox;

// The table dialog of the HTML editor: inserts a table, or changes the size, background colour,
// alignment, border width and border colour of the table at the editor's selection. The editor's
// other table attributes (width, padding, spacing, background picture) stay as it holds them.
class TfAjoutModificationTableau : public DialogueCouleurs
{
    Q_OBJECT

public:
    explicit TfAjoutModificationTableau(QWidget* parent = nullptr);

    // A new table at the editor's selection, after OK.
    void InsererTableau(EditeurHtml& editeur);
    // The table at the editor's selection changed after OK; nothing when there is none.
    void ModifierTableau(EditeurHtml& editeur);

    void FormShow() override;

    QGroupBox* grpTaille;
    QLabel* affColonnes;
    QSpinBox* edNbColonnes;
    QLabel* affLignes;
    QSpinBox* edNbLignes;
    QLabel* affAlignement;
    QComboBox* cbAlignementHorizontal;
    QGroupBox* grpBordure;
    QLabel* affEpaisseurBordure;
    QSpinBox* edEpaisseurBordure;

private:
    // The dialog's values into the editor's table attributes.
    void EcrireAttributs(EditeurHtml& editeur) const;
};
