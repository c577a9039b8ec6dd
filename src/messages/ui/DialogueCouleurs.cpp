/*
 * Keeps two colours, background and border, each in step with a swatch and a "default" box. The
 * colour dialog, the box clicks and the Presenter methods change them, and montrer is the one
 * place that stores a colour and paints it. The Valeur methods give the result, where an invalid
 * colour means that none is set. The constructor only makes and connects the controls; they still
 * have to be laid out with the PlacerLigne methods and LigneBoutons, and given their texts with
 * AppliquerTextesCouleurs.
 */
#include "messages/ui/DialogueCouleurs.h"
#include "shell/ApplicationEmail.h"

#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Returns the control with its own type, so that it can be made, named and stored in one
// expression.
template <typename T> T* nommer(T* controle, const char* nom)
{
    controle->setObjectName(QLatin1String(nom));
    return controle;
}

} // namespace

DialogueCouleurs::DialogueCouleurs(QWidget* parent) : DialogueOkAnnuler(parent)
{
    // The controls are made without a parent: they get one when the layout they are put in belongs
    // to a widget.
    affCouleurDeFond = nommer(new QLabel, "affCouleurDeFond");
    panelCouleurFond = nommer(new QLabel, "panelCouleurFond");
    bpChangeCouleurFond = nommer(new QPushButton(QStringLiteral("...")), "bpChangeCouleurFond");
    cbCouleurFondParDefaut = nommer(new QCheckBox, "cbCouleurFondParDefaut");
    affCouleurBordure = nommer(new QLabel, "affCouleurBordure");
    panelCouleurBordure = nommer(new QLabel, "panelCouleurBordure");
    bpChangeCouleurBordure = nommer(new QPushButton(QStringLiteral("...")), "bpChangeCouleurBordure");
    cbCouleurBordureParDefaut = nommer(new QCheckBox, "cbCouleurBordureParDefaut");
    for (QLabel* panneau : {panelCouleurFond, panelCouleurBordure}) {
        panneau->setFixedSize(40, 20);
        // A label does not fill its background by default; without this the colour montrer puts in
        // the palette would not show.
        panneau->setAutoFillBackground(true);
        panneau->setFrameShape(QFrame::Box);
    }
    for (QPushButton* bouton : {bpChangeCouleurFond, bpChangeCouleurBordure})
        bouton->setFixedWidth(28);
    bpOK = nommer(new EmplacementImage, "bpOK");
    bpAbandon = nommer(new EmplacementImage, "bpAbandon");
    for (EmplacementImage* bouton : {bpOK, bpAbandon})
        bouton->setFixedSize(84, 26);
    ConnecterGarde(bpOK, &EmplacementImage::clic, this, &DialogueCouleurs::bpOkClick);
    ConnecterGarde(bpAbandon, &EmplacementImage::clic, this, &DialogueCouleurs::bpCancelClick);
    ConnecterGarde(bpChangeCouleurFond, &QPushButton::clicked, this,
                   &DialogueCouleurs::bpChangeCouleurFondClick);
    ConnecterGarde(bpChangeCouleurBordure, &QPushButton::clicked, this,
                   &DialogueCouleurs::bpChangeCouleurBordureClick);
    // clicked, unlike toggled, is not emitted by setChecked: PresenterFond and
    // bpChangeCouleurFondClick can set the box without this handler replacing their colour with
    // the default.
    ConnecterGarde(cbCouleurFondParDefaut, &QCheckBox::clicked, this,
                   &DialogueCouleurs::cbCouleurFondParDefautClick);
    ConnecterGarde(cbCouleurBordureParDefaut, &QCheckBox::clicked, this,
                   &DialogueCouleurs::cbCouleurBordureParDefautClick);
    // Held in a public member, so the way of asking can be replaced; a replacement must also
    // return an invalid colour for a cancelled choice.
    choisirCouleur = [this](const QColor& depart) { return QColorDialog::getColor(depart, this); };
    // CouleurBouton rather than FondParDefaut: during construction a virtual call does not reach a
    // derived class's override.
    montrer(panelCouleurFond, m_fond, CouleurBouton());
    montrer(panelCouleurBordure, m_bordure, CouleurBouton());
}

// Defined here, where BpRollover is a complete type, as destroying the unique_ptr elements
// requires; the header only declares it.
DialogueCouleurs::~DialogueCouleurs() = default;

QColor DialogueCouleurs::CouleurBouton()
{
    return QApplication::palette().color(QPalette::Button);
}

void DialogueCouleurs::FormShow()
{
    // On a second show without a hide between, the previous rollovers go before new ones are made
    // on the same two buttons.
    m_boutons.clear();
    m_boutons.push_back(
        std::make_unique<BpRollover>(bpOK, QStringLiteral("Btn_OK_off"), QStringLiteral("Btn_OK_on")));
    m_boutons.push_back(std::make_unique<BpRollover>(bpAbandon, QStringLiteral("Btn_cancel_off"),
                                                     QStringLiteral("Btn_cancel_on")));
}

void DialogueCouleurs::FormHide()
{
    m_boutons.clear();
}

void DialogueCouleurs::bpChangeCouleurFondClick()
{
    const QColor couleur = choisirCouleur(m_fond);
    if (!couleur.isValid())
        return;
    // A picked colour ends the default state; with the box still checked, ValeurFond would go on
    // returning an invalid colour.
    cbCouleurFondParDefaut->setChecked(false);
    montrer(panelCouleurFond, m_fond, couleur);
}

void DialogueCouleurs::bpChangeCouleurBordureClick()
{
    const QColor couleur = choisirCouleur(m_bordure);
    if (!couleur.isValid())
        return;
    cbCouleurBordureParDefaut->setChecked(false);
    montrer(panelCouleurBordure, m_bordure, couleur);
}

void DialogueCouleurs::cbCouleurFondParDefautClick()
{
    // Unchecking changes nothing else: m_fond keeps the default colour shown, and ValeurFond then
    // returns it as an explicit colour.
    if (cbCouleurFondParDefaut->isChecked())
        montrer(panelCouleurFond, m_fond, FondParDefaut());
}

void DialogueCouleurs::cbCouleurBordureParDefautClick()
{
    if (cbCouleurBordureParDefaut->isChecked())
        montrer(panelCouleurBordure, m_bordure, BordureParDefaut());
}

void DialogueCouleurs::PresenterFond(const QColor& couleur)
{
    // An invalid colour checks the box and shows the default, and ValeurFond gives invalid back;
    // red unchecks it, and ValeurFond gives red back.
    cbCouleurFondParDefaut->setChecked(!couleur.isValid());
    montrer(panelCouleurFond, m_fond, couleur.isValid() ? couleur : FondParDefaut());
}

void DialogueCouleurs::PresenterBordure(const QColor& couleur)
{
    cbCouleurBordureParDefaut->setChecked(!couleur.isValid());
    montrer(panelCouleurBordure, m_bordure, couleur.isValid() ? couleur : BordureParDefaut());
}

QColor DialogueCouleurs::ValeurFond() const
{
    // While the box is checked m_fond holds the default colour on display, which must not pass for
    // a chosen one.
    return cbCouleurFondParDefaut->isChecked() ? QColor() : m_fond;
}

QColor DialogueCouleurs::ValeurBordure() const
{
    return cbCouleurBordureParDefaut->isChecked() ? QColor() : m_bordure;
}

void DialogueCouleurs::AppliquerTextesCouleurs()
{
    affCouleurDeFond->setText(QStringLiteral("Background color"));
    affCouleurBordure->setText(QStringLiteral("Border color"));
    cbCouleurFondParDefaut->setText(QStringLiteral("default"));
    cbCouleurBordureParDefaut->setText(QStringLiteral("default"));
}

void DialogueCouleurs::PlacerLigneFond(QGridLayout& grille, int ligne)
{
    grille.addWidget(affCouleurDeFond, ligne, 0);
    grille.addWidget(panelCouleurFond, ligne, 1);
    grille.addWidget(bpChangeCouleurFond, ligne, 2);
    grille.addWidget(cbCouleurFondParDefaut, ligne, 3);
}

void DialogueCouleurs::PlacerLigneBordure(QGridLayout& grille, int ligne)
{
    grille.addWidget(affCouleurBordure, ligne, 0);
    grille.addWidget(panelCouleurBordure, ligne, 1);
    grille.addWidget(bpChangeCouleurBordure, ligne, 2);
    grille.addWidget(cbCouleurBordureParDefaut, ligne, 3);
}

// The field has no parent until the caller places it. Values outside the range are clamped:
// setValue(1500) leaves 1000.
QSpinBox* DialogueCouleurs::ChampNumerique(const char* nom)
{
    auto* champ = new QSpinBox;
    champ->setObjectName(QLatin1String(nom));
    champ->setRange(0, 1000);
    champ->setButtonSymbols(QAbstractSpinBox::NoButtons);
    champ->setFixedWidth(50);
    return champ;
}

QWidget* DialogueCouleurs::LigneBoutons()
{
    // The two image buttons become children of this row, so a second call would take them out of
    // the first. The caller places the row itself.
    auto* ligne = new QWidget;
    auto* disposition = new QHBoxLayout(ligne);
    disposition->addStretch();
    disposition->addWidget(bpOK);
    disposition->addWidget(bpAbandon);
    disposition->addStretch();
    return ligne;
}

// memoire is m_fond or m_bordure and must be the one that goes with panneau, or the swatch and the
// value returned would differ.
void DialogueCouleurs::montrer(QLabel* panneau, QColor& memoire, const QColor& couleur)
{
    memoire = couleur;
    QPalette palette = panneau->palette();
    palette.setColor(QPalette::Window, couleur);
    panneau->setPalette(palette);
}
