#pragma once

#include "campaigns/LancementCampagne.h"
#include "recipients/DecompteProblemes.h"
#include "shell/DialogueOkAnnuler.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BpRollover;
class Destinataire;
class EmplacementImage;
class PanneauProblemesDestinataires;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QListWidget;
class QTableView;
class QTimeEdit;
class ServicesApplication;
class VerificationCampagne;

// The start-campaign dialog: the checks of the open message, its problem recipients, the planned
// moment and the hosted-service choice; its send button queues the campaign. Made once, shown
// modally once per start; the test send runs its checks and its launch without showing it.
class TfStartEmailing : public DialogueOkAnnuler
{
    Q_OBJECT

public:
    explicit TfStartEmailing(QWidget* parent = nullptr);
    ~TfStartEmailing() override;

    // The whole check of the current message; false only when the recipient scan was cancelled.
    bool VerifierCampagne(bool test, bool supprimerDoublons, bool supprimerInvalides,
                          bool supprimerListeRouge, bool supprimerNpai);
    double CalculerTailleMessage(bool listerDefauts);
    int CompterProblemesPoste();

    void bpEnvoiClick();
    bool VerifierSmtp();
    bool VerifierConnexionInternet();
    void LancerCampagne(bool test, const std::vector<std::unique_ptr<Destinataire>>* destinatairesTest);
    // The test send: SMTP and connection checks, then a test launch (the dialog stays hidden).
    void LancerTest(const std::vector<std::unique_ptr<Destinataire>>& destinatairesTest);

    void bpPrevisuClick();
    void bpAbandonClick();
    void bpSuppressionClick();
    void bpModificationClick();
    void bpSuppressionMultipleClick();
    void cbDoublonsAutorisesClick();

    void bpOkClick() override { bpEnvoiClick(); }
    void bpCancelClick() override { bpAbandonClick(); }
    void FormShow() override;
    void FormHide() override;

    // Whether the campaign may be sent (the send button shows).
    bool PeutEnvoyer() const { return m_peutEnvoyer; }
    // The problem recipients are being counted, off the window's thread: until then the send
    // button stays hidden and its place says why; etatEnvoi tells the end of the count.
    bool DecompteEnCours() const { return m_decompte->EnCours(); }
    // The last launch from this dialog (empty before the first).
    const std::optional<ResultatLancement>& DernierLancement() const { return m_dernierLancement; }

    // Hooks the program's window fills (empty: the matching button is hidden): the message
    // preview, and the editor of the recipient the recipient dataset stands on (true when it was
    // changed).
    std::function<void()> afficherPrevisualisation;
    std::function<bool()> modifierDestinataire;
    // The main window's services: the station's settings read again and the sending client
    // started before a launch (empty or null: neither).
    std::function<ServicesApplication*()> servicesApplication;
    // The connection test (default: EstConnecteInternet).
    std::function<bool()> connexionInternet;
    // The hosted-service choice of the test dialog, read by a test launch.
    bool ViaServiceTest = false;

    double TailleMessageKo = 0;

    QLabel* affEmailing;
    QLabel* textObjet;
    QLabel* affDateHeure;
    QDateEdit* edDatePlanification;
    QTimeEdit* edHeurePlanification;
    QCheckBox* cbSendViaASP;
    QLabel* affDestinataires;
    QLabel* nbDestinataires;
    QLabel* affTailleMessage;
    QLabel* afficheTailleMessage;
    QLabel* affDoublonAutorise;
    QCheckBox* cbDoublonsAutorises;
    EmplacementImage* bpPrevisu;
    EmplacementImage* bpEnvoi;
    EmplacementImage* bpAbandon;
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
    QLabel* affDefautsDevantEtreCorriges;
    QListWidget* lbDefauts;
    QLabel* affAvertissements;
    QListWidget* lbAvertissements;
    // Where the send button would be: why the campaign cannot start and what to do.
    QLabel* affRaisonBlocage;

Q_SIGNALS:
    // The problem recipients were counted (or could not be): the dialog shows whether the campaign
    // may start.
    void etatEnvoi();

private:
    void ConstruireFenetre();
    void AppliquerTextes();
    void OuvrirProblemes();
    void AjusterColonnesProblemes();
    QStringList ColonnesDestinataires() const;
    void VerifierApresCorrection();
    // Counts the problem recipients again; meanwhile the send button is hidden and its place says
    // why.
    void AfficherPossibiliteEnvoi();
    void RecevoirDecompte(const DecompteProblemes::Bilan& bilan);
    void RecevoirEchecDecompte(const QString& message);
    // The send button, or in its place the reason the campaign cannot start, as far as is known.
    void AfficherEtatEnvoi();
    QString TexteRaisonBlocage() const;
    // The recipient scan under the progress dialog: the recipient count, none when cancelled.
    std::optional<int> VerifierDestinataires(const VerificationCampagne& verification, bool supprimerDoublons,
                                             bool supprimerInvalides, bool supprimerListeRouge,
                                             bool supprimerNpai);

    std::vector<std::unique_ptr<BpRollover>> m_boutons;
    bool m_peutEnvoyer = false;
    // Of the last check: the mandatory columns the message uses.
    QStringList m_colonnesExaminees;
    bool m_envoiEnCours = false; // the send lock of the dialog (SectionEnvoi)
    std::optional<ResultatLancement> m_dernierLancement;
    DecompteProblemes* m_decompte;
    // Of the last count, none while one runs.
    std::optional<DecompteProblemes::Bilan> m_bilan;
    QString m_echecDecompte;
    // After a correction: the whole check runs again once no problem is left.
    bool m_verifierSiAucun = false;
};

// The program's start dialog while the main window lives; null otherwise.
extern TfStartEmailing* fStartEmailing;
