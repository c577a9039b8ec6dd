/*
 * Runs one modal dialog for two jobs: adding a table to the HTML editor, or changing the table
 * that the editor reports. Both jobs fill the controls, block in exec() and hand the result over
 * only after OK. EcrireAttributs first copies colours, alignment and border width into the
 * editor's TableAttrs, then the editor is asked to insert or update, so that order has to be kept.
 * Row and column counts travel as call arguments, not through TableAttrs.
 */
#include "messages/ui/TfAjoutModificationTableau.h"

#include "messages/ui/EditeurHtml.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

TfAjoutModificationTableau::TfAjoutModificationTableau(QWidget* parent) : DialogueCouleurs(parent)
{
    setObjectName(QStringLiteral("fAjoutModificationTableau"));
    setModal(true);
    grpTaille = new QGroupBox;
    grpTaille->setObjectName(QStringLiteral("grpTaille"));
    affColonnes = new QLabel;
    edNbColonnes = ChampNumerique("edNbColonnes");
    affLignes = new QLabel;
    edNbLignes = ChampNumerique("edNbLignes");
    affAlignement = new QLabel;
    cbAlignementHorizontal = new QComboBox;
    cbAlignementHorizontal->setObjectName(QStringLiteral("cbAlignementHorizontal"));
    // The position in this list is the value kept in TableAttrs.Align: default 0, left 1, right 2,
    // center 3. Reordering the entries changes what stored numbers mean, and a new entry needs a
    // higher limit in ModifierTableau's qBound.
    cbAlignementHorizontal->addItems({QStringLiteral("default"), QStringLiteral("left"),
                                      QStringLiteral("right"), QStringLiteral("center")});
    auto* taille = new QGridLayout(grpTaille);
    taille->addWidget(affColonnes, 0, 0);
    taille->addWidget(edNbColonnes, 0, 1);
    taille->addWidget(affLignes, 1, 0);
    taille->addWidget(edNbLignes, 1, 1);
    PlacerLigneFond(*taille, 2);
    taille->addWidget(affAlignement, 3, 0);
    taille->addWidget(cbAlignementHorizontal, 3, 1, 1, 3);

    grpBordure = new QGroupBox;
    grpBordure->setObjectName(QStringLiteral("grpBordure"));
    affEpaisseurBordure = new QLabel;
    edEpaisseurBordure = ChampNumerique("edEpaisseurBordure");
    auto* bordure = new QGridLayout(grpBordure);
    bordure->addWidget(affEpaisseurBordure, 0, 0);
    bordure->addWidget(edEpaisseurBordure, 0, 1);
    PlacerLigneBordure(*bordure, 1);

    auto* disposition = new QVBoxLayout(this);
    disposition->addWidget(grpTaille);
    disposition->addWidget(grpBordure);
    disposition->addWidget(LigneBoutons());
    for (QWidget* champ : std::initializer_list<QWidget*>{edNbColonnes, edNbLignes, edEpaisseurBordure,
                                                          cbAlignementHorizontal})
        SuivreClavier(champ);
}

void TfAjoutModificationTableau::FormShow()
{
    DialogueCouleurs::FormShow();
    grpTaille->setTitle(QStringLiteral("Size"));
    affColonnes->setText(QStringLiteral("Columns"));
    affLignes->setText(QStringLiteral("Rows"));
    affAlignement->setText(QStringLiteral("Horizontal align"));
    grpBordure->setTitle(QStringLiteral("Border"));
    affEpaisseurBordure->setText(QStringLiteral("Width"));
    AppliquerTextesCouleurs();
    // With the number selected, typing replaces it at once: over the 2 of a new table, pressing 5
    // gives 5 and not 25 or 52.
    edNbColonnes->setFocus();
    edNbColonnes->selectAll();
}

void TfAjoutModificationTableau::InsererTableau(EditeurHtml& editeur)
{
    setWindowTitle(QStringLiteral("Add table"));
    edNbColonnes->setValue(2);
    edNbLignes->setValue(2);
    edEpaisseurBordure->setValue(0);
    cbAlignementHorizontal->setCurrentIndex(0);
    editeur.TableAttrs.BgColor = QColor();
    editeur.TableAttrs.BorderColor = QColor();
    // EcrireAttributs does not write the cell colour, so this is the one place where the dialog
    // resets it.
    editeur.TableCellAttrs.BgColor = QColor();
    PresenterFond(QColor());
    PresenterBordure(QColor());
    if (exec() != QDialog::Accepted)
        return;
    EcrireAttributs(editeur);
    editeur.InsererTableau(edNbLignes->value(), edNbColonnes->value(), QString());
}

void TfAjoutModificationTableau::ModifierTableau(EditeurHtml& editeur)
{
    setWindowTitle(QStringLiteral("Table properties"));
    // Filled by reference below and left untouched afterwards, so they still hold the size before
    // editing when the dialog closes.
    int lignes = 0;
    int colonnes = 0;
    QString titre;
    if (!editeur.DonnerInfosTableau(lignes, colonnes, titre))
        return;
    edNbLignes->setValue(lignes);
    edNbColonnes->setValue(colonnes);
    edEpaisseurBordure->setValue(editeur.TableAttrs.BorderSize);
    PresenterBordure(editeur.TableAttrs.BorderColor);
    PresenterFond(editeur.TableAttrs.BgColor);
    // A value outside the list is clamped: 7 shows as "center", and OK then writes back 3.
    cbAlignementHorizontal->setCurrentIndex(qBound(0, editeur.TableAttrs.Align, 3));
    if (exec() != QDialog::Accepted)
        return;
    EcrireAttributs(editeur);
    editeur.AppliquerAttributsTableau();
    // The table is resized only if a count changed: 3 rows by 2 columns set to 3 by 4 calls this,
    // while a new colour alone does not.
    if (edNbLignes->value() != lignes || edNbColonnes->value() != colonnes)
        editeur.ModifierTableau(edNbLignes->value(), edNbColonnes->value(), QString());
}

void TfAjoutModificationTableau::EcrireAttributs(EditeurHtml& editeur) const
{
    editeur.TableAttrs.BgColor = ValeurFond();
    editeur.TableAttrs.BorderColor = ValeurBordure();
    editeur.TableAttrs.Align = cbAlignementHorizontal->currentIndex();
    editeur.TableAttrs.BorderSize = edEpaisseurBordure->value();
}
