/*
 * Draws each cell as its usual content plus a push button at the right edge, and turns a left
 * release over that button into clic. No button widget exists: paint and editorEvent both take the
 * place from RectangleBouton, so what is drawn and what answers the mouse coincide.
 */
#include "messages/ui/DelegueBoutonCellule.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

QRect DelegueBoutonCellule::RectangleBouton(const QRect& cellule)
{
    // QRect::right() is left + width - 1, hence the + 1 below: a cell 100 wide at x 0 has its
    // button from 78 to 99. A cell narrower than 22 is all button.
    const int largeur = qMin(cellule.width(), 22);
    return {cellule.right() - largeur + 1, cellule.top(), largeur, cellule.height()};
}

void DelegueBoutonCellule::paint(QPainter* peintre, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    QStyleOptionViewItem texte = option;
    // The content stops just before the button, at 77 in that example, so long text is not drawn
    // under it.
    texte.rect.setRight(RectangleBouton(option.rect).left() - 1);
    QStyledItemDelegate::paint(peintre, texte, index);
    QStyleOptionButton bouton;
    bouton.rect = RectangleBouton(option.rect);
    bouton.text = QStringLiteral("...");
    bouton.state = QStyle::State_Enabled | QStyle::State_Raised;
    const QWidget* vue = option.widget;
    QStyle* style = vue ? vue->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &bouton, peintre, vue);
}

bool DelegueBoutonCellule::editorEvent(QEvent* evenement, QAbstractItemModel* modele,
                                       const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (evenement->type() == QEvent::MouseButtonRelease) {
        const auto* souris = static_cast<QMouseEvent*>(evenement);
        if (souris->button() == Qt::LeftButton &&
            RectangleBouton(option.rect).contains(souris->position().toPoint())) {
            Q_EMIT clic(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(evenement, modele, option, index);
}
