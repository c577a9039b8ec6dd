#pragma once

#include <QDialog>

#include <memory>
#include <vector>

class BpRollover;
class EmplacementImage;
class QLabel;
class QLineEdit;

// The administrator password prompt: one question, then deleted (see DemanderMotDePasseAdmin).
// The typed password is checked against the salted hash the application state holds; it is never
// kept.
class TfMotDePasse : public QDialog
{
    Q_OBJECT

public:
    explicit TfMotDePasse(QWidget* proprietaire = nullptr);
    ~TfMotDePasse() override;

    void FormShow();
    void FormHide();
    // Enter confirms, Escape cancels; true when the key was taken.
    bool FormKeyPress(int touche);
    void bpOkClick();
    void bpCancelClick();

    QLabel* affMotDePasse;
    QLineEdit* edMotDePasse;
    EmplacementImage* bpOk;
    EmplacementImage* bpCancel;
    // The image buttons, from the show to the hide.
    std::unique_ptr<std::vector<std::unique_ptr<BpRollover>>> ListeBoutons;

protected:
    void showEvent(QShowEvent* evenement) override;
    void hideEvent(QHideEvent* evenement) override;
    void keyPressEvent(QKeyEvent* evenement) override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;
};

// Asks for the administrator password in a modal prompt "Admin mode": true when the right one was
// typed and confirmed. Switching the mode on is the caller's part.
bool DemanderMotDePasseAdmin(QWidget* proprietaire = nullptr);
