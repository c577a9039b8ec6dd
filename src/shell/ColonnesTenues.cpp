/*
 * Tells the user's column resizes from the program's by whether a mouse button is down on the
 * header at that moment. Each grid has one watcher as its direct child, which Suivre creates and
 * Tenue looks up, so the grid frees it.
 */
#include "shell/ColonnesTenues.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>

ColonnesTenues::ColonnesTenues(QTableView& grille) : QObject(&grille)
{
    QHeaderView* entete = grille.horizontalHeader();
    // A section resized while a button is down on the header is the user's drag (or double click)
    // on its edge; the program's own resizes come at other times.
    entete->viewport()->installEventFilter(this);
    connect(entete, &QHeaderView::sectionResized, this, [this](int colonne) {
        if (m_souris)
            m_colonnes.insert(colonne);
    });
}

void ColonnesTenues::Suivre(QTableView& grille)
{
    auto* tenues = grille.findChild<ColonnesTenues*>(QString(), Qt::FindDirectChildrenOnly);
    if (!tenues)
        tenues = new ColonnesTenues(grille);
    tenues->Brancher(grille.model());
}

bool ColonnesTenues::Tenue(const QTableView& grille, int colonne)
{
    const auto* tenues = grille.findChild<ColonnesTenues*>(QString(), Qt::FindDirectChildrenOnly);
    return tenues && tenues->m_colonnes.contains(colonne);
}

void ColonnesTenues::Brancher(QAbstractItemModel* modele)
{
    // Calling Suivre again with the same model keeps the columns already noted and avoids a second
    // modelReset connection.
    if (modele == m_modele)
        return;
    // A replaced model may live on, and its resets must not clear the columns of the new one.
    if (m_modele)
        disconnect(m_modele, nullptr, this, nullptr);
    m_modele = modele;
    m_colonnes.clear();
    if (modele)
        connect(modele, &QAbstractItemModel::modelReset, this, [this] { m_colonnes.clear(); });
}

bool ColonnesTenues::eventFilter(QObject* objet, QEvent* evenement)
{
    switch (evenement->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_souris = true;
        break;
    case QEvent::MouseButtonRelease:
        m_souris = false;
        break;
    default:
        break;
    }
    // The base class returns false, so the header still gets the event and does the resizing.
    return QObject::eventFilter(objet, evenement);
}
