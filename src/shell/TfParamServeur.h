#pragma once

#include <QDialog>

#include <memory>
#include <vector>

class BpRollover;
class EmplacementImage;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

// The database-server dialog the data module shows after a failed connection at start (in
// administrator mode): it shows section Database of "email.ini" and rewrites it on OK, after
// which the data module connects again. The file is written private (0600), the password
// scrambled; a password the file cannot keep is refused, and a failed write is reported with the
// dialog left open.
class TfParamServeur : public QDialog
{
    Q_OBJECT

public:
    TfParamServeur(QWidget* proprietaire, const QString& cheminIni);
    ~TfParamServeur() override;

    // Made, shown modally and deleted: true when it closed with OK (the file rewritten).
    static bool Afficher(QWidget* proprietaire, const QString& cheminIni);

    void FormShow();
    void FormHide();
    void cbSelectTypeSGBDChange();
    void bpOkClick();
    void bpCancelClick();

    QGroupBox* grpBox;
    QLabel* affTypeBaseDeDonnee;
    QComboBox* cbSelectTypeSGBD;
    QLabel* affSecurite;
    QComboBox* cbSecurite;
    QLabel* affServeur;
    QLineEdit* edServeurSGBD;
    QLabel* affBaseDonnee;
    QLineEdit* edBaseSGBD;
    QLabel* affUtilisateurSGBD;
    QLineEdit* edUtilisateur;
    QLabel* affPasswordSGBD;
    QLineEdit* edPassword;
    EmplacementImage* bpOk;
    EmplacementImage* bpCancel;
    std::unique_ptr<std::vector<std::unique_ptr<BpRollover>>> ListeBoutons;

protected:
    void showEvent(QShowEvent* evenement) override;
    void hideEvent(QHideEvent* evenement) override;
    // Only the two buttons close it.
    void keyPressEvent(QKeyEvent* evenement) override;

private:
    QString m_cheminIni;
};

// The dialog while the data module shows it; null otherwise.
extern TfParamServeur* fParamServeur;
