#pragma once

#include "recipients/LecturePagesEnFond.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The import wizard's preview: every row a source keeps, read by pages on a thread of its own
// (LecturePagesEnFond over the caller's producer) and added to the grid as each page comes, so
// that the window never waits for the source. Rows are kept as one text per page, made in the
// reading thread; the window takes what came at most every IntervallePrisesMs, so that a fast
// reader does not make it lay out and paint the grid for each page.
class ModeleApercuImport : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int LignesParPage = 2000;
    static constexpr int IntervallePrisesMs = 100;

    // Rows of texts end to end, one per column.
    struct Bloc
    {
        QString texte;
        // End of each cell in `texte`, row after row.
        std::vector<qsizetype> fins;
        int lignes = 0;

        void Ajouter(const QString& cellule)
        {
            texte += cellule;
            fins.push_back(texte.size());
        }
    };
    // Appends up to `lignes` rows to `bloc`, in the reading thread; fewer rows end them. False with
    // `erreur` when they cannot be read; it should give up early once `arret` is set.
    using ProduireBloc =
        std::function<bool(Bloc& bloc, int lignes, QString& erreur, const std::atomic_bool& arret)>;

    ModeleApercuImport(const QStringList& colonnes, ProduireBloc produire, QObject* parent = nullptr);
    // Neither the reading thread nor the freeing of the rows is waited for.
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
    // The pages' rows as blocks, made in the reading thread: the window's thread only takes them.
    // `vivant` falls with the model, under `garde`, so that the reading thread posts to it no more.
    struct Blocs
    {
        std::mutex garde;
        std::deque<Bloc> prets;
        bool vivant = true;
    };

    void PrendrePages();

    QStringList m_colonnes;
    std::shared_ptr<Blocs> m_blocsPrets = std::make_shared<Blocs>();
    std::vector<Bloc> m_blocs;
    int m_lignes = 0;
    bool m_complet = false;
    // The pages that came, taken together after the paints and timers already due.
    QTimer m_tour;
    QElapsedTimer m_depuisPrise;
    std::unique_ptr<LecturePagesEnFond> m_lecture;
};
