#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QString>

class ChampDonnees;
class DataSet;

// A grid's view of a DataSet: one column per visible field (title: its label), one row per row
// of the dataset (the row being inserted included). Cells show the fields' display texts; an
// editor gets the entry text. Rows are read as the view asks for them, so a paged dataset of
// 10^6 rows costs only the pages on screen. An edit goes through the dataset (Edit, the field's
// SetText, Post) so that its events and rules run; a refusal or an error leaves the row as it was.
// The model outlives its dataset harmlessly (it is then empty).
class ModeleTableDonnees : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ModeleTableDonnees(DataSet& dataset, QObject* parent = nullptr);

    DataSet& Dataset() const { return m_dataset; }
    ChampDonnees* Champ(int colonne) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Moves the dataset to the row, edits, sets the text and posts. False when a handler aborted
    // or the change failed; a failure's text goes to erreurEdition, or to the error box when
    // nothing listens.
    bool setData(const QModelIndex& index, const QVariant& valeur, int role = Qt::EditRole) override;

    // Posting after each cell (default) or leaving the row in edit for the caller to post.
    void DefinirValidationImmediate(bool immediate) { m_validationImmediate = immediate; }

Q_SIGNALS:
    // A refused edit, or a row that could not be read (once until the rows are reset).
    void erreurEdition(const QString& message);

private:
    void Reinitialiser();
    void ReconstruireColonnes();
    void SignalerErreur(const QString& message);

    DataSet& m_dataset;
    QPointer<DataSet> m_vivant; // null once the dataset is gone: the model is then empty
    QList<ChampDonnees*> m_colonnes;
    bool m_validationImmediate = true;
    mutable bool m_erreurSignalee = false;
};
