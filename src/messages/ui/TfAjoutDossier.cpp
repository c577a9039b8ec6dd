/*
 * Builds a dialog around one line edit bound to the "Dossier" field of the dataset it receives.
 * Showing it loads the bound text and then focuses the field; accepting it goes through
 * ValiderSaisie, which refuses a blank name.
 */
#include "messages/ui/TfAjoutDossier.h"

#include "core/BoiteMessage.h"
#include "shell/EmplacementImage.h"
#include "shell/LiaisonChamps.h"

#include <QLineEdit>
#include <QVBoxLayout>

const QString TfAjoutDossier::TexteNomVide = QStringLiteral("Empty file name !");

TfAjoutDossier::TfAjoutDossier(DataSet& dossiers, QWidget* proprietaire) : DialogueSaisie(proprietaire)
{
    setObjectName(QStringLiteral("fAjoutDossier"));
    setWindowTitle(QStringLiteral("Create new folder"));
    bpValid->setObjectName(QStringLiteral("bpOkDossier"));
    bpAbandon->setObjectName(QStringLiteral("bpAbandonDossier"));
    editNomDossier = new QLineEdit(this);
    editNomDossier->setObjectName(QStringLiteral("editNomDossier"));
    editNomDossier->setMaxLength(50);
    editNomDossier->setMinimumWidth(300);
    QFont gras = editNomDossier->font();
    gras.setBold(true);
    editNomDossier->setFont(gras);
    SuivreClavier(editNomDossier);
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(10, 10, 10, 10);
    colonne->addWidget(editNomDossier);
    colonne->addLayout(LigneBoutons());
    // The dialog is held at its layout's size hint, so the user cannot resize it.
    colonne->setSizeConstraint(QLayout::SetFixedSize);
    m_liaison = new LiaisonChamps(dossiers, this);
    m_liaison->Lier(editNomDossier, QStringLiteral("Dossier"));
}

void TfAjoutDossier::FormShow()
{
    DialogueSaisie::FormShow();
    m_liaison->Afficher();
    editNomDossier->setFocus();
}

bool TfAjoutDossier::ValiderSaisie()
{
    // Trimming serves the test only: three spaces are refused, while " News " passes and keeps its
    // spaces in the field.
    if (!editNomDossier->text().trimmed().isEmpty())
        return true;
    boiteMessage().information(TexteNomVide, BoiteMessage::Ok);
    return false;
}
