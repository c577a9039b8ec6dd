#pragma once

#include "shell/DialogueSaisie.h"

class DataSet;
class LiaisonChamps;
class QLineEdit;

// An excluded domain, bound to the current row of the excluded domains. Made once for the run;
// the caller sets the caption and posts or cancels.
class TfAjoutDomaine : public DialogueSaisie
{
    Q_OBJECT

public:
    TfAjoutDomaine(DataSet& domaines, QWidget* proprietaire);

    void FormShow() override;
    LiaisonChamps* Liaison() const { return m_liaison; }

    QLineEdit* DBEdit1;

protected:
    // A domain that is not one is refused before the row gets it.
    bool Valider() override;

private:
    LiaisonChamps* m_liaison;
};
