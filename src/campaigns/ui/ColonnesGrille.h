#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>

class ChampDonnees;
class ModeleTableDonnees;
class QTableView;

// The columns a grid shows of a dataset's model, chosen by field name and in their own order, with
// their titles; boolean columns show as check boxes. Read-only.
class ColonnesGrille : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Colonne
    {
        QString champ;
        QString titre;
        bool caseACocher = false;
        bool centree = false;
    };

    ColonnesGrille(ModeleTableDonnees& source, QList<Colonne> colonnes, QObject* parent = nullptr);

    ModeleTableDonnees& Source() const { return m_source; }
    // The dataset's field of a column; null while the dataset lacks it (closed).
    ChampDonnees* Champ(int colonne) const;
    // Makes a row of the grid current, kept within its rows; an empty grid stays as it is.
    static void AllerALaLigne(QTableView& grille, int ligne);
    // Shows these columns in the grid, each at least as wide as its title, so that no title is cut
    // before the user's own layout (if any) is applied.
    void Montrer(QTableView& grille);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    int ColonneSource(int colonne) const;
    void AvantDisposition();
    void ApresDisposition();

    ModeleTableDonnees& m_source;
    QList<Colonne> m_colonnes;
    QModelIndexList m_persistants;          // views' rows while the source's layout changes
    QList<QPersistentModelIndex> m_sources; // the source's rows they show
};
