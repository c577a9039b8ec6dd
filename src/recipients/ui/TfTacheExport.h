#pragma once

#include "recipients/TacheExport.h"
#include "shell/DialogueTache.h"

#include <memory>
#include <vector>

class BpRollover;
class EmplacementImage;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class SGBD;

// The modal dialog under which one export runs on a worker thread: the target, the progress of the
// main table, Cancel (confirmed) until the end text, then OK (also Enter and Escape). The close box
// acts as Cancel without a question.
class TfTacheExport : public DialogueTache
{
    Q_OBJECT

public:
    explicit TfTacheExport(QWidget* proprietaire = nullptr);
    ~TfTacheExport() override;

    // Runs one export to its end: true when the dialog was closed with OK, false with Cancel.
    // Returns once the worker has ended.
    bool LancerExport(SGBD& sgbd, const ParametresExport& parametres);

    // --- Called on the main thread for the worker (synchronised). ---
    void AfficherProgression(int nbExportees, int nbLignes);
    bool DemanderRemplacement(const QString& nom);
    void AfficherErreur(const QString& message);
    void AfficherFinExport(const QString& texte, bool echec);

    void FormShow();
    void FormHide();
    void bpOKClick();
    // Holds the worker before its next row while the confirmation shows.
    void bpAnnulerClick();

    QLabel* affExportEnCours;
    QProgressBar* progressBar;
    QLabel* affNbEnr;
    QPlainTextEdit* lbFichiersGenere;
    EmplacementImage* bpOK;
    EmplacementImage* bpAnnuler;

protected:
    void showEvent(QShowEvent* evenement) override;
    void hideEvent(QHideEvent* evenement) override;
    void closeEvent(QCloseEvent* evenement) override;
    // Once the end shows, Enter and Escape close the report as OK does.
    void keyPressEvent(QKeyEvent* evenement) override;

private:
    // Cancel while the rows are written, OK at the end.
    void ConstruireBoutons(bool fin);
    void AjusterTexte();

    std::vector<std::unique_ptr<BpRollover>> m_boutons;
    bool m_fin = false;
};
