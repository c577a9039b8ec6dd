#pragma once

#include "messages/EnregistrementFusion.h"
#include "shell/DialogueOkAnnuler.h"

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The attachment dialog: one file for all recipients, or a start folder, a sub-folder and a file
// name that may name recipient columns, so that each recipient gets its own file.
class TfAjoutPieceJointe : public DialogueOkAnnuler
{
    Q_OBJECT

public:
    explicit TfAjoutPieceJointe(QWidget* parent = nullptr);

    // Prepares the dialog for a stored text (empty for a new attachment).
    void DecomposerChemin(const QString& texte);
    // The text the dialog builds; after OK.
    QString ComposerChemin() const;
    // The last field tag of the edit removed.
    static void SupprimerDernierChamp(QLineEdit& edit);

    void FormShow() override;
    void bpOkClick() override;
    void bpCancelClick() override { reject(); }
    void radioGroupTypePieceJointesClick();
    void bpSelectRepCheminPieceJointeClick();
    void bpSelectDebutRepPieceJointeClick();
    void bpAjoutChampSuiteRepPieceJointeClick();
    void bpAjoutChampNomPieceJointeClick();

    // Saves the composed text when OK is pressed, before the dialog closes; false (the reason told)
    // keeps the dialog open with what was typed.
    std::function<bool(const QString& texte)> enregistrer;

    // The columns offered by the two field lists (default: the open message's recipient columns).
    static QStringList ChampsDestinataires();
    // The values of the message's first recipient (none without recipients).
    std::function<std::optional<EnregistrementFusion>()> premierDestinataire;
    // Per recipient, the path built for the first recipient, and a warning when it names no file.
    void AfficherCheminPremier();

    QRadioButton* radioPourTous;
    QRadioButton* radioParDestinataire;
    QLineEdit* edCheminFichierPieceJointe;
    QLineEdit* edDebutRepPieceJointe;
    QLineEdit* edSuiteRepPieceJointe;
    QLineEdit* edNomPieceJointe;
    QComboBox* cbChampSuiteRepPieceJointe;
    QComboBox* cbChampNomPieceJointe;
    QLabel* lbCheminPremier;

private:
    // The path edits as wide as their longest text, within the screen.
    void AjusterLargeurChemins();

    QList<QWidget*> m_lignePourTous;
    QList<QWidget*> m_lignesParDestinataire;
};
