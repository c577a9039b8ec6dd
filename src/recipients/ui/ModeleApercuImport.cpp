#include "recipients/ui/ModeleApercuImport.h"

#include <QPointer>

ModeleApercuImport::ModeleApercuImport(const QStringList& colonnes, LecturePagesEnFond::ProduirePage produire,
                                       QObject* parent)
    : QAbstractTableModel(parent), m_colonnes(colonnes)
{
    m_tour.setSingleShot(true);
    m_tour.setInterval(0);
    connect(&m_tour, &QTimer::timeout, this, &ModeleApercuImport::PrendrePage);
    // Each page's rows become one block in the reading thread, where their values are freed too; the
    // page itself then only tells how many rows came.
    LecturePagesEnFond::ProduirePage enBlocs =
        [produire = std::move(produire), blocs = m_blocsPrets,
         colonnes = m_colonnes.size()](std::vector<LecturePagesEnFond::Ligne>& page, int lignes,
                                       QString& erreur, const std::atomic_bool& arret) {
            std::vector<LecturePagesEnFond::Ligne> lues;
            lues.reserve(static_cast<size_t>(lignes));
            if (!produire(lues, lignes, erreur, arret))
                return false;
            if (!lues.empty()) {
                Bloc bloc = EnBloc(lues, colonnes);
                const std::lock_guard<std::mutex> verrou(blocs->garde);
                blocs->prets.push_back(std::move(bloc));
            }
            page.resize(lues.size());
            return true;
        };
    // Told from the reading thread: the pages are taken on this model's own.
    QPointer<ModeleApercuImport> moi(this);
    m_lecture = std::make_unique<LecturePagesEnFond>(std::move(enBlocs), LignesParPage, [moi] {
        QMetaObject::invokeMethod(
            moi.data(),
            [moi] {
                if (moi)
                    moi->m_tour.start();
            },
            Qt::QueuedConnection);
    });
}

// The reading stops before the rows go.
ModeleApercuImport::~ModeleApercuImport()
{
    m_lecture.reset();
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
    return bloc.texte.mid(debut, bloc.fins[cellule] - debut);
}

QVariant ModeleApercuImport::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 &&
        section < m_colonnes.size())
        return m_colonnes.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

ModeleApercuImport::Bloc ModeleApercuImport::EnBloc(const std::vector<LecturePagesEnFond::Ligne>& lignes,
                                                    qsizetype colonnes)
{
    Bloc bloc;
    bloc.fins.reserve(lignes.size() * static_cast<size_t>(colonnes));
    for (const LecturePagesEnFond::Ligne& ligne : lignes)
        for (qsizetype c = 0; c < colonnes; ++c) {
            bloc.texte += ligne.value(c).toString();
            bloc.fins.push_back(bloc.texte.size());
        }
    bloc.texte.squeeze();
    return bloc;
}

// One page a turn of the window's loop, so that a reader ahead of the window never holds it for
// all the pages it has made meanwhile.
// A reader ahead of the window has made several pages meanwhile: taken all at once, they would
// hold the window for as long.
void ModeleApercuImport::PrendrePage()
{
    if (!m_lecture || m_complet)
        return;
    std::vector<LecturePagesEnFond::Ligne> page;
    bool fin = false;
    const bool prise = m_lecture->PrendrePage(page, fin);
    if (!prise && !fin)
        return;
    const int nouvelles = static_cast<int>(page.size());
    if (nouvelles > 0) {
        Bloc bloc;
        {
            // Made before its page was handed over.
            const std::lock_guard<std::mutex> verrou(m_blocsPrets->garde);
            bloc = std::move(m_blocsPrets->prets.front());
            m_blocsPrets->prets.pop_front();
        }
        beginInsertRows({}, m_lignes, m_lignes + nouvelles - 1);
        m_blocs.push_back(std::move(bloc));
        m_lignes += nouvelles;
        endInsertRows();
    }
    if (fin) {
        m_complet = true;
        Q_EMIT lignesLues(true, m_lecture->Erreur());
        return;
    }
    Q_EMIT lignesLues(false, {});
    m_tour.start();
}
