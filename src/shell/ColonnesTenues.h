#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>

class QAbstractItemModel;
class QTableView;

// The columns of a grid whose width the user set on its header's edges, with the mouse: a grid
// that widens its columns to the rows it shows leaves those as the user made them, until its
// model is reset (a list opened again gets its widths anew).
class ColonnesTenues : public QObject
{
    Q_OBJECT

public:
    // Watches the grid's header; called again after each new model of the grid.
    static void Suivre(QTableView& grille);
    // Whether the user set the column's width since the grid's model was last reset.
    static bool Tenue(const QTableView& grille, int colonne);

private:
    explicit ColonnesTenues(QTableView& grille);
    void Brancher(QAbstractItemModel* modele);
    bool eventFilter(QObject* objet, QEvent* evenement) override;

    bool m_souris = false; // a button is down on the header
    QSet<int> m_colonnes;
    QPointer<QAbstractItemModel> m_modele;
};
