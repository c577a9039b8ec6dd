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
// that the window never waits for the source. Rows are kept as one block of bytes per page, made in
// the reading thread as the source gives them (a file's own bytes): only the cells shown are
// decoded. The window takes what came at most every IntervallePrisesMs, so that a fast reader does
// not make it lay out and paint the grid for each page.
class ModeleApercuImport : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int LignesParPage = 2000;
    static constexpr int IntervallePrisesMs = 100;
    // The charset of cells kept as values (QString's UTF-16), not as a source's bytes.
    static constexpr int CodageValeurs = -1;

    // Rows of cells end to end, one per column.
    struct Bloc
    {
        QByteArray octets;
        // End of each cell in `octets`, row after row: a page over 4 GB is refused.
        std::vector<quint32> fins;
        int lignes = 0;
        // The cells' charset: a page code the caller's presentation knows, or CodageValeurs.
        int codage = CodageValeurs;

        void Ajouter(QByteArrayView cellule)
        {
            octets.append(cellule);
            fins.push_back(static_cast<quint32>(octets.size()));
        }
        void AjouterValeur(QStringView valeur)
        {
            Ajouter(QByteArrayView(reinterpret_cast<const char*>(valeur.utf16()), valeur.size() * 2));
        }
    };
    // Appends up to `lignes` rows to `bloc`, in the reading thread; fewer rows end them. False with
    // `erreur` when they cannot be read; it should give up early once `arret` is set.
    using ProduireBloc =
        std::function<bool(Bloc& bloc, int lignes, QString& erreur, const std::atomic_bool& arret)>;
    // The text a cell shows, from its bytes in a block's charset; run for the cells shown only.
    using Presenter = std::function<QString(QByteArrayView octets, int codage, int colonne)>;

    // A cell kept as a value (CodageValeurs): that value.
    static QString Valeur(QByteArrayView octets);

    ModeleApercuImport(const QStringList& colonnes, ProduireBloc produire, Presenter presenter,
                       QObject* parent = nullptr);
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
    Presenter m_presenter;
    std::shared_ptr<Blocs> m_blocsPrets = std::make_shared<Blocs>();
    std::vector<Bloc> m_blocs;
    int m_lignes = 0;
    bool m_complet = false;
    // The pages that came, taken together after the paints and timers already due.
    QTimer m_tour;
    QElapsedTimer m_depuisPrise;
    std::unique_ptr<LecturePagesEnFond> m_lecture;
};
