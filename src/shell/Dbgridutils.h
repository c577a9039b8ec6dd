#pragma once

#include <QString>

class ModeleTableDonnees;
class QAbstractItemModel;
class QAbstractItemView;
class QTableView;

// Column layouts of data grids kept per user: one file per user and grid in the data folder,
// named <user>-<grid's object name> without an extension. The file is JSON: for each column its
// field (the dataset field, else the header text), title, width, position and visibility.
// Columns are matched by field when read back, so a grid whose columns changed since keeps the
// layout of the columns it still has.

// The layout file's path; empty when the user or grid name cannot name a file.
QString DonnerFichierColonnesGrille(const QTableView& grille);
// Writes the file atomically. False with *erreur set (plain English) when it cannot be written.
bool SauverColonnesGrille(const QTableView& grille, QString* erreur = nullptr);
// Applies the file when it exists. A missing file is not an error; an unreadable or damaged one
// is ignored (logged) and the grid keeps its columns. True when a layout was applied.
bool ChargerColonnesGrille(QTableView& grille);

// The rows whose texts size the columns.
enum class LignesMesurees
{
    VueEtDernieres, // the rows in view and the last rows (a list filled from its end)
    Vue             // the rows in view only (a large list read page by page: no other page is read)
};

// Each shown column as wide as its title and the measured rows need; when they do not all fit in
// the grid, the widest give up room first (never below `plancher` pixels), so that the narrow ones
// stay whole and a long address or path keeps what is left. `agrandirSeulement`: no column narrows
// (rows coming in, under the user's eyes). A column whose width the user set (ColonnesTenues) keeps it.
void AjusterColonnesAuContenu(QTableView& grille, int plancher = 60, bool agrandirSeulement = false,
                              LignesMesurees lignes = LignesMesurees::VueEtDernieres);
// Widens the grid's window, within its screen, by what the grid lacks to show every column whole.
void ElargirFenetrePourGrille(QTableView& grille, LignesMesurees lignes = LignesMesurees::VueEtDernieres);

// A grid's failures (a failed edit, rows that could not be read) in an error box, and a rule's
// refusal of an edit in its own box.
void AfficherErreursGrille(ModeleTableDonnees& modele);

// Gives the view a new model (or none) and lets go of the selection model it made for the old one,
// which it would otherwise keep, with its indexes into the old model, until that model goes.
// Deleted later: a new model may come from a slot of the old selection model's own signal.
void ChangerModeleGrille(QAbstractItemView& vue, QAbstractItemModel* modele);
