#pragma once

#include <QWidget>

#include <functional>

class DelegueBoutonCellule;
class ModeleTableDonnees;
class QPushButton;
class QTableView;

// The message page's attachments tab: the open message's attached files in a grid (the
// dataset tPiecesJointes), added, changed and removed through the attachment dialog, which saves
// with its OK so that a refused write leaves it open with the text; opened with the system's
// program.
class PiecesJointesMessage : public QWidget
{
    Q_OBJECT

public:
    // What the tab asks of its page.
    struct Hote
    {
        std::function<bool()> messageOuvert;
        // True (after the box) when the message is in the sending list.
        std::function<bool()> refuseListeEnvoi;
    };

    explicit PiecesJointesMessage(Hote hote, QWidget* parent = nullptr);

    // The grid follows the data module's dataset (once it exists).
    void Demarrer();
    // The open message's attachments read again, their grid's columns set.
    void Rouvrir();

    void bpAjoutPieceJointeClick();
    void bpModifPieceJointeClick();
    void bpSupprPieceJointeClick();
    void dbgPiecesJointesEditButtonClick();
    // An attachment opened with the system's program; one with fields only once merged.
    static void Ouvrir(const QString& texte, bool fusionne);

    // The attachment dialog: the stored text in, the composed text out; empty on Cancel.
    std::function<QString(const QString&)> saisirPieceJointe;
    // Given to the dialog that saisirPieceJointe shows, which saves the text with its OK.
    std::function<bool(const QString&)> m_ecriturePieceJointe;

    QTableView* dbgPiecesJointes;
    QPushButton* bpAjoutPieceJointe;
    QPushButton* bpSupprPieceJointe;
    QPushButton* bpModifPieceJointe;
    QPushButton* bpApercu2;

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    // The attachment appended (or the current one changed) with that text.
    void SaisirPieceJointe(bool nouvelle, const QString& texte);
    // Writes the attachment's row; false (the reason told, the row left in edit) when refused.
    bool EcrirePieceJointe(bool nouvelle, const QString& texte);

    Hote m_hote;
    ModeleTableDonnees* m_modelePieces = nullptr;
    DelegueBoutonCellule* m_boutonPieces = nullptr;
};
