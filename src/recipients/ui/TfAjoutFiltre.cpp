/*
 * Asks for one filter rule: a field, an operator and a value. Either form of SaisirRegle stores
 * the starting values and the mode in members, then Executer fills the operators and runs the
 * dialog; FormShow reads those members to fill the controls. They must therefore be set before
 * Saisir is called.
 */
#include "recipients/ui/TfAjoutFiltre.h"

#include "database/dataset/DataSet.h"
#include "database/regles/ReglesDestinataires.h"
#include "shell/EmplacementImage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

TfAjoutFiltre::TfAjoutFiltre(QWidget* proprietaire) : DialogueSaisie(proprietaire)
{
    setObjectName(QStringLiteral("fAjoutFiltre"));
    affChamp = new QLabel(this);
    affOperateur = new QLabel(this);
    affValeur = new QLabel(this);
    cbChamp = new QComboBox(this);
    cbChamp->setObjectName(QStringLiteral("cbChamp"));
    cbOperateur = new QComboBox(this);
    cbOperateur->setObjectName(QStringLiteral("cbOperateur"));
    edValeur = new QLineEdit(this);
    edValeur->setObjectName(QStringLiteral("edValeur"));
    edValeur->setMaxLength(LongueurValeur);
    SuivreClavier(cbChamp);
    SuivreClavier(cbOperateur);
    SuivreClavier(edValeur);

    auto* grille = new QGridLayout(this);
    grille->addWidget(affChamp, 0, 0);
    grille->addWidget(affOperateur, 0, 1);
    grille->addWidget(affValeur, 0, 2);
    grille->addWidget(cbChamp, 1, 0);
    grille->addWidget(cbOperateur, 1, 1);
    grille->addWidget(edValeur, 1, 2);
    grille->addLayout(LigneBoutons(), 2, 0, 1, 3);
    grille->setSizeConstraint(QLayout::SetFixedSize);
}

// Asking to modify counts only if the dataset is there, open and not empty; otherwise the dialog
// starts as for a new rule. The values left in m_champ, m_operateur and m_valeur by an earlier
// call do no harm then, as FormShow ignores them.
bool TfAjoutFiltre::SaisirRegle(const QStringList& champs, DataSet* regles, bool modifier,
                                bool filtresMessage, Ecriture ecriture)
{
    m_regles = regles;
    m_filtresMessage = filtresMessage;
    m_modifier = modifier && regles && regles->Active() && !regles->IsEmpty();
    if (m_modifier) {
        m_champ = regles->FieldByName(QStringLiteral("Champ")).AsString();
        m_operateur = regles->FieldByName(QStringLiteral("Operateur")).AsString();
        m_valeur = regles->FieldByName(QStringLiteral("Valeur")).AsString();
    }
    return Executer(champs, std::move(ecriture));
}

// Starts from values given by the caller instead of a dataset row, and always in modification
// mode.
bool TfAjoutFiltre::SaisirRegle(const QStringList& champs, const QString& champ, const QString& operateur,
                                const QString& valeur)
{
    m_regles = nullptr;
    m_filtresMessage = false;
    m_modifier = true;
    m_champ = champ;
    m_operateur = operateur;
    m_valeur = valeur;
    return Executer(champs);
}

bool TfAjoutFiltre::Executer(const QStringList& champs, Ecriture ecriture)
{
    // The dialog can run several times: without the clear, the operators would be listed again at
    // each run.
    cbOperateur->clear();
    cbOperateur->addItems(ReglesDestinataires::OperateursFiltre);
    m_champs = champs;
    return Saisir(std::move(ecriture));
}

void TfAjoutFiltre::FormShow()
{
    DialogueSaisie::FormShow();
    affChamp->setText(QStringLiteral("Field"));
    affOperateur->setText(QStringLiteral("Operator"));
    affValeur->setText(QStringLiteral("Value"));
    setWindowTitle(QStringLiteral("Add filter rule"));
    QStringList champs = m_champs;
    // Works on the local copy, so m_champs keeps the caller's full list.
    if (m_filtresMessage)
        for (const char* fixe : {"Indice Auto", "Indice Message", "Indice Import", "Domaine"})
            champs.removeAll(QLatin1String(fixe));
    champs.sort(Qt::CaseInsensitive);
    cbChamp->clear();
    cbChamp->addItems(champs);
    if (m_modifier) {
        cbChamp->setCurrentIndex(cbChamp->findText(m_champ));
        // A rule may hold the operator as "Contient" while the list is searched for "Contain";
        // untranslated, it would have to be found under a different text. Other operators are
        // searched as they are.
        const QString operateur =
            m_operateur == QLatin1String("Contient") ? QStringLiteral("Contain") : m_operateur;
        cbOperateur->setCurrentIndex(cbOperateur->findText(operateur));
        edValeur->setText(m_valeur);
    } else {
        // Index -1 selects nothing, for an empty list of fields.
        cbChamp->setCurrentIndex(champs.isEmpty() ? -1 : 0);
        cbOperateur->setCurrentIndex(0);
        edValeur->clear();
    }
    cbChamp->setFocus();
}
