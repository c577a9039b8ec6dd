#pragma once

#include "shell/DialogueOkAnnuler.h"

#include <memory>
#include <vector>

class BpRollover;
class EmplacementImage;
class QLabel;
class QLineEdit;

// Changes the administrator password: made once for the whole run and shown modally from the
// administrator menu. The new password is stored as a salted hash in "email.ini" (section Admin,
// key Password) and applies at once; an empty one is refused, as are entries that differ.
class TfChangeMotDePasse : public DialogueOkAnnuler
{
    Q_OBJECT

public:
    // cheminIni: the settings file written; empty: the data module's "email.ini" (or the one of
    // the program folder when there is no data module).
    explicit TfChangeMotDePasse(QWidget* proprietaire = nullptr, const QString& cheminIni = {});
    ~TfChangeMotDePasse() override;

    QString CheminFichierIni() const;

    void FormShow() override;
    void FormHide() override;
    void bpOkClick() override;
    void bpCancelClick() override;

    QLabel* affNouveauMotDePasse;
    QLineEdit* edMotDePasse1;
    QLabel* affNouveauMotDePasseConfirmation;
    QLineEdit* edMotDePasse2;
    EmplacementImage* bpOk;
    EmplacementImage* bpCancel;
    std::unique_ptr<std::vector<std::unique_ptr<BpRollover>>> ListeBoutons;

private:
    QString m_cheminIni;
};

// The dialog of the run, made by the entry function; null outside.
extern TfChangeMotDePasse* fChangeMotDePasse;
