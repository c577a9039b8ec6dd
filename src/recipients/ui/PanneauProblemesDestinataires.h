#pragma once

#include <QGroupBox>

#include <functional>
#include <memory>
#include <vector>

class BpRollover;
class EmplacementImage;
class ModeleTableDonnees;
class ProblemesDestinataires;
class QCheckBox;
class QLabel;
class QTableView;

// This workstation's problem recipients as the campaign check and the list verification show
// them: the grid (flags as check boxes), the correction and the deletion of one recipient, and
// the deletion by category, whose boxes keep their state from one showing to the next. The owner
// says how a recipient is edited and how a scan deleting categories runs.
class PanneauProblemesDestinataires : public QGroupBox
{
    Q_OBJECT

public:
    // `avecIncomplets`: the grid also shows the incomplete flag (the campaign check's mandatory
    // columns).
    explicit PanneauProblemesDestinataires(bool avecIncomplets, QWidget* parent = nullptr);
    ~PanneauProblemesDestinataires() override;

    // The image buttons, freed by the owner's list.
    void ConstruireBoutons(std::vector<std::unique_ptr<BpRollover>>& liste);
    // Opens the problem dataset on this workstation's rows and shows them; Fermer lets it go.
    void Ouvrir();
    void Fermer();
    // Deletes this workstation's problem rows (the dialog closes): many of them under the progress
    // dialog, off the window's thread. Cancelled, they stay until the next check clears them.
    void OublierProblemesPoste();

    // The problem row the grid stands on (its IdEmail), -1 when none.
    int IdEmailCourant() const;

    void bpSuppressionClick();
    void bpModificationClick();
    void bpSuppressionMultipleClick();

    // Edits the recipient the recipient dataset stands on; true when it was changed. Without it
    // the correction button stays hidden.
    std::function<bool()> modifierDestinataire;
    // Scans again, deleting the recipients of the ticked categories first.
    std::function<void(bool doublons, bool invalides, bool listeRouge, bool npai)> supprimerCategories;
    // After a recipient was deleted or corrected (the problem rows are refreshed).
    std::function<void()> apresCorrection;

    // The owner's count of the recipients checked ("Email list"), counted again after each
    // correction.
    QLabel* nombreDestinataires = nullptr;

    QTableView* dbgDestinatairesProb;
    EmplacementImage* bpModification;
    EmplacementImage* bpSuppression;
    QGroupBox* gbSuppressionEmails;
    QCheckBox* cbDoublons;
    QCheckBox* cbInvalide;
    QCheckBox* cbListeRouge;
    QCheckBox* cbNPAI;
    EmplacementImage* bpSuppressionMultiple;

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    ProblemesDestinataires ProblemesPoste() const;
    void ApresCorrection();

    bool m_avecIncomplets;
    std::unique_ptr<ModeleTableDonnees> m_modele;
};
