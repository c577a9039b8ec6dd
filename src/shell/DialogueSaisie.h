#pragma once

#include "shell/DialogueOkAnnuler.h"

#include <functional>
#include <memory>
#include <vector>

class BpRollover;
class DataSet;
class EmplacementImage;
class LiaisonChamps;
class QHBoxLayout;

// The entry dialogs of the area screens: OK and Cancel image buttons made when the dialog shows
// and deleted when it hides; Enter (also in the edits given to SuivreClavier) closes with OK after
// Valider agrees, Escape closes with Cancel.
class DialogueSaisie : public DialogueOkAnnuler
{
    Q_OBJECT

public:
    explicit DialogueSaisie(QWidget* proprietaire = nullptr);
    ~DialogueSaisie() override;

    void FormShow() override;
    void FormHide() override;
    void bpOkClick() override;
    void bpCancelClick() override;

    // After the dialog: OK (`ok`) writes the edits' texts and posts the row, and cancels it when
    // the post fails (a rule's refusal and a database error are shown); Cancel cancels
    // it. True when the row was posted.
    static bool Enregistrer(DataSet& dataset, bool ok, LiaisonChamps* liaison = nullptr);
    // Runs a user action of the recipient screens: a rule's abort ends it with its reason shown,
    // a database error is shown with the driver's text.
    static void Proteger(const std::function<void()>& action);

    EmplacementImage* bpValid;
    EmplacementImage* bpAbandon;

protected:
    // The OK and Cancel buttons at the right of a row, for the dialog's layout.
    QHBoxLayout* LigneBoutons();
    // The check before OK closes the dialog; false keeps it open.
    virtual bool Valider() { return true; }

private:
    std::vector<std::unique_ptr<BpRollover>> m_boutons;
};
