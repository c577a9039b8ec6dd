/*
 * Declares the entry dialog for a bounce address, which keeps its dataset binding from one call to
 * the next.
 */
#pragma once

#include "shell/DialogueSaisie.h"

class DataSet;
class LiaisonChamps;
class QLabel;
class QLineEdit;

// A hard-bounce address. Made once for the run.
class TfAjoutModificationEmailBounce : public DialogueSaisie
{
    Q_OBJECT

public:
    explicit TfAjoutModificationEmailBounce(QWidget* proprietaire = nullptr);

    bool AjouterEmail(DataSet& bounces);
    bool ModifierEmail(DataSet& bounces);
    void LierSource(DataSet& bounces);
    // LierSource must come first: it sets both pointers used here.
    bool ExecuterSaisie();

    void FormShow() override;

    QLabel* affEmail;
    QLineEdit* edEmail;

private:
    DataSet* m_bounces = nullptr;
    LiaisonChamps* m_liaison = nullptr;
};
