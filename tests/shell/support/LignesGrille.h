#pragma once

#include "database/dataset/ModeleTableDonnees.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QStringList>
#include <QTableView>
#include <QTest>

// A grid that reads its rows in the background (ModeleTableDonnees) shows them when they come:
// true once it holds `nombre` rows and the ones in view are read.
inline bool LignesGrilleLues(const QTableView& grille, int nombre, int delaiMs = 30000)
{
    return QTest::qWaitFor(
        [&grille, nombre] {
            const QAbstractItemModel* modele = grille.model();
            if (!modele || modele->rowCount() != nombre)
                return false;
            const int derniere = grille.rowAt(grille.viewport()->height() - 1);
            const int fin = grille.isVisible() && derniere >= 0 ? derniere + 1 : nombre;
            for (int ligne = 0; ligne < fin; ++ligne)
                for (int colonne = 0; colonne < modele->columnCount(); ++colonne)
                    if (modele->index(ligne, colonne).data().toString() == ModeleTableDonnees::TexteAttente())
                        return false;
            return true;
        },
        delaiMs);
}

// The titles of the columns the grid shows, in the order it shows them.
inline QStringList TitresColonnesGrille(const QTableView& grille)
{
    QStringList titres;
    const QHeaderView& entete = *grille.horizontalHeader();
    for (int visuel = 0; visuel < entete.count(); ++visuel) {
        const int i = entete.logicalIndex(visuel);
        if (!grille.isColumnHidden(i))
            titres << grille.model()->headerData(i, Qt::Horizontal).toString();
    }
    return titres;
}
