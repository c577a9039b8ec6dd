#pragma once

#include "shell/DelegueSaisieGrille.h"

#include <QStringList>

// Draws the cells of the named boolean fields of a dataset grid as check boxes (inset by 2
// pixels, checked when the field reads true in the database's way); other cells as usual. The
// named columns are never edited in place; the others as DelegueSaisieGrille edits them.
class DelegueCaseACocher : public DelegueSaisieGrille
{
    Q_OBJECT

public:
    DelegueCaseACocher(const QStringList& champs, QAbstractItemView& vue);

    // Whether the cell's field reads true.
    static bool EstCoche(const QModelIndex& index);

    void paint(QPainter* peintre, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

private:
    bool EstCase(const QModelIndex& index) const;

    QStringList m_champs;
};
