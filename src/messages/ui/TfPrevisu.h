#pragma once

#include "shell/DialogueOkAnnuler.h"

class DataSet;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class ModeleTableDonnees;
class ApercuWeb;

// The preview window: the open message as each recipient of its list receives it, larger than the
// message page's preview, shown modally. Web links open in the desktop's browser.
class TfPrevisu : public DialogueOkAnnuler
{
    Q_OBJECT

public:
    explicit TfPrevisu(QWidget* parent = nullptr);

    void FormShow() override;
    void bpOkClick() override { accept(); }
    void bpCancelClick() override { reject(); }
    // Shown over another modal dialog, the window belongs to it for the time it shows.
    int exec() override;
    // Opens the attachment of the current row of the attachment list.
    void bpApercu1Click();
    void DeplacerDestinataire(int sens);
    // The first (0), prior (1), next (2) or last (3) row of the dataset, when it is open.
    static void Deplacer(DataSet& dataset, int sens);

    // The recipient grid without the fixed columns and the domain.
    static void MasquerColonnesFixes(QTableView& grille, const ModeleTableDonnees& modele);

    // The page calls these when the recipient record changes while the window shows.
    ApercuWeb& AfficheurWebPreVisu();

    QLabel* affMessage;
    QLabel* textObjet;
    QLabel* textRecepteur;
    QLabel* textEmetteur;
    QTableView* dbgDestinataires;
    QTabWidget* pageControlPrevisu;
    QPlainTextEdit* afficheurTxtPreVisu;
    QTableWidget* gridPiecesJointes;
    QPushButton* bpApercu1;

    // Rebuilds the window's previews (the message page's builders).
    std::function<void(TfPrevisu&)> reconstruire;
    // Opens an attachment path already merged for the recipient (the message page's).
    std::function<void(const QString&)> ouvrirPieceJointe;

protected:
    bool event(QEvent* evenement) override;

private:
    // Makes the window the active one, with the focus in it.
    void PrendreClavier();
    ApercuWeb* m_vue = nullptr;
    ModeleTableDonnees* m_modele = nullptr;
};
