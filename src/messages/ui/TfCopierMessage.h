#pragma once

#include "shell/DialogueSaisie.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TfPageMessage;

// Copies the message that is current in the chooser's datasets (see CopieMessage): the whole
// message (campaign -1) or, from the tracking page, a campaign's message with the recipients of
// that campaign that have one or two tracking results.
class TfCopierMessage : public DialogueSaisie
{
    Q_OBJECT

public:
    static const QString TexteDossierVide;
    static const QString TexteMessageVide;
    static const QString TexteRepertoireVide;
    static const QString TexteRepertoireInconnu;
    static const QString TexteCreationImpossible;

    explicit TfCopierMessage(QWidget* proprietaire = nullptr);

    // Shows the dialog for the current rows of the chooser's datasets; true when the copy was
    // made (the datasets' current rows are then the new message and its folder).
    bool OuvrirPourMessageSelectionne(int indiceSuivi);
    static bool LocaliserDossierMessage(int indiceDossier, int indiceMessage);
    // The tracking page's copy of a campaign's message, with a dialog made for this use: the new
    // message's number, 0 when nothing was copied.
    static int CopierCampagne(QWidget* proprietaire, int indiceDossier, int indiceMessage, int indiceSuivi);
    // The same, then the copy opened on the message page and the sending page shown.
    static void CopierCampagneEtOuvrir(TfPageMessage& page, int indiceDossier, int indiceMessage,
                                       int indiceSuivi);
    // How the dialog is run (the chooser's tests answer it; default: exec).
    std::function<int(QDialog&)> executer;

    void FormShow() override;
    void cbCopierContenuMessageClick();
    void cbConditionChange();
    void bpSelectDirClick();
    // The checks of OK, then the copy; false keeps the dialog open.
    bool CopierSiValide();

    int IndiceSuiviSource = -1;
    int IndiceMessageSource = 0;
    int IndiceDossierSource = 0;
    // The number of the copy after OK.
    int IndiceNouveauMessage = 0;

    QGroupBox* gbSource;
    QLabel* affDossierSource;
    QLabel* affMessageSource;
    QGroupBox* gbDestination;
    QComboBox* edDossierDestination;
    QLineEdit* edMessageDestination;
    QCheckBox* cbCopierContenuMessage;
    QLineEdit* edRepMessage;
    QPushButton* bpSelectDir;
    QCheckBox* cbCopierDestinataires;
    QCheckBox* cbCopierPiecesJointes;
    QWidget* gbUniquementEmails;
    QLabel* affSelectionEmails;
    QComboBox* cbFiltre1;
    QComboBox* cbCondition;
    QComboBox* cbFiltre2;

protected:
    bool Valider() override { return CopierSiValide(); }

private:
    bool Refuser(const QString& texte, QWidget* controle);
};
