#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QStyledItemDelegate>

class QAbstractItemModel;
class QAbstractItemView;

// The cell editor of a data grid (ModeleTableDonnees): a text keeps to its field's declared
// length, as the dialogs' edits do, and a text the model refused comes back in the editor, all of
// it selected, once the refusal was told, so that the user corrects it or leaves it with Escape
// (the row keeps what is stored). Set on the grid with setItemDelegate; other models edit as usual.
class DelegueSaisieGrille : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit DelegueSaisieGrille(QAbstractItemView& vue);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

private:
    void Suivre(const QAbstractItemModel* modele) const;
    void Reprendre(const QModelIndex& index, const QString& texte);

    QAbstractItemView& m_vue;
    mutable QPointer<const QAbstractItemModel> m_modeleSuivi;
    mutable QMetaObject::Connection m_refus;
};
