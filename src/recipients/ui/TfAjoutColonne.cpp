/*
 * Edits one declared column in three controls bound to the current row of the column dataset. The
 * constructor makes the controls and their bindings once, FormShow reloads them at each showing,
 * and SaisirColonne hands the row to SaisirLigne, which runs the dialog and saves. The row must
 * already be in edit when SaisirColonne is called.
 */
#include "recipients/ui/TfAjoutColonne.h"

#include "database/dataset/DataSet.h"
#include "shell/EmplacementImage.h"
#include "shell/LiaisonChamps.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

TfAjoutColonne::TfAjoutColonne(DataSet& colonnes, QWidget* proprietaire)
    : DialogueSaisie(proprietaire), m_colonnes(colonnes)
{
    setObjectName(QStringLiteral("fAjoutColonne"));
    setWindowFlags(Qt::Dialog | Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint);
    affNomChamp = new QLabel(this);
    affTaille = new QLabel(this);
    affObligatoire = new QLabel(this);
    edNomChamp = new QLineEdit(this);
    edNomChamp->setObjectName(QStringLiteral("edNomChamp"));
    edNomChamp->setMaxLength(50);
    dbEdTaille = new QLineEdit(this);
    dbEdTaille->setObjectName(QStringLiteral("dbEdTaille"));
    dbCheckBoxObligatoire = new QCheckBox(this);
    dbCheckBoxObligatoire->setObjectName(QStringLiteral("dbCheckBoxObligatoire"));
    SuivreClavier(edNomChamp);
    SuivreClavier(dbEdTaille);
    SuivreClavier(dbCheckBoxObligatoire);

    auto* grille = new QGridLayout(this);
    grille->addWidget(affNomChamp, 0, 0);
    grille->addWidget(edNomChamp, 0, 1);
    grille->addWidget(affTaille, 1, 0);
    grille->addWidget(dbEdTaille, 1, 1);
    grille->addWidget(affObligatoire, 2, 0);
    grille->addWidget(dbCheckBoxObligatoire, 2, 1);
    grille->addLayout(LigneBoutons(), 3, 0, 1, 2);
    grille->setSizeConstraint(QLayout::SetFixedSize);

    // Child of the dialog, like the controls it binds, so Qt frees it and no destructor is needed.
    m_liaison = new LiaisonChamps(colonnes, this);
    m_liaison->Lier(edNomChamp, QStringLiteral("Nom Champ"));
    m_liaison->Lier(dbEdTaille, QStringLiteral("Taille"));
    m_liaison->Lier(dbCheckBoxObligatoire, QStringLiteral("Obligatoire"));
}

void TfAjoutColonne::FormShow()
{
    DialogueSaisie::FormShow();
    affNomChamp->setText(QStringLiteral("Field name"));
    affTaille->setText(QStringLiteral("Size"));
    affObligatoire->setText(QStringLiteral("Obligatory"));
    // The dialog is reused from one column to the next: without this the controls could still show
    // the previous row.
    m_liaison->Afficher();
    edNomChamp->setFocus();
}

bool TfAjoutColonne::SaisirColonne()
{
    // The callback fills Type, which has no control in the dialog, so the user never chooses it
    // and the saved row still gets a value.
    return SaisirLigne(m_colonnes, QStringLiteral("The field"), m_liaison,
                       [this] { m_colonnes.FieldByName(QStringLiteral("Type")).SetAsInteger(1); });
}
