#pragma once

#include "shell/DialogueOkAnnuler.h"

#include <memory>
#include <vector>

class BpRollover;
class EmplacementImage;
class QLabel;
class QLineEdit;

// The administrator password prompt: one question, then deleted (see DemanderMotDePasseAdmin).
// The typed password is checked against the salted hash the application state holds; it is never
// kept.
class TfMotDePasse : public DialogueOkAnnuler
{
    Q_OBJECT

public:
    explicit TfMotDePasse(QWidget* proprietaire = nullptr);
    ~TfMotDePasse() override;

    void FormShow() override;
    void FormHide() override;
    void bpOkClick() override;
    void bpCancelClick() override;

    QLabel* affMotDePasse;
    QLineEdit* edMotDePasse;
    EmplacementImage* bpOk;
    EmplacementImage* bpCancel;
    // The image buttons, from the show to the hide.
    std::unique_ptr<std::vector<std::unique_ptr<BpRollover>>> ListeBoutons;
};

// Asks for the administrator password in a modal prompt "Admin mode": true when the right one was
// typed and confirmed. Switching the mode on is the caller's part.
bool DemanderMotDePasseAdmin(QWidget* proprietaire = nullptr);
