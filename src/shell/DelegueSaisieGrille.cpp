#include "shell/DelegueSaisieGrille.h"

#include "database/dataset/ChampDonnees.h"
#include "database/dataset/DataSet.h"
#include "database/dataset/ModeleTableDonnees.h"

#include "shell/FinSession.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(journalGrilles, "email.grilles")
} // namespace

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

void DelegueSaisieGrille::setEditorData(QWidget* editeur, const QModelIndex& index) const
{
    if (const auto* ligne = qobject_cast<const QLineEdit*>(editeur); ligne && ligne->isModified())
        return;
    QStyledItemDelegate::setEditorData(editeur, index);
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
    // No one is left to correct it.
    if (FinSession::Commencee()) {
        if (m_refusDit != index || texte != m_texteDit)
            DireSaisiePerdue(index, texte);
        return;
    }
    if (m_vue.model() != index.model() || !m_vue.isVisible() || !(index.flags() & Qt::ItemIsEditable))
        return;
    m_vue.setCurrentIndex(index);
    m_vue.edit(index);
    if (auto* ligne = qobject_cast<QLineEdit*>(m_vue.indexWidget(index))) {
        ligne->setText(texte);
        // The user's text still, which the rows read again leave alone.
        ligne->setModified(true);
        ligne->selectAll();
    }
}

void DelegueSaisieGrille::ValiderEditeursEnFinDeSession(const QObject& racine)
{
    for (DelegueSaisieGrille* delegue : racine.findChildren<DelegueSaisieGrille*>())
        delegue->ValiderEditeurEnFinDeSession();
}

void DelegueSaisieGrille::ValiderEditeurEnFinDeSession()
{
    const QPersistentModelIndex index(m_vue.currentIndex());
    auto* editeur = qobject_cast<QLineEdit*>(m_vue.indexWidget(index));
    if (!editeur || m_vue.itemDelegateForIndex(index) != this)
        return;
    const QString texte = editeur->text();
    // Closed first: the view would commit it again when it loses the focus.
    Q_EMIT closeEditor(editeur, QAbstractItemDelegate::NoHint);
    if (texte == index.data(Qt::EditRole).toString())
        return;
    // A server may not answer at the end, and a grid's loader connecting to it holds the
    // connections' lock: the text is told rather than waited on; a local file is written. The
    // model tells a refusal from the event loop, which the end may no longer run: told here.
    const auto* modele = qobject_cast<const ModeleTableDonnees*>(index.model());
    const bool local = modele && modele->Dataset().Connection().driverName() == QLatin1String("QSQLITE");
    if (!local || !m_vue.model()->setData(index, texte, Qt::EditRole)) {
        DireSaisiePerdue(index, texte);
        m_refusDit = index;
        m_texteDit = texte;
    }
}

void DelegueSaisieGrille::DireSaisiePerdue(const QModelIndex& index, const QString& texte) const
{
    const QString colonne =
        index.model() ? index.model()->headerData(index.column(), Qt::Horizontal).toString() : QString();
    qCWarning(journalGrilles).noquote()
        << QStringLiteral("The %1 of row %2 in the grid %3 was not saved at the end of the session; what "
                          "was typed: %4")
               .arg(colonne)
               .arg(index.row() + 1)
               .arg(m_vue.objectName(), texte);
}
