#pragma once

#include <QStyledItemDelegate>

// A column whose cells carry an ellipsis button at their right edge, for a value chosen in a
// dialog (set with setItemDelegateForColumn): a click on the button emits clic, a click elsewhere
// in the cell selects it as usual.
class DelegueBoutonCellule : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the button lies in a cell of that rectangle.
    static QRect RectangleBouton(const QRect& cellule);

    void paint(QPainter* peintre, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* evenement, QAbstractItemModel* modele, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    void clic(const QModelIndex& index);
};
