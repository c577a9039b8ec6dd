#include "shell/DelegueSaisieGrille.h"

#include "database/dataset/ChampDonnees.h"
#include "database/dataset/ModeleTableDonnees.h"

#include <QAbstractItemView>
#include <QLineEdit>

DelegueSaisieGrille::DelegueSaisieGrille(QAbstractItemView& vue) : QStyledItemDelegate(&vue), m_vue(vue) {}

QWidget* DelegueSaisieGrille::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    QWidget* editeur = QStyledItemDelegate::createEditor(parent, option, index);
    Suivre(index.model());
    const auto* modele = qobject_cast<const ModeleTableDonnees*>(index.model());
    const ChampDonnees* champ = modele ? modele->Champ(index.column()) : nullptr;
    if (auto* ligne = qobject_cast<QLineEdit*>(editeur); ligne && champ && champ->Size > 0)
        ligne->setMaxLength(champ->Size);
    return editeur;
}

// The grid may be given another model at any time: the refusals listened to are the last edited one's.
void DelegueSaisieGrille::Suivre(const QAbstractItemModel* modele) const
{
    if (m_modeleSuivi == modele)
        return;
    disconnect(m_refus);
    m_modeleSuivi = modele;
    if (const auto* donnees = qobject_cast<const ModeleTableDonnees*>(modele))
        m_refus = connect(donnees, &ModeleTableDonnees::saisieRefusee, this, &DelegueSaisieGrille::Reprendre);
}

void DelegueSaisieGrille::Reprendre(const QModelIndex& index, const QString& texte)
{
    if (m_vue.model() != index.model() || !m_vue.isVisible() || !(index.flags() & Qt::ItemIsEditable))
        return;
    m_vue.setCurrentIndex(index);
    m_vue.edit(index);
    if (auto* ligne = qobject_cast<QLineEdit*>(m_vue.indexWidget(index))) {
        ligne->setText(texte);
        ligne->selectAll();
    }
}
