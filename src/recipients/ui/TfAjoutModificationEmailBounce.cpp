/*
 * Enters one bounce address in a modal dialog. Both entry points bind the field to the caller's
 * dataset, put that dataset in insert or edit state, and end in the same routine, which fills the
 * field and runs the dialog. The binding outlives the call, so the next entry on that dataset
 * reuses it.
 */
#include "recipients/ui/TfAjoutModificationEmailBounce.h"

#include "database/dataset/DataSet.h"
#include "shell/EmplacementImage.h"
#include "shell/LiaisonChamps.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

TfAjoutModificationEmailBounce::TfAjoutModificationEmailBounce(QWidget* proprietaire)
    : DialogueSaisie(proprietaire)
{
    setObjectName(QStringLiteral("fAjoutModificationEmailBounce"));
    affEmail = new QLabel(this);
    edEmail = new QLineEdit(this);
    edEmail->setObjectName(QStringLiteral("edEmail"));
    edEmail->setMaxLength(255);
    edEmail->setMinimumWidth(300);
    SuivreClavier(edEmail);
    auto* grille = new QGridLayout(this);
    grille->addWidget(affEmail, 0, 0);
    grille->addWidget(edEmail, 0, 1);
    grille->addLayout(LigneBoutons(), 1, 0, 1, 2);
    grille->setSizeConstraint(QLayout::SetFixedSize);
}

void TfAjoutModificationEmailBounce::LierSource(DataSet& bounces)
{
    if (m_bounces == &bounces && m_liaison)
        return;
    // The old binding goes first, so edEmail is not tied to two datasets at once; on first use the
    // pointer is null and delete does nothing.
    delete m_liaison;
    m_bounces = &bounces;
    m_liaison = new LiaisonChamps(bounces, this);
    m_liaison->Lier(edEmail, QStringLiteral("Email"));
}

bool TfAjoutModificationEmailBounce::AjouterEmail(DataSet& bounces)
{
    LierSource(bounces);
    setWindowTitle(QStringLiteral("Add email"));
    bounces.Append();
    return ExecuterSaisie();
}

bool TfAjoutModificationEmailBounce::ModifierEmail(DataSet& bounces)
{
    LierSource(bounces);
    setWindowTitle(QStringLiteral("Email modification"));
    bounces.Edit();
    return ExecuterSaisie();
}

bool TfAjoutModificationEmailBounce::ExecuterSaisie()
{
    // Comes after Append or Edit, so the field shows the row being entered.
    m_liaison->Afficher();
    return SaisirLigne(*m_bounces, QStringLiteral("The address"), m_liaison);
}

void TfAjoutModificationEmailBounce::FormShow()
{
    DialogueSaisie::FormShow();
    affEmail->setText(QStringLiteral("Email"));
    edEmail->setFocus();
}
