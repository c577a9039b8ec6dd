/*
 * Edits the size, colours and alignments of the HTML cell at the editor's selection.
 * ModifierCellule copies the editor's TableCellAttrs into the controls, runs the dialog, and on OK
 * writes the controls back to the same structure and asks the editor to apply it. The combo boxes
 * carry their values by position, so the order of their entries is part of the data exchanged. The
 * table's colours are kept in the dialog to serve as defaults through the two overrides at the
 * end.
 */
#include "messages/ui/TfProprieteCellule.h"

#include "messages/ui/EditeurHtml.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The combo has no parent yet; adding it to the grid layout gives it to the dialog.
QComboBox* liste(const char* nom, const QStringList& elements)
{
    auto* combo = new QComboBox;
    combo->setObjectName(QLatin1String(nom));
    combo->addItems(elements);
    return combo;
}

} // namespace

TfProprieteCellule::TfProprieteCellule(QWidget* parent) : DialogueCouleurs(parent)
{
    setObjectName(QStringLiteral("fProprieteCellule"));
    setModal(true);
    // Position 0 means pixels and position 1 percent, which is how ModifierCellule reads and sets
    // both unit lists.
    const QStringList unites{QStringLiteral("pixels"), QStringLiteral("%")};
    affLargeur = new QLabel;
    edLargeur = ChampNumerique("edLargeur");
    cbLargeurPixelOuPourcent = liste("cbLargeurPixelOuPourcent", unites);
    affHauteur = new QLabel;
    edHauteur = ChampNumerique("edHauteur");
    cbHauteurPixelOuPourcent = liste("cbHauteurPixelOuPourcent", unites);
    affAlignementHorizontal = new QLabel;
    // The position in this list is the value stored in Align, so "center" is 3. VAlign follows the
    // same principle below, with "baseline" as 4. A new entry must go at the end, and the bounds
    // in ModifierCellule must follow.
    cbAlignementHorizontal =
        liste("cbAlignementHorizontal", {QStringLiteral("default"), QStringLiteral("left"),
                                         QStringLiteral("right"), QStringLiteral("center")});
    affAlignementVertical = new QLabel;
    cbAlignementVertical = liste("cbAlignementVertical",
                                 {QStringLiteral("default"), QStringLiteral("top"), QStringLiteral("middle"),
                                  QStringLiteral("bottom"), QStringLiteral("baseline")});
    auto* grille = new QGridLayout;
    grille->addWidget(affLargeur, 0, 0);
    grille->addWidget(edLargeur, 0, 1);
    grille->addWidget(cbLargeurPixelOuPourcent, 0, 2, 1, 2);
    grille->addWidget(affHauteur, 1, 0);
    grille->addWidget(edHauteur, 1, 1);
    grille->addWidget(cbHauteurPixelOuPourcent, 1, 2, 1, 2);
    PlacerLigneFond(*grille, 2);
    PlacerLigneBordure(*grille, 3);
    grille->addWidget(affAlignementHorizontal, 4, 0);
    grille->addWidget(cbAlignementHorizontal, 4, 1, 1, 3);
    grille->addWidget(affAlignementVertical, 5, 0);
    grille->addWidget(cbAlignementVertical, 5, 1, 1, 3);
    // Placing the layouts under the dialog makes it the parent of the fields and buttons. The
    // findChildren loop depends on this and must stay after it.
    auto* disposition = new QVBoxLayout(this);
    disposition->addLayout(grille);
    disposition->addWidget(LigneBoutons());
    // Enter and Escape act wherever the focus is.
    for (QWidget* champ : findChildren<QWidget*>())
        SuivreClavier(champ);
}

void TfProprieteCellule::FormShow()
{
    DialogueCouleurs::FormShow();
    affLargeur->setText(QStringLiteral("Width"));
    affHauteur->setText(QStringLiteral("Heigth"));
    affAlignementHorizontal->setText(QStringLiteral("Horizontal align"));
    affAlignementVertical->setText(QStringLiteral("Vertical align"));
    AppliquerTextesCouleurs();
}

// Returns before showing anything when the editor gives no cell attributes.
void TfProprieteCellule::ModifierCellule(EditeurHtml& editeur)
{
    setWindowTitle(QStringLiteral("Cell properties"));
    int lignes = 0;
    int colonnes = 0;
    QString titre;
    editeur.DonnerInfosTableau(lignes, colonnes, titre);
    if (!editeur.DonnerAttributsCellule())
        return;
    // Stored before the colours are presented, so that FondParDefaut and BordureParDefaut answer
    // with this table's colours and not those of an earlier opening.
    m_fondTableau = editeur.TableAttrs.BgColor;
    m_bordureTableau = editeur.TableAttrs.BorderColor;
    const AttributsCellule& cellule = editeur.TableCellAttrs;
    edLargeur->setValue(cellule.Width);
    edHauteur->setValue(cellule.Height);
    cbLargeurPixelOuPourcent->setCurrentIndex(cellule.WidthInPercent ? 1 : 0);
    cbHauteurPixelOuPourcent->setCurrentIndex(cellule.HeightInPercent ? 1 : 0);
    PresenterFond(cellule.BgColor);
    PresenterBordure(cellule.BorderColor);
    // A value outside the list is brought to its nearest end: -1 becomes 0, "default", and 7
    // becomes 3, "center". Without the bound, -1 would leave the combo with no choice.
    cbAlignementHorizontal->setCurrentIndex(qBound(0, cellule.Align, 3));
    cbAlignementVertical->setCurrentIndex(qBound(0, cellule.VAlign, 4));
    // The editor's attributes have not been touched yet, so cancelling needs no undo.
    if (exec() != QDialog::Accepted)
        return;
    // The attributes are completed first and applied in one call at the end.
    AttributsCellule& resultat = editeur.TableCellAttrs;
    resultat.Width = edLargeur->value();
    resultat.Height = edHauteur->value();
    resultat.WidthInPercent = cbLargeurPixelOuPourcent->currentIndex() != 0;
    resultat.HeightInPercent = cbHauteurPixelOuPourcent->currentIndex() != 0;
    resultat.Align = cbAlignementHorizontal->currentIndex();
    resultat.VAlign = cbAlignementVertical->currentIndex();
    resultat.BorderColor = ValeurBordure();
    resultat.BgColor = ValeurFond();
    editeur.AppliquerAttributsCellule();
}

// An invalid colour means the table sets none; the button colour then stands in. The border works
// the same way.
QColor TfProprieteCellule::FondParDefaut() const
{
    return m_fondTableau.isValid() ? m_fondTableau : CouleurBouton();
}

QColor TfProprieteCellule::BordureParDefaut() const
{
    return m_bordureTableau.isValid() ? m_bordureTableau : CouleurBouton();
}
