/*
 * Enters one remove-list address and the message it came from, for the global list or the
 * folder's. The entry points bind the dialog to the list received, put it in insert or edit state,
 * then fill the fields and run the dialog. The list received also settles which messages the combo
 * box offers, so both follow a change of list together.
 */
#include "recipients/ui/TfAjoutModificationEmailListeRouge.h"

#include "database/dataset/DataSet.h"
#include "shell/EmplacementImage.h"
#include "shell/LiaisonChamps.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

TfAjoutModificationEmailListeRouge::TfAjoutModificationEmailListeRouge(DataSet& messagesGlobaux,
                                                                       DataSet& messagesDossier,
                                                                       DataSet& listeDossier,
                                                                       QWidget* proprietaire)
    : DialogueSaisie(proprietaire), m_messagesGlobaux(messagesGlobaux), m_messagesDossier(messagesDossier),
      m_listeDossier(listeDossier)
{
    setObjectName(QStringLiteral("fAjoutModificationEmailListeRouge"));
    affEmail = new QLabel(this);
    affMessage = new QLabel(this);
    edEmail = new QLineEdit(this);
    edEmail->setObjectName(QStringLiteral("edEmail"));
    edEmail->setMaxLength(255);
    edEmail->setMinimumWidth(300);
    dbLookupMessage = new QComboBox(this);
    dbLookupMessage->setObjectName(QStringLiteral("dbLookupMessage"));
    SuivreClavier(edEmail);
    SuivreClavier(dbLookupMessage);
    auto* grille = new QGridLayout(this);
    grille->addWidget(affEmail, 0, 0);
    grille->addWidget(edEmail, 0, 1);
    grille->addWidget(affMessage, 1, 0);
    grille->addWidget(dbLookupMessage, 1, 1);
    grille->addLayout(LigneBoutons(), 2, 0, 1, 2);
    grille->setSizeConstraint(QLayout::SetFixedSize);
}

void TfAjoutModificationEmailListeRouge::LierSource(DataSet& liste)
{
    // A rebind happens only when the list changes; the same list keeps its binding and its
    // messages box.
    if (m_liste == &liste && m_liaison)
        return;
    delete m_liaison;
    m_liste = &liste;
    m_liaison = new LiaisonChamps(liste, this);
    m_liaison->Lier(edEmail, QStringLiteral("Email"));
    // Datasets are compared by address: the very object given as listeDossier gets the folder's
    // messages, and another list falls back to the global ones.
    DataSet& messages = &liste == &m_listeDossier ? m_messagesDossier : m_messagesGlobaux;
    // The row stores the message's number in `Indice Message`, while the box shows the text of
    // `Message`.
    m_liaison->LierListeLookup(dbLookupMessage, QStringLiteral("Indice Message"), messages,
                               QStringLiteral("Indice Message"), QStringLiteral("Message"));
}

bool TfAjoutModificationEmailListeRouge::AjouterEmail(DataSet& liste)
{
    LierSource(liste);
    setWindowTitle(QStringLiteral("Add email in remove list"));
    liste.Append();
    return ExecuterSaisie();
}

bool TfAjoutModificationEmailListeRouge::ModifierEmail(DataSet& liste)
{
    LierSource(liste);
    setWindowTitle(QStringLiteral("Email modification in remove list"));
    liste.Edit();
    return ExecuterSaisie();
}

bool TfAjoutModificationEmailListeRouge::ExecuterSaisie()
{
    // Both pointers come from LierSource, and the row is already in insert or edit state when it
    // is shown.
    m_liaison->Afficher();
    return SaisirLigne(*m_liste, QStringLiteral("The address"), m_liaison);
}

void TfAjoutModificationEmailListeRouge::FormShow()
{
    DialogueSaisie::FormShow();
    affEmail->setText(QStringLiteral("Email"));
    affMessage->setText(QStringLiteral("Message"));
    edEmail->setFocus();
}
