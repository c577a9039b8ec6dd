#pragma once

#include <QDialog>

#include <memory>
#include <vector>

class BpRollover;
class EmplacementImage;
class QCheckBox;
class QGroupBox;
class QLabel;
class QTableView;
class PanneauProblemesDestinataires;
class ProblemesDestinataires;
class TfPageDestinataires;

// The list verification: runs the recipient verification of the open message under the progress
// dialog and shows this workstation's problem recipients (invalid, remove-listed, hard bounces,
// duplicates), which the user corrects or deletes one by one or by category. The problem rows
// are deleted when the dialog hides.
class TfVerificationEmail : public QDialog
{
    Q_OBJECT

public:
    // How the last verification ended.
    enum class Issue
    {
        Terminee,
        Interrompue,
        Echec
    };

    TfVerificationEmail(TfPageDestinataires& page, QWidget* proprietaire);
    ~TfVerificationEmail() override;

    // The recipient page's button: verifies, then shows the dialog when problems were found, else
    // "Check done" (or that the check was interrupted; a failure has shown its error).
    void VerifierEtAfficher();
    // Deletes the chosen categories of the previous run, scans again; true when this workstation
    // has problem rows afterwards.
    bool VerifierDestinataires(bool supprimerDoublons, bool supprimerInvalides, bool supprimerListeRouge,
                               bool supprimerBounces);
    int CompterProblemesPoste();

    void bpFermerClick();
    void bpAbandonClick();
    void bpSuppressionClick();
    void bpModificationClick();
    void bpSuppressionMultipleClick();
    void cbDoublonsAutorisesClick();

    QLabel* affDestinataires;
    QLabel* nbDestinataires;
    QLabel* affDestinatairesIncompletsEtDoublons;
    QLabel* affNbDestinatairesProb;
    QLabel* affDoublonAutorise;
    QCheckBox* cbDoublonsAutorises;
    PanneauProblemesDestinataires* panneau;
    QGroupBox* grpDestinatairesProb;
    QTableView* dbgDestinatairesProb;
    EmplacementImage* bpModification;
    EmplacementImage* bpSuppression;
    QGroupBox* gbSuppressionEmails;
    QCheckBox* cbDoublons;
    QCheckBox* cbInvalide;
    QCheckBox* cbListeRouge;
    QCheckBox* cbNPAI;
    EmplacementImage* bpSuppressionMultiple;
    EmplacementImage* bpFermer;

protected:
    void hideEvent(QHideEvent* evenement) override;
    void showEvent(QShowEvent* evenement) override;
    void resizeEvent(QResizeEvent* evenement) override;
    void keyPressEvent(QKeyEvent* evenement) override;

private:
    void FormHide();
    void OuvrirProblemes();
    // Columns sized to the first rows of an open, once the grid has its width.
    void AjusterColonnes();
    void SuivreLargeur();
    void ApresCorrection();
    void SupprimerCategories(bool doublons, bool invalides, bool listeRouge, bool bounces);
    int IndicePoste() const;
    ProblemesDestinataires ProblemesPoste() const;

    TfPageDestinataires& m_page;
    Issue m_issue = Issue::Terminee;
    bool m_colonnesAjustees = false;
    bool m_colonnesDeLUtilisateur = false;
    bool m_ajustement = false;
    std::vector<std::unique_ptr<BpRollover>> m_boutons;
};
