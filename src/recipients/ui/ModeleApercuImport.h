#pragma once

#include "recipients/LecturePagesEnFond.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

// The import wizard's preview: every row a source keeps, read by pages on a thread of its own
// (LecturePagesEnFond over the caller's producer) and added to the grid as each page comes, so
// that the window never waits for the source. Rows are kept as one text per page, made in the
// reading thread.
class ModeleApercuImport : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int LignesParPage = 2000;

    // `produire` gives rows of texts, one per column, in the reading thread.
    ModeleApercuImport(const QStringList& colonnes, LecturePagesEnFond::ProduirePage produire,
                       QObject* parent = nullptr);
    ~ModeleApercuImport() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Whether every row has come (or the reading failed).
    bool Complet() const { return m_complet; }

Q_SIGNALS:
    // Rows came; `complet` once they all have. `erreur` says why the reading stopped early.
    void lignesLues(bool complet, const QString& erreur);

private:
    struct Bloc
    {
        QString texte;
        // End of each cell in `texte`, row after row.
        std::vector<qsizetype> fins;
    };

    // The pages' rows as blocks, made in the reading thread: the window's thread only takes them.
    struct Blocs
    {
        std::mutex garde;
        std::deque<Bloc> prets;
    };

    static Bloc EnBloc(const std::vector<LecturePagesEnFond::Ligne>& lignes, qsizetype colonnes);
    void PrendrePage();

    QStringList m_colonnes;
    std::shared_ptr<Blocs> m_blocsPrets = std::make_shared<Blocs>();
    std::vector<Bloc> m_blocs;
    int m_lignes = 0;
    bool m_complet = false;
    // One page a turn of the window's loop, after the paints and timers already due.
    QTimer m_tour;
    std::unique_ptr<LecturePagesEnFond> m_lecture;
};
