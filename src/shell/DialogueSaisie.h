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
class RepriseDialogue;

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

    // After the dialog: OK (`ok`) writes the edits' texts and posts the row (as Poster), and cancels
    // it when the post fails; Cancel cancels it. True when the row was posted.
    static bool Enregistrer(DataSet& dataset, bool ok, LiaisonChamps* liaison = nullptr);

    // What OK writes before the dialog closes; false keeps the dialog open with everything typed
    // (the write has told why, once).
    using Ecriture = std::function<bool()>;
    // Shows the dialog modally; OK runs Valider, then `ecriture`, and closes only once both agree.
    // True when OK closed it.
    bool Saisir(Ecriture ecriture);
    // Hands the edits' texts to the row (after `avant`, which completes it) and posts it. A refusal
    // (of a rule, of a field) or a failed write is told in one box, the database's as "<quoi> could
    // not be saved in the table ...: <reason>", and the row stays in edit with its values, for OK to
    // post again; false then.
    static bool Poster(DataSet& dataset, const QString& quoi, LiaisonChamps* liaison = nullptr,
                       const std::function<void()>& avant = {});
    // Shows the dialog on the row that the caller put in edit: OK posts it (after `avant`, which
    // completes the row) and closes only once it is saved; Cancel cancels it. True when saved.
    // Typing that the session's end cannot save is kept as a recovery copy (RepriseDialogue), which
    // the next opening of the dialog on that row offers back.
    bool SaisirLigne(DataSet& dataset, const QString& quoi, LiaisonChamps* liaison = nullptr,
                     const std::function<void()>& avant = {});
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
    // The edit given back to the user, text selected, when OK's write failed: by default the edit
    // that had the focus, else the first edit of the dialog.
    virtual QWidget* ControleSaisie() const;

private:
    // The edits' typing that the session's end could not save: kept in the recovery copy, or, when
    // that cannot be written, told in the log (passwords left out).
    void GarderSaisies(const RepriseDialogue& reprise, const QString& quoi) const;
    // An edit of the dialog holds the user's typing.
    bool Modifiee() const;
    void RendreSaisie();
    static void AnnulerSaisie(DataSet& dataset);

    std::vector<std::unique_ptr<BpRollover>> m_boutons;
    Ecriture m_ecriture;
};
