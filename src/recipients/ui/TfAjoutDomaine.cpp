/*
 * Edits one excluded domain in a single field bound to the dataset's current row. FormShow reloads
 * the field at each showing, and Valider checks the typed text before OK is accepted.
 */
#include "recipients/ui/TfAjoutDomaine.h"

#include "core/BoiteMessage.h"
#include "database/dataset/DataSet.h"
#include "database/regles/ReglesDestinataires.h"
#include "shell/EmplacementImage.h"
#include "shell/LiaisonChamps.h"

#include <QLineEdit>
#include <QVBoxLayout>

TfAjoutDomaine::TfAjoutDomaine(DataSet& domaines, QWidget* proprietaire) : DialogueSaisie(proprietaire)
{
    setObjectName(QStringLiteral("fAjoutDomaine"));
    DBEdit1 = new QLineEdit(this);
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    DBEdit1->setMaxLength(200);
    DBEdit1->setMinimumWidth(300);
    SuivreClavier(DBEdit1);
    auto* colonne = new QVBoxLayout(this);
    colonne->addWidget(DBEdit1);
    colonne->addLayout(LigneBoutons());
    colonne->setSizeConstraint(QLayout::SetFixedSize);
    m_liaison = new LiaisonChamps(domaines, this);
    m_liaison->Lier(DBEdit1, QStringLiteral("Domain"));
}

void TfAjoutDomaine::FormShow()
{
    DialogueSaisie::FormShow();
    // The same dialog serves for each domain, so the text has to be taken again from the row now
    // current.
    m_liaison->Afficher();
    DBEdit1->setFocus();
}

bool TfAjoutDomaine::Valider()
{
    // The rule returns the reason for its refusal, empty when the domain is accepted. On refusal
    // the text is selected, so typing replaces it.
    const QString refus = ReglesDestinataires::RefusDomaineExclu(DBEdit1->text());
    if (refus.isEmpty())
        return true;
    boiteMessage().avertissement(refus);
    DBEdit1->setFocus();
    DBEdit1->selectAll();
    return false;
}
