/*
 * Draws the grid columns named in a list as check boxes and leaves the other columns to the
 * inherited delegates. Painting and editing both ask the same column test first, so a cell shown
 * as a box never opens a text editor. The checked state is read from the model's dataset at each
 * paint and not kept here.
 */
#include "recipients/ui/DelegueCaseACocher.h"

#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/DataSet.h"
#include "database/dataset/ModeleTableDonnees.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

DelegueCaseACocher::DelegueCaseACocher(const QStringList& champs, QAbstractItemView& vue)
    : DelegueSaisieGrille(vue), m_champs(champs)
{
}

bool DelegueCaseACocher::EstCase(const QModelIndex& index) const
{
    // An index from another kind of model, or a column without a field, gives null and counts as
    // an ordinary cell.
    const auto* modele = qobject_cast<const ModeleTableDonnees*>(index.model());
    const ChampDonnees* champ = modele ? modele->Champ(index.column()) : nullptr;
    return champ && m_champs.contains(champ->Name(), Qt::CaseInsensitive);
}

bool DelegueCaseACocher::EstCoche(const QModelIndex& index)
{
    const auto* modele = qobject_cast<const ModeleTableDonnees*>(index.model());
    const ChampDonnees* champ = modele ? modele->Champ(index.column()) : nullptr;
    if (!champ)
        return false;
    // A row still being read in the background shows unchecked until it comes; a row that cannot
    // be read is told by the grid's text cells.
    if (modele->ChargementEnFond() && !modele->Dataset().RowLoaded(index.row()))
        return false;
    bool coche = false;
    try {
        // The field is read inside the callback, while the dataset is on this index's row; without
        // a global sgbd the field's own conversion decides.
        modele->Dataset().WithRow(
            index.row(), [&] { coche = sgbd ? sgbd->LireBooleen(champ->Value()) : champ->AsBoolean(); });
    } catch (const std::exception&) {
        // Keeps a failed read from throwing out of paint.
        return false;
    }
    return coche;
}

void DelegueCaseACocher::paint(QPainter* peintre, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    if (!EstCase(index)) {
        QStyledItemDelegate::paint(peintre, option, index);
        return;
    }
    peintre->fillRect(option.rect, option.state & QStyle::State_Selected ? option.palette.highlight()
                                                                         : option.palette.base());
    QStyleOptionButton caseACocher;
    // Leaves a 2-pixel margin, capped at 16: a row 18 high gives a box of 14, one 30 high gives
    // 16.
    const int cote = qMin(option.rect.height() - 4, 16);
    caseACocher.rect = QRect(option.rect.left() + 2, option.rect.top() + 2, cote, cote);
    caseACocher.state = QStyle::State_Enabled | (EstCoche(index) ? QStyle::State_On : QStyle::State_Off);
    const QWidget* widget = option.widget;
    (widget ? widget->style() : QApplication::style())
        ->drawPrimitive(QStyle::PE_IndicatorCheckBox, &caseACocher, peintre, widget);
}

QWidget* DelegueCaseACocher::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    // With a null editor, Qt opens nothing over the box.
    if (EstCase(index))
        return nullptr;
    return DelegueSaisieGrille::createEditor(parent, option, index);
}
