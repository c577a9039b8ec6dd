#include "recipients/ui/ModeleApercuImport.h"

#include "core/PassageEntreFils.h"

#include <cstring>
#include <limits>
#include <thread>

namespace {

// Readings of models that went: each is stopped and its rows freed on a thread of its own, so that
// the window never waits for a reader niced below it or for the pages of a million rows to go. The
// program's end waits for those still under way.
class FinsEnFond
{
public:
    ~FinsEnFond()
    {
        for (Fin& fin : m_fins)
            fin.fil.join();
    }
    template <typename F> void Confier(F&& travail)
    {
        const std::lock_guard<std::mutex> verrou(m_garde);
        std::erase_if(m_fins, [](Fin& fin) {
            if (!*fin.finie)
                return false;
            fin.fil.join();
            return true;
        });
        auto finie = std::make_shared<std::atomic_bool>(false);
        m_fins.push_back({std::thread([travail = std::forward<F>(travail), finie]() mutable {
                              travail();
                              *finie = true;
                          }),
                          finie});
    }

private:
    struct Fin
    {
        std::thread fil;
        std::shared_ptr<std::atomic_bool> finie;
    };
    std::mutex m_garde;
    std::vector<Fin> m_fins;
};

FinsEnFond& Fins()
{
    static FinsEnFond fins;
    return fins;
}

} // namespace

QString ModeleApercuImport::Valeur(QByteArrayView octets)
{
    // Copied: a cell's bytes need not be aligned for QChar.
    QString valeur(octets.size() / 2, Qt::Uninitialized);
    std::memcpy(valeur.data(), octets.data(), static_cast<size_t>(valeur.size()) * 2);
    return valeur;
}

ModeleApercuImport::ModeleApercuImport(const QStringList& colonnes, ProduireBloc produire,
                                       Presenter presenter, QObject* parent)
    : QAbstractTableModel(parent), m_colonnes(colonnes), m_presenter(std::move(presenter))
{
    m_tour.setSingleShot(true);
    connect(&m_tour, &QTimer::timeout, this, &ModeleApercuImport::PrendrePages);
    // Each page's rows become one block in the reading thread; the page itself then only tells how
    // many rows came. The block takes the size of the one before at once, instead of growing to it.
    LecturePagesEnFond::ProduirePage enBlocs =
        [produire = std::move(produire), blocs = m_blocsPrets, octets = qsizetype(0),
         fins = size_t(0)](std::vector<LecturePagesEnFond::Ligne>& page, int lignes, QString& erreur,
                           const std::atomic_bool& arret) mutable {
            Bloc bloc;
            bloc.octets.reserve(octets + octets / 8);
            bloc.fins.reserve(fins);
            if (!produire(bloc, lignes, erreur, arret))
                return false;
            if (bloc.octets.size() > std::numeric_limits<quint32>::max()) {
                erreur = QStringLiteral("The rows are too long to be shown.");
                return false;
            }
            if (bloc.lignes > 0) {
                octets = bloc.octets.size();
                fins = bloc.fins.size();
                bloc.octets.squeeze();
                const std::lock_guard<std::mutex> verrou(blocs->garde);
                blocs->prets.push_back(std::move(bloc));
            }
            page.resize(static_cast<size_t>(bloc.lignes));
            return true;
        };
    // Told from the reading thread: the pages are taken on this model's own, while it lives.
    m_lecture = std::make_unique<LecturePagesEnFond>(
        std::move(enBlocs), LignesParPage, [blocs = m_blocsPrets, moi = this] {
            const std::lock_guard<std::mutex> verrou(blocs->garde);
            if (blocs->vivant)
                PassageEntreFils::Appeler(
                    moi,
                    [moi] {
                        if (!moi->m_tour.isActive())
                            moi->m_tour.start(
                                moi->m_depuisPrise.isValid()
                                    ? qMax<qint64>(0, IntervallePrisesMs - moi->m_depuisPrise.elapsed())
                                    : 0);
                    },
                    Qt::QueuedConnection);
        });
}

ModeleApercuImport::~ModeleApercuImport()
{
    {
        const std::lock_guard<std::mutex> verrou(m_blocsPrets->garde);
        m_blocsPrets->vivant = false;
    }
    m_lecture->Arreter();
    Fins().Confier([lecture = std::move(m_lecture), blocs = std::move(m_blocs),
                    prets = std::move(m_blocsPrets)]() mutable {
        lecture.reset();
        blocs.clear();
        prets.reset();
    });
}

int ModeleApercuImport::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_lignes;
}

int ModeleApercuImport::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_colonnes.size());
}

QVariant ModeleApercuImport::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_lignes)
        return {};
    const Bloc& bloc = m_blocs[static_cast<size_t>(index.row() / LignesParPage)];
    const size_t cellule = static_cast<size_t>(index.row() % LignesParPage) * m_colonnes.size() +
                           static_cast<size_t>(index.column());
    const qsizetype debut = cellule > 0 ? bloc.fins[cellule - 1] : 0;
    return m_presenter(QByteArrayView(bloc.octets).sliced(debut, bloc.fins[cellule] - debut), bloc.codage,
                       index.column());
}

QVariant ModeleApercuImport::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 &&
        section < m_colonnes.size())
        return m_colonnes.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Every page that came, in one insertion: its cost (the grid laid out and painted again) is that of
// one page.
void ModeleApercuImport::PrendrePages()
{
    if (!m_lecture || m_complet)
        return;
    std::vector<LecturePagesEnFond::Ligne> page;
    bool fin = false;
    size_t pages = 0;
    int nouvelles = 0;
    while (m_lecture->PrendrePage(page, fin)) {
        ++pages;
        nouvelles += static_cast<int>(page.size());
    }
    if (pages == 0 && !fin)
        return;
    m_depuisPrise.start();
    if (nouvelles > 0) {
        std::vector<Bloc> blocs;
        {
            // Made before their pages were handed over.
            const std::lock_guard<std::mutex> verrou(m_blocsPrets->garde);
            for (size_t i = 0; i < pages; ++i) {
                blocs.push_back(std::move(m_blocsPrets->prets.front()));
                m_blocsPrets->prets.pop_front();
            }
        }
        beginInsertRows({}, m_lignes, m_lignes + nouvelles - 1);
        std::move(blocs.begin(), blocs.end(), std::back_inserter(m_blocs));
        m_lignes += nouvelles;
        endInsertRows();
    }
    if (fin) {
        m_complet = true;
        Q_EMIT lignesLues(true, m_lecture->Erreur());
        return;
    }
    Q_EMIT lignesLues(false, {});
}
