#pragma once

#include "shell/DialogueSaisie.h"

class DataSet;
class LiaisonChamps;
class QLineEdit;

// The name of a folder being created or renamed, bound to the current row of the chooser's
// folders. The chooser sets the caption and posts or cancels the row.
class TfAjoutDossier : public DialogueSaisie
{
    Q_OBJECT

public:
    static const QString TexteNomVide;

    TfAjoutDossier(DataSet& dossiers, QWidget* proprietaire);

    void FormShow() override;
    // False, after its box, when the name is blank.
    bool ValiderSaisie();
    LiaisonChamps* Liaison() const { return m_liaison; }

    QLineEdit* editNomDossier;

protected:
    bool Valider() override { return ValiderSaisie(); }

private:
    LiaisonChamps* m_liaison;
};
