#pragma once

#include "recipients/ConnexionsImport.h"
#include "shell/DialogueTache.h"

class QLabel;
class QProgressBar;
class QPushButton;
class SGBD;

// The modal dialog under which one import runs on a worker thread: progress, the empty-row count,
// Cancel (confirmed; the import's rows are then removed) until the end report (the rows written
// and refused), then OK. Rows the database refuses are asked about once: Continue or Stop.
class TfTacheImport : public DialogueTache
{
    Q_OBJECT

public:
    explicit TfTacheImport(QWidget* proprietaire = nullptr);
    ~TfTacheImport() override;

    // Runs one import to its end: true when the dialog was closed with OK, false with Cancel.
    bool LancerImport(SGBD& sgbd, int typeImport, int indiceFormatImport,
                      const ParametresSourceImport& source, int indiceMessage, int indiceDossier);

    // Undoes the imports of this database that a killed program left half-done, and tells the user
    // once (one box for all). True when one was undone.
    static bool ReprendreImportsInterrompus(SGBD& sgbd);

    // --- Called on the main thread for the worker (synchronised). ---
    void AfficherProgression(int nbLus, int nbEnregistrements);
    // nbEcrits: the import's rows in the list; nbRefuses: the rows the database refused.
    void AfficherFinImport(bool reussi, int nbVides, int nbEcrits, int nbRefuses, int nbCoupees = 0);
    void AfficherErreur(const QString& message);
    bool DemanderContinuation(const QString& message);

    // The Cancel button: pauses the import while its confirmation shows.
    void bpAnnulerClick();
    void bpOKClick();

protected:
    void showEvent(QShowEvent* evenement) override;
    void closeEvent(QCloseEvent* evenement) override;
    // An import whose end report shows is kept, as its OK keeps it; one under way is cancelled.
    void TerminerSession() override;

private:
    QLabel* affImportEnCours;
    QProgressBar* progressBar;
    QLabel* affNbEnr;
    QLabel* affNbEnrVide;
    QLabel* affBilan;
    QPushButton* bpAnnuler;
    QPushButton* bpOK;
};
