/*
 * Shows chosen fields of a source table model as grid columns with their own titles and order, the
 * rows staying one to one with the source's. Every structural change of the source is relayed in
 * its before and after halves, so views stay in step. Cells are fetched from the source on demand,
 * with the column found by field name; check box columns are read straight from the dataset.
 * Montrer and AllerALaLigne then put such a model into a view and move to a row.
 */
#include "campaigns/ui/ColonnesGrille.h"

#include "database/dataset/ChampDonnees.h"
#include "database/dataset/DataSet.h"
#include "database/dataset/ModeleTableDonnees.h"
#include "shell/Dbgridutils.h"
#include "shell/LigneCourante.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <utility>

// The source is kept by reference and has to outlive this model.
ColonnesGrille::ColonnesGrille(ModeleTableDonnees& source, QList<Colonne> colonnes, QObject* parent)
    : QAbstractTableModel(parent), m_source(source), m_colonnes(std::move(colonnes))
{
    // The source's changes pass on as they are, so that the grid keeps its current and selected
    // rows through them (a refresh keeps them by key).
    connect(&source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&source, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    // A new layout cannot simply be relayed: this model's persistent indexes must be moved by
    // hand, which the two methods share between them.
    connect(&source, &QAbstractItemModel::layoutAboutToBeChanged, this, &ColonnesGrille::AvantDisposition);
    connect(&source, &QAbstractItemModel::layoutChanged, this, &ColonnesGrille::ApresDisposition);
    connect(
        &source, &QAbstractItemModel::rowsAboutToBeInserted, this,
        [this](const QModelIndex&, int premiere, int derniere) { beginInsertRows({}, premiere, derniere); });
    connect(&source, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(
        &source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
        [this](const QModelIndex&, int premiere, int derniere) { beginRemoveRows({}, premiere, derniere); });
    connect(&source, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    // The changed columns are numbered as in the source, which says nothing about their place
    // here, so the whole width of the changed rows is announced.
    connect(&source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& debut, const QModelIndex& fin) {
                if (!m_colonnes.isEmpty())
                    Q_EMIT dataChanged(index(debut.row(), 0), index(fin.row(), columnCount() - 1));
            });
}

void ColonnesGrille::AvantDisposition()
{
    // Sent before the list is taken, because selections may create persistent indexes in answer to
    // it, and those must be followed too.
    Q_EMIT layoutAboutToBeChanged();
    m_persistants = persistentIndexList();
    m_sources.clear();
    for (const QModelIndex& index : std::as_const(m_persistants))
        m_sources << QPersistentModelIndex(m_source.index(index.row(), 0));
}

// Rows are the source's: each follows the source's row it showed.
void ColonnesGrille::ApresDisposition()
{
    QModelIndexList nouveaux;
    nouveaux.reserve(m_persistants.size());
    for (qsizetype i = 0; i < m_persistants.size(); ++i) {
        const QPersistentModelIndex& source = m_sources.at(i);
        // If the source's row went from 2 to 5, the index at row 2, column 1 becomes row 5, column
        // 1. A row that is gone gives an invalid index.
        nouveaux << (source.isValid() ? index(source.row(), m_persistants.at(i).column()) : QModelIndex());
    }
    // Has to precede layoutChanged, since views read their persistent indexes again on that
    // signal.
    changePersistentIndexList(m_persistants, nouveaux);
    m_persistants.clear();
    m_sources.clear();
    Q_EMIT layoutChanged();
}

// Searched by name, ignoring case, at each call, so a source whose fields change order still
// matches. A field it does not have gives -1, and data then shows an empty cell.
int ColonnesGrille::ColonneSource(int colonne) const
{
    if (colonne < 0 || colonne >= m_colonnes.size())
        return -1;
    for (int i = 0; i < m_source.columnCount(); ++i)
        if (const ChampDonnees* champ = m_source.Champ(i);
            champ && champ->Name().compare(m_colonnes[colonne].champ, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

ChampDonnees* ColonnesGrille::Champ(int colonne) const
{
    return m_source.Champ(ColonneSource(colonne));
}

int ColonnesGrille::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_source.rowCount();
}

int ColonnesGrille::columnCount(const QModelIndex& parent) const
{
    // No columns while the source has none, so the grid shows no titles over nothing.
    return parent.isValid() || m_source.columnCount() == 0 ? 0 : static_cast<int>(m_colonnes.size());
}

QVariant ColonnesGrille::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= m_colonnes.size())
        return {};
    const Colonne& colonne = m_colonnes[index.column()];
    const int source = ColonneSource(index.column());
    if (source < 0)
        return {};
    if (colonne.caseACocher) {
        // Other roles stay empty, so no text appears beside the box.
        if (role != Qt::CheckStateRole)
            return {};
        bool coche = false;
        ChampDonnees* champ = m_source.Champ(source);
        try {
            // The field gives the value of the dataset's row in use, so it is read inside WithRow;
            // a null counts as unticked.
            m_source.Dataset().WithRow(index.row(), [&] { coche = !champ->IsNull() && champ->AsBoolean(); });
        } catch (const std::exception&) {
            // An exception must not escape into Qt's painting code, so the cell stays blank.
            return {};
        }
        return coche ? Qt::Checked : Qt::Unchecked;
    }
    if (role == Qt::TextAlignmentRole && colonne.centree)
        return QVariant(Qt::AlignCenter);
    return m_source.data(m_source.index(index.row(), source), role);
}

QVariant ColonnesGrille::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_colonnes.size())
        return m_colonnes[section].titre;
    return QAbstractTableModel::headerData(section, orientation, role);
}

void ColonnesGrille::Montrer(QTableView& grille)
{
    // The model goes in first, as the header has no sections to size before that. Widths only
    // grow: 100 with a hint of 140 becomes 140, while 160 stays.
    ChangerModeleGrille(grille, this);
    QHeaderView& entete = *grille.horizontalHeader();
    for (int colonne = 0; colonne < columnCount(); ++colonne)
        entete.resizeSection(colonne, std::max(entete.sectionSize(colonne), entete.sectionSizeHint(colonne)));
}

void ColonnesGrille::AllerALaLigne(QTableView& grille, int ligne)
{
    QAbstractItemModel* modele = grille.model();
    // Also protects the clamp below, whose upper bound would be -1 on an empty model. With 10
    // rows, 12 leads to row 9 and -1 to row 0.
    if (!modele || modele->rowCount() == 0)
        return;
    LigneCourante::Aller(grille, std::clamp(ligne, 0, modele->rowCount() - 1));
}
