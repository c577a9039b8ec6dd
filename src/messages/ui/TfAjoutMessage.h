#pragma once

#include "shell/DialogueSaisie.h"

class DataSet;
class LiaisonChamps;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The settings of a new message or the properties of an existing one, on the current row of the
// chooser's messages (in insert or edit). The three wide texts are not bound: they are read from
// the row when the dialog shows and written, in UTF-7, when OK is pressed. The chooser sets the
// caption and posts or cancels the row.
class TfAjoutMessage : public DialogueSaisie
{
    Q_OBJECT

public:
    static const QString TexteAucunCorps;
    static const QString TexteNomVide;
    static const QString TexteAdresseInvalide;

    TfAjoutMessage(DataSet& messages, QWidget* proprietaire);

    void FormShow() override;
    // Writes the unbound values into the row; true when the input is valid (each fault told).
    bool ValiderSaisie();
    // Shows the controls that the chosen body kinds need.
    void AfficherOptionsSuivi();
    void edURLDesabonnementExit();
    LiaisonChamps* Liaison() const { return m_liaison; }

    QLabel* affTitre;
    QLabel* affMessageHTML;
    QLabel* affMessageTexte;
    QLabel* affAdresseEmailReponse;
    QLabel* affNomExpediteur;
    QLabel* affBaliseDesabonnementHTML;
    QLabel* affTexteDesabonnementMessageTexte;
    QLabel* affSeulMsgText;
    QLabel* affPageWebDesabo;
    QLabel* affEncodage;
    QLabel* affTrackingLiens;
    QLabel* affTrackingLecture;
    QLabel* affPasDeTrackingPourMsgTexte;
    QLineEdit* editMessage;
    QCheckBox* cbMessageHTML;
    QCheckBox* cbMessageTexte;
    QLineEdit* editEmailReponse;
    QCheckBox* cbTrackingLiens;
    QCheckBox* cbTrackingLecture;
    QLineEdit* edURLDesabonnement;
    QLineEdit* edNomExpediteur;
    QLineEdit* editBaliseDesabonnementHtml;
    QPlainTextEdit* editTexteDesabonnement;
    QComboBox* cbEncodage;

protected:
    bool Valider() override { return ValiderSaisie(); }
    // Enter and Escape act only in the name and the four check boxes (SuivreClavier).
    void keyPressEvent(QKeyEvent* evenement) override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    // What the HTML box and the text box show.
    QList<QWidget*> OptionsHtml() const;
    QList<QWidget*> OptionsTexte() const;

    DataSet& m_messages;
    LiaisonChamps* m_liaison;
};
