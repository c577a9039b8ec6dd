#pragma once

#include "shell/DialogueSaisie.h"

class DataSet;
class LiaisonChamps;
class QComboBox;
class QLabel;
class QLineEdit;

// An address of a remove list (global or the current folder's) with the message it came from,
// chosen among the messages of the list's scope. Made once for the run.
class TfAjoutModificationEmailListeRouge : public DialogueSaisie
{
    Q_OBJECT

public:
    // messagesGlobaux: the messages the global list names; messagesDossier: those of the current
    // folder, for the folder's list (listeDossier).
    TfAjoutModificationEmailListeRouge(DataSet& messagesGlobaux, DataSet& messagesDossier,
                                       DataSet& listeDossier, QWidget* proprietaire);

    // Appends a row to the list and runs the dialog; true when posted.
    bool AjouterEmail(DataSet& liste);
    // Puts the current row in edit and runs the dialog; true when posted.
    bool ModifierEmail(DataSet& liste);
    void LierSource(DataSet& liste);
    bool ExecuterSaisie();

    void FormShow() override;

    QLabel* affEmail;
    QLineEdit* edEmail;
    QLabel* affMessage;
    QComboBox* dbLookupMessage;

private:
    DataSet& m_messagesGlobaux;
    DataSet& m_messagesDossier;
    DataSet& m_listeDossier;
    DataSet* m_liste = nullptr;
    LiaisonChamps* m_liaison = nullptr;
};
