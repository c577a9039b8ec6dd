#pragma once

#include "messages/ui/DialogueCouleurs.h"

class EditeurHtml;
class QComboBox;
class QLabel;
class QSpinBox;

// The cell dialog of the HTML editor: width and height (pixels or percent), background and border
// colours, horizontal and vertical alignment of the cell at the editor's selection. Where the cell
// has no colour of its own, the swatch shows the enclosing table's.
class TfProprieteCellule : public DialogueCouleurs
{
    Q_OBJECT

public:
    explicit TfProprieteCellule(QWidget* parent = nullptr);

    // The cell at the editor's selection changed after OK; nothing when there is none.
    void ModifierCellule(EditeurHtml& editeur);

    void FormShow() override;

    QLabel* affLargeur;
    QSpinBox* edLargeur;
    QComboBox* cbLargeurPixelOuPourcent;
    QLabel* affHauteur;
    QSpinBox* edHauteur;
    QComboBox* cbHauteurPixelOuPourcent;
    QLabel* affAlignementHorizontal;
    QComboBox* cbAlignementHorizontal;
    QLabel* affAlignementVertical;
    QComboBox* cbAlignementVertical;

protected:
    QColor FondParDefaut() const override;
    QColor BordureParDefaut() const override;

private:
    // The enclosing table's colours, read when the dialog opens.
    QColor m_fondTableau;
    QColor m_bordureTableau;
};
