#pragma once

#include "shell/DialogueOkAnnuler.h"

#include <QColor>

#include <functional>
#include <memory>
#include <vector>

class BpRollover;
class EmplacementImage;
class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QSpinBox;

// The table and cell dialogs' shared part: a background and a border colour, each a swatch, a "..."
// button opening the colour dialog and a "default" box (checked: no colour is written, and the
// swatch shows what stands instead), and the OK and Cancel image buttons made at each show.
class DialogueCouleurs : public DialogueOkAnnuler
{
    Q_OBJECT

public:
    explicit DialogueCouleurs(QWidget* parent = nullptr);
    ~DialogueCouleurs() override;

    void FormShow() override;
    void FormHide() override;
    void bpOkClick() override { accept(); }
    void bpCancelClick() override { reject(); }
    void bpChangeCouleurFondClick();
    void bpChangeCouleurBordureClick();
    void cbCouleurFondParDefautClick();
    void cbCouleurBordureParDefautClick();

    // The colour dialog opened on a colour: the chosen one, invalid on Cancel.
    std::function<QColor(const QColor&)> choisirCouleur;

    // The colours the swatches show.
    QColor CouleurFondAffichee() const { return m_fond; }
    QColor CouleurBordureAffichee() const { return m_bordure; }
    // The system's button face colour, shown where there is no colour.
    static QColor CouleurBouton();

    QLabel* affCouleurDeFond;
    QLabel* panelCouleurFond;
    QPushButton* bpChangeCouleurFond;
    QCheckBox* cbCouleurFondParDefaut;
    QLabel* affCouleurBordure;
    QLabel* panelCouleurBordure;
    QPushButton* bpChangeCouleurBordure;
    QCheckBox* cbCouleurBordureParDefaut;
    EmplacementImage* bpOK;
    EmplacementImage* bpAbandon;

protected:
    // What a swatch shows while its box is checked.
    virtual QColor FondParDefaut() const { return CouleurBouton(); }
    virtual QColor BordureParDefaut() const { return CouleurBouton(); }

    // A colour read from the editor (invalid: none) shown with its box.
    void PresenterFond(const QColor& couleur);
    void PresenterBordure(const QColor& couleur);
    // The colour to write: invalid while the box is checked.
    QColor ValeurFond() const;
    QColor ValeurBordure() const;
    // The texts of the colour rows and the buttons.
    void AppliquerTextesCouleurs();
    // Lays a colour row out at that row of the grid.
    void PlacerLigneFond(QGridLayout& grille, int ligne);
    void PlacerLigneBordure(QGridLayout& grille, int ligne);
    // A numeric field of four characters, 0 to 1000.
    static QSpinBox* ChampNumerique(const char* nom);
    // The OK and Cancel buttons, centred.
    QWidget* LigneBoutons();

private:
    void montrer(QLabel* panneau, QColor& memoire, const QColor& couleur);

    QColor m_fond;
    QColor m_bordure;
    std::vector<std::unique_ptr<BpRollover>> m_boutons;
};
