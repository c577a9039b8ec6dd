#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class DataSet;
class QAbstractItemModel;
class QTableView;

// The current row of a grid: while a grid lists rows one of them is current, so that the buttons
// that act on the current row always have one, and it is highlighted, whatever moved it (a key, a
// click, the dataset's cursor, a refresh, a deletion): the buttons that act on the selected rows
// act on the row the others act on. A row taken out of a selection of several with Ctrl and a click
// leaves the current row on the nearest row still selected.
class LigneCourante : public QObject
{
    Q_OBJECT

public:
    // The grid shows the dataset's current record as its current row (the first row once the
    // dataset opens), a row the user makes current moves the dataset there, and a row the cursor
    // brings out of sight comes to the middle of the grid. Called again after each new model of
    // the grid.
    static void Suivre(QTableView& grille, DataSet& dataset);
    // Fills a grid the program fills (`remplir`), then makes current the row the user had, found
    // by its texts, else the row now at its place (the last when it went), or the
    // first row when none was current.
    static void Remplir(QTableView& grille, const std::function<void()>& remplir);
    // Vertically only: a centred cell would also scroll the grid sideways.
    static void CentrerSiCachee(QTableView& grille, int ligne);
    // Makes the row current and the only one selected, whatever keys are held (the view's own
    // command would follow them: Ctrl toggles).
    static void Aller(QTableView& grille, int ligne);

private:
    LigneCourante(QTableView& grille, DataSet* dataset);
    static LigneCourante& Pour(QTableView& grille, DataSet* dataset);
    void Brancher();
    // The current row highlighted, or the current row brought to a row still highlighted.
    void Accorder();
    void Montrer(bool ajuster);
    void Deplacer(int ligne);
    // The column a new current row gets: the current one, else the first shown.
    static int Colonne(const QTableView& grille);
    static QStringList Textes(const QAbstractItemModel& modele, int ligne);

    QTableView& m_grille;
    QPointer<DataSet> m_dataset; // null once the dataset is gone, or for a grid filled by the program
    bool m_accord = false;       // Accorder at work
    QList<QMetaObject::Connection> m_modele; // to the grid's model and selection, made again for a new one
};
