#include "database/dataset/ModeleTableDonnees.h"

#include "database/dataset/Abandon.h"
#include "database/dataset/ChargeurLignes.h"
#include "database/dataset/DataSet.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(journalModele, "email.grille")

} // namespace

ModeleTableDonnees::ModeleTableDonnees(DataSet& dataset, QObject* parent)
    : QAbstractTableModel(parent), m_dataset(dataset), m_vivant(&dataset)
{
    connect(&m_dataset, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_colonnes.clear();
        m_modeFond = false;
        m_nombre = 0;
        endResetModel();
    });
    ReconstruireColonnes();
    m_minuterieTranche.setSingleShot(true);
    m_minuterieTranche.setInterval(0);
    connect(&m_minuterieTranche, &QTimer::timeout, this, &ModeleTableDonnees::AjusterNombre);
    connect(&m_dataset, &DataSet::rowsAboutToBeRefreshed, this, &ModeleTableDonnees::AvantRelecture);
    connect(&m_dataset, &DataSet::rowsReset, this, &ModeleTableDonnees::Reinitialiser);
    connect(&m_dataset, &DataSet::rowChanged, this, [this](int ligne) {
        if (ligne >= 0 && ligne < rowCount() && !m_colonnes.isEmpty())
            Q_EMIT dataChanged(index(ligne, 0), index(ligne, columnCount() - 1));
    });
    // A locate or a count made for the cursor can tell more rows than the view has.
    connect(&m_dataset, &DataSet::scrolled, this, &ModeleTableDonnees::AjusterNombre);
}

ModeleTableDonnees::~ModeleTableDonnees()
{
    if (m_vivant)
        m_dataset.RemoveDeferredRelocation(this);
}

void ModeleTableDonnees::DefinirChargementEnFond(bool enFond)
{
    m_enFond = enFond;
    Reinitialiser();
}

ChargeurLignes& ModeleTableDonnees::Chargeur(std::unique_ptr<ChargeurLignes>& chargeur) const
{
    const QString source = m_dataset.Connection().connectionName();
    if (!chargeur || chargeur->NomSource() != source) {
        chargeur = std::make_unique<ChargeurLignes>(m_dataset.Connection());
        auto* modele = const_cast<ModeleTableDonnees*>(this);
        connect(chargeur.get(), &ChargeurLignes::pageLue, modele,
                [modele](quint64 generation, int numeroPage, const LecteurPages::Lignes& lignes) {
                    if (!modele->m_modeFond || generation != modele->m_dataset.PagesGeneration())
                        return;
                    modele->m_dataset.StorePage(generation, numeroPage, lignes);
                    modele->RecevoirPage(numeroPage, static_cast<int>(lignes.size()));
                });
        connect(chargeur.get(), &ChargeurLignes::debutPageLu, modele,
                [modele](quint64 generation, int numeroPage, const LecteurPages::Lignes& lignes) {
                    if (!modele->m_modeFond || generation != modele->m_dataset.PagesGeneration())
                        return;
                    modele->m_dataset.StorePageStart(generation, numeroPage, lignes);
                    modele->RecevoirPage(numeroPage, static_cast<int>(lignes.size()), true);
                });
        connect(chargeur.get(), &ChargeurLignes::compteLu, modele,
                [modele](quint64 generation, qint64 nombre, bool exact) {
                    if (!modele->m_modeFond)
                        return;
                    const std::pair<int, int> avant = modele->m_dataset.ProvisionalRows();
                    modele->m_dataset.StoreRowCount(generation, nombre, exact);
                    modele->AjusterNombre();
                    // Rows shown provisionally that the count moved show at their new place.
                    if (modele->m_dataset.ProvisionalRows() != avant)
                        modele->SignalerLignes(0, modele->m_nombre);
                });
        connect(chargeur.get(), &ChargeurLignes::erreur, modele,
                [modele](quint64 generation, const QString& message) {
                    if (!modele->m_modeFond || generation != modele->m_dataset.PagesGeneration())
                        return;
                    modele->m_erreurChargement = true;
                    modele->SignalerErreurUneFois(message);
                });
    }
    return *chargeur;
}

void ModeleTableDonnees::Localiser(const QStringList& champs, const QVariantList& valeurs,
                                   OptionsLocate options)
{
    ++m_recherche;
    m_finDemandee = false;
    m_placement = false;
    m_localiseTenu = false;
    if (!m_modeFond) {
        Q_EMIT localise(m_dataset.Locate(champs, valeurs, options));
        return;
    }
    m_dataset.CheckBrowseMode();
    const LecteurPages::Terme condition = m_dataset.LocateCondition(champs, valeurs, options);
    DemanderPosition(condition, m_dataset.LocateAnchor(), -1);
}

// Its requests are numbered by search: a newer one drops those still queued. The row found shows
// with its neighbours as soon as it is read, before the rows before it are counted.
void ModeleTableDonnees::DemanderPosition(const LecteurPages::Terme& condition,
                                          const LecteurPages::Repere& repere, qint64 position, bool montrer)
{
    m_generationRecherche = m_dataset.PagesGeneration();
    const bool complet = m_dataset.RowCountState() == DataSet::CountState::Complete;
    ChargeurLignes::Estimation estimation;
    estimation.nombre = montrer ? m_dataset.KnownRowCount() : -1;
    estimation.position = position;
    estimation.compterAilleurs = true;
    m_repereRecherche = repere;
    m_totalRecherche = complet ? m_dataset.RowCount() : -1;
    Chercheur().DemanderPosition(m_recherche, m_dataset.PageReader(), condition, repere, m_totalRecherche,
                                 estimation);
}

void ModeleTableDonnees::Relocaliser(const LecteurPages::Terme& condition, const LecteurPages::Repere& repere,
                                     qint64 position)
{
    ++m_recherche;
    m_finDemandee = false;
    // Rows shown before their place (a post) are placed; none (a refresh): the cursor moves to the
    // row found, as a search's does, and no search's outcome is told.
    m_placement = m_dataset.PlaceIsProvisional();
    m_localiseTenu = !m_placement;
    DemanderPosition(condition, repere, position);
}

ChargeurLignes& ModeleTableDonnees::Chercheur()
{
    if (m_chercheur && m_chercheur->NomSource() == m_dataset.Connection().connectionName())
        return *m_chercheur;
    m_chercheur = std::make_unique<ChargeurLignes>(m_dataset.Connection());
    connect(m_chercheur.get(), &ChargeurLignes::positionLue, this, &ModeleTableDonnees::RecevoirPosition);
    connect(m_chercheur.get(), &ChargeurLignes::blocLu, this, &ModeleTableDonnees::RecevoirBloc);
    connect(m_chercheur.get(), &ChargeurLignes::finLue, this, &ModeleTableDonnees::RecevoirFin);
    connect(m_chercheur.get(), &ChargeurLignes::erreur, this, &ModeleTableDonnees::RecevoirErreurRecherche);
    // Its place's loader connects with it: a count then never waits for a connection to open.
    Placeur().Connecter(m_recherche, m_dataset.PageReader());
    connect(m_chercheur.get(), &ChargeurLignes::placeACompter, this,
            [this](quint64 recherche, const LecteurPages::Rang& rang) {
                if (recherche != m_recherche || !m_vivant || !m_dataset.Active())
                    return;
                Placeur().DemanderPosition(recherche, m_dataset.PageReader(),
                                           m_dataset.PageReader().ConditionEgale(rang), m_repereRecherche,
                                           m_totalRecherche, {});
            });
    return *m_chercheur;
}

ChargeurLignes& ModeleTableDonnees::Placeur()
{
    if (m_placeur && m_placeur->NomSource() == m_dataset.Connection().connectionName())
        return *m_placeur;
    m_placeur = std::make_unique<ChargeurLignes>(m_dataset.Connection());
    connect(m_placeur.get(), &ChargeurLignes::positionLue, this, &ModeleTableDonnees::RecevoirPosition);
    connect(m_placeur.get(), &ChargeurLignes::erreur, this, &ModeleTableDonnees::RecevoirErreurRecherche);
    return *m_placeur;
}

void ModeleTableDonnees::RecevoirErreurRecherche(quint64 recherche, const QString& message)
{
    if (recherche != m_recherche)
        return;
    SignalerErreur(message);
    if (m_finDemandee)
        m_finDemandee = false;
    else if (!m_placement && !m_localiseTenu)
        Q_EMIT localise(false);
}

void ModeleTableDonnees::AllerALaFin()
{
    ++m_recherche; // a search still under way no longer moves the cursor
    m_placement = false;
    if (!m_modeFond) {
        m_dataset.Last();
        return;
    }
    m_dataset.CheckBrowseMode();
    const qint64 total =
        m_dataset.RowCountState() == DataSet::CountState::Complete ? m_dataset.RowCount() : -1;
    // The last row in memory already: no statement.
    if (total == 0 || (total > 0 && m_dataset.RowLoaded(static_cast<int>(total - 1)))) {
        m_dataset.Last();
        return;
    }
    m_generationRecherche = m_dataset.PagesGeneration();
    m_finDemandee = true;
    Chercheur().DemanderFin(m_recherche, m_dataset.PageReader(), total);
}

void ModeleTableDonnees::RecevoirFin(quint64 recherche, qint64 total, int numeroPage,
                                     const LecteurPages::Lignes& page)
{
    if (recherche != m_recherche || !m_vivant || !m_dataset.Active())
        return;
    m_finDemandee = false;
    // An edit begun meanwhile keeps the cursor; rows read again since are asked again.
    if (m_dataset.CurrentState() != DataSet::State::Browse)
        return;
    const quint64 generation = m_generationRecherche;
    if (generation != m_dataset.PagesGeneration()) {
        AllerALaFin();
        return;
    }
    m_dataset.StoreRowCount(generation, total, true);
    if (numeroPage >= 0)
        m_dataset.StorePage(generation, numeroPage, page);
    try {
        m_dataset.Last();
    } catch (const std::exception& erreur) {
        SignalerErreur(QString::fromStdString(erreur.what()));
    }
    AjusterNombre();
    if (numeroPage >= 0)
        RecevoirPage(numeroPage, static_cast<int>(page.size()));
}

void ModeleTableDonnees::RecevoirPosition(quint64 recherche, const LecteurPages::Position& trouvee,
                                          int numeroPage, const LecteurPages::Lignes& page)
{
    if (recherche != m_recherche || !m_vivant)
        return;
    const std::pair<int, int> avant = m_dataset.ProvisionalRows();
    const bool placement = m_placement;
    bool trouve = false;
    try {
        trouve = m_dataset.MoveToLocated(m_generationRecherche, trouvee, numeroPage, page, placement);
        // A row still shown before its place (a search's that a later one did not find, a relocated
        // row another station removed): its place is asked, or counted here when it went.
        if (!trouve && m_dataset.PlaceIsProvisional() && m_dataset.Active()) {
            if (placement) {
                m_dataset.FixPlace();
            } else {
                ++m_recherche;
                m_placement = true;
                DemanderPosition(m_dataset.PageReader().ConditionEgale(m_dataset.ProvisionalRank()), {}, -1,
                                 false);
            }
        }
    } catch (const std::exception& erreur) {
        SignalerErreur(QString::fromStdString(erreur.what()));
    }
    AjusterNombre();
    SignalerProvisoires(avant);
    if (trouve && numeroPage >= 0)
        RecevoirPage(numeroPage, static_cast<int>(page.size()));
    if (!placement && !m_localiseTenu)
        Q_EMIT localise(trouve);
}

void ModeleTableDonnees::RecevoirBloc(quint64 recherche, qint64 position, int indice,
                                      const LecteurPages::Lignes& bloc, const LecteurPages::Rang& rang)
{
    if (recherche != m_recherche || !m_vivant)
        return;
    const std::pair<int, int> avant = m_dataset.ProvisionalRows();
    bool montre = false;
    try {
        montre =
            m_dataset.MoveToProvisional(m_generationRecherche, position, indice, bloc, rang, m_placement);
    } catch (const std::exception& erreur) {
        SignalerErreur(QString::fromStdString(erreur.what()));
    }
    AjusterNombre();
    SignalerProvisoires(avant);
    if (montre && !m_placement && !m_localiseTenu) {
        m_localiseTenu = true;
        Q_EMIT localise(true);
    }
}

// Rows out of those shown provisionally waited for their place unasked: they are all repainted.
void ModeleTableDonnees::SignalerProvisoires(std::pair<int, int> avant)
{
    if (m_dataset.ProvisionalRows() != avant || avant.second > 0)
        SignalerLignes(0, m_nombre);
}

void ModeleTableDonnees::SignalerLignes(int premiere, int nombre)
{
    const int derniere = qMin(premiere + nombre, m_nombre) - 1;
    if (premiere >= 0 && premiere <= derniere && !m_colonnes.isEmpty())
        Q_EMIT dataChanged(index(premiere, 0), index(derniere, columnCount() - 1));
}

void ModeleTableDonnees::DemanderPage(int ligne) const
{
    // A painting that reaches the last row known before the rows are counted was cut short by
    // them, not by the view, which shows more once they are: a start of a few rows then grows
    // (LecteurPages::LirePage) until the view is full, whatever its height.
    constexpr int pas = 16;
    const int taille = m_dataset.PageReader().TaillePage();
    const int numeroPage = ligne / taille;
    Debut debut{ligne % taille + 1, false};
    if (ligne + 1 >= m_nombre && m_dataset.RowCountState() != DataSet::CountState::Complete)
        debut = {qMax(debut.premieres, pas), true};
    if (const auto attente = m_premieresDemandees.find(numeroPage); attente != m_premieresDemandees.end()) {
        attente->premieres = qMax(attente->premieres, debut.premieres);
        attente->croissant = attente->croissant || debut.croissant;
        return;
    }
    if (m_erreurChargement || m_pagesDemandees.contains(numeroPage))
        return;
    m_pagesDemandees.insert(numeroPage);
    m_premieresDemandees.insert(numeroPage, debut);
    auto* modele = const_cast<ModeleTableDonnees*>(this);
    Differer([modele, numeroPage] { modele->EnvoyerPage(numeroPage); });
}

// A reread of the rows drops what was not sent (Reinitialiser).
void ModeleTableDonnees::EnvoyerPage(int numeroPage) const
{
    const auto attente = m_premieresDemandees.find(numeroPage);
    if (attente == m_premieresDemandees.end())
        return;
    const Debut debut = *attente;
    m_premieresDemandees.erase(attente);
    if (!m_modeFond || !m_vivant || !m_dataset.Active())
        return;
    Chargeur(m_chargeur)
        .DemanderPage(m_dataset.PagesGeneration(), numeroPage, m_dataset.PageReader(),
                      m_dataset.PageNeighbourhood(numeroPage), debut.premieres, debut.croissant);
}

void ModeleTableDonnees::DemanderCompte()
{
    if (m_dataset.RowCountState() != DataSet::CountState::Complete)
        Chargeur(m_compteur).DemanderCompte(m_dataset.PagesGeneration(), m_dataset.PageReader());
}

void ModeleTableDonnees::RecevoirPage(int numeroPage, int lignes, bool entame)
{
    if (!entame)
        m_pagesDemandees.remove(numeroPage);
    AjusterNombre();
    const int premiere = numeroPage * m_dataset.PageReader().TaillePage();
    // Only the rows that came (one more: a row being inserted above shifts them by one), so that
    // rows past the end, shown before the count ended, are not asked again at once.
    const int derniere = qMin(premiere + lignes, m_nombre - 1);
    if (premiere <= derniere && !m_colonnes.isEmpty())
        Q_EMIT dataChanged(index(premiere, 0), index(derniere, columnCount() - 1));
}

// Views learn of rows added or removed at the end, not of a reset: they keep their place. A grid's
// header keeps an item per row, and telling it of 10^6 rows at once holds the window for about
// 100 ms: a large change comes in slices, one per turn of the event loop, except the rows up to the
// cursor, which the grid needs at once to follow it. A slice's cost per row varies with the machine
// and with the memory the header takes anew, so its size follows the time the last one took; the
// grid repaints between two.
void ModeleTableDonnees::AjusterNombre()
{
    if (!m_modeFond || !m_vivant || !m_dataset.Active())
        return;
    const int nombre = m_dataset.KnownRowCount();
    const int cible = nombre > m_nombre ? qMin(nombre, qMax(m_nombre + m_tranche, m_dataset.CurrentRow() + 1))
                                        : qMax(nombre, m_nombre - m_tranche);
    if (cible != m_nombre) {
        QElapsedTimer duree;
        duree.start();
        const int lignes = qAbs(cible - m_nombre);
        if (cible > m_nombre) {
            beginInsertRows({}, m_nombre, cible - 1);
            m_nombre = cible;
            endInsertRows();
        } else {
            beginRemoveRows({}, cible, m_nombre - 1);
            m_nombre = cible;
            endRemoveRows();
        }
        AjusterTranche(lignes, duree.nsecsElapsed());
    }
    // A timer, not a queued call (which a zero single shot is): the window paints and serves its
    // other timers between two slices.
    if (m_nombre != nombre && !m_minuterieTranche.isActive())
        m_minuterieTranche.start();
}

void ModeleTableDonnees::AjusterTranche(int lignes, qint64 nanosecondes)
{
    constexpr qint64 budget = 3'000'000;
    constexpr int minimum = 4096;
    constexpr int maximum = 65536;
    // Only a full slice tells the pace; the rows up to the cursor or the last few say little.
    if (lignes < m_tranche)
        return;
    if (nanosecondes > 2 * budget)
        m_tranche = qMax(minimum, m_tranche / 2);
    else if (nanosecondes < budget / 2)
        m_tranche = qMin(maximum, m_tranche * 2);
}

void ModeleTableDonnees::ReconstruireColonnes()
{
    m_colonnes.clear();
    if (!m_vivant)
        return;
    for (int i = 0; i < m_dataset.FieldCount(); ++i)
        if (m_dataset.Field(i).Visible)
            m_colonnes << &m_dataset.Field(i);
    const auto rang = [this](const ChampDonnees* champ) {
        qsizetype i = 0;
        while (i < m_ordre.size() && m_ordre.at(i).compare(champ->Name(), Qt::CaseInsensitive) != 0)
            ++i;
        return i;
    };
    std::stable_sort(m_colonnes.begin(), m_colonnes.end(),
                     [&rang](const ChampDonnees* a, const ChampDonnees* b) { return rang(a) < rang(b); });
}

void ModeleTableDonnees::DefinirOrdreColonnes(const QStringList& champs)
{
    if (champs == m_ordre)
        return;
    beginResetModel();
    m_ordre = champs;
    ReconstruireColonnes();
    endResetModel();
}

void ModeleTableDonnees::RelireColonnes()
{
    beginResetModel();
    ReconstruireColonnes();
    endResetModel();
}

void ModeleTableDonnees::AvantRelecture()
{
    if (m_relecture || m_modeFond || !m_vivant || !m_dataset.Active() || m_colonnes.isEmpty())
        return;
    // Views turn their selections into persistent rows here, before those rows are read.
    Q_EMIT layoutAboutToBeChanged();
    m_relecture = true;
    m_persistantsAvant = persistentIndexList();
    m_clesAvant.clear();
    for (const QModelIndex& index : std::as_const(m_persistantsAvant)) {
        if (m_clesAvant.contains(index.row()))
            continue;
        QVariantList cles;
        try {
            cles = m_dataset.RowKeyValues(index.row());
        } catch (const std::exception&) {
            // Unreadable: kept by its place.
        }
        m_clesAvant.insert(index.row(), cles);
    }
}

int ModeleTableDonnees::LigneApresRelecture(int ancienne, int nombre, bool* trouvee) const
{
    *trouvee = false;
    if (nombre <= 0)
        return -1;
    int ligne = -1;
    try {
        ligne = m_dataset.RowOfKey(m_clesAvant.value(ancienne));
    } catch (const std::exception&) {
        ligne = -1;
    }
    *trouvee = ligne >= 0 && ligne < nombre;
    return *trouvee ? ligne : std::clamp(ancienne, 0, nombre - 1);
}

// `gardee`: the same columns over rows in memory; otherwise views lose their rows, as a reset
// that follows would make them.
void ModeleTableDonnees::TerminerRelecture(bool gardee)
{
    m_relecture = false;
    const int nombre = gardee ? rowCount() : 0;
    const int colonnes = columnCount();
    QHash<int, int> lignes;
    QSet<int> trouvees;
    QModelIndexList nouveaux;
    nouveaux.reserve(m_persistantsAvant.size());
    for (const QModelIndex& ancien : std::as_const(m_persistantsAvant)) {
        auto ligne = lignes.find(ancien.row());
        if (ligne == lignes.end()) {
            bool trouvee = false;
            ligne = lignes.insert(ancien.row(), LigneApresRelecture(ancien.row(), nombre, &trouvee));
            if (trouvee)
                trouvees.insert(ancien.row());
        }
        nouveaux << (*ligne < 0 || colonnes == 0 ? QModelIndex()
                                                 : index(*ligne, qMin(ancien.column(), colonnes - 1)));
    }
    changePersistentIndexList(m_persistantsAvant, SansDoublons(nouveaux, trouvees));
    m_persistantsAvant.clear();
    m_clesAvant.clear();
    Q_EMIT layoutChanged();
}

// A row deleted and the row after it both come to the same place. Two persistent indexes on one
// cell would share one entry of the model's register, which the first to go takes away with it:
// the other would then outlive the model and reach it once gone. So a cell keeps one: one made
// since the refresh began, else a deleted row's (the user's current and selected rows go to the
// row now at their place), the nearest first, else the nearest row's; the others become invalid,
// as those of removed rows do. The views' current rows, if lost so, are set again from the
// dataset's.
QModelIndexList ModeleTableDonnees::SansDoublons(const QModelIndexList& nouveaux,
                                                 const QSet<int>& trouvees) const
{
    const QSet<QModelIndex> avant(m_persistantsAvant.cbegin(), m_persistantsAvant.cend());
    QSet<QModelIndex> prises;
    for (const QModelIndex& index : persistentIndexList())
        if (!avant.contains(index))
            prises.insert(index);
    QList<qsizetype> ordre(nouveaux.size());
    std::iota(ordre.begin(), ordre.end(), 0);
    const auto rang = [&](qsizetype i) {
        const int ancienne = m_persistantsAvant.at(i).row();
        return std::pair(trouvees.contains(ancienne), std::abs(nouveaux.at(i).row() - ancienne));
    };
    std::stable_sort(ordre.begin(), ordre.end(),
                     [&rang](qsizetype a, qsizetype b) { return rang(a) < rang(b); });
    QModelIndexList resultat = nouveaux;
    for (const qsizetype i : std::as_const(ordre)) {
        QModelIndex& nouveau = resultat[i];
        if (!nouveau.isValid())
            continue;
        if (prises.contains(nouveau))
            nouveau = QModelIndex();
        else
            prises.insert(nouveau);
    }
    return resultat;
}

void ModeleTableDonnees::Reinitialiser()
{
    m_erreurSignalee = false;
    m_erreurChargement = false;
    m_pagesDemandees.clear();
    m_premieresDemandees.clear();
    const QList<ChampDonnees*> colonnes = m_colonnes;
    const bool fond = m_enFond && m_vivant && m_dataset.Active() && m_dataset.IsPaged() &&
                      ChargeurLignes::PeutCharger(m_dataset.Connection());
    ReconstruireColonnes();
    if (m_relecture) {
        const bool gardee = !fond && !m_modeFond && m_vivant && m_dataset.Active() && colonnes == m_colonnes;
        TerminerRelecture(gardee);
        if (gardee)
            return;
    }
    if (fond && m_modeFond && colonnes == m_colonnes) {
        // The same columns read again (refresh, post, delete): views repaint and keep their rows,
        // which change in slices; a reset would rebuild a header of 10^6 rows at once.
        Chargeur(m_chargeur).DefinirGeneration(m_dataset.PagesGeneration());
        DemanderCompte();
        SignalerLignes(0, m_nombre);
        AjusterNombre();
        return;
    }
    beginResetModel();
    m_modeFond = fond;
    m_nombre = m_modeFond ? m_dataset.KnownRowCount() : 0;
    endResetModel();
    if (m_vivant) {
        if (m_modeFond)
            m_dataset.SetDeferredRelocation(
                this, [this](const LecteurPages::Terme& condition, const LecteurPages::Repere& repere,
                             qint64 position) { Relocaliser(condition, repere, position); });
        else
            m_dataset.RemoveDeferredRelocation(this);
    }
    if (m_modeFond) {
        Chargeur(m_chargeur).DefinirGeneration(m_dataset.PagesGeneration());
        DemanderCompte();
        // Rows another view left shown before their place: this one asks it.
        if (m_dataset.PlaceIsProvisional()) {
            ++m_recherche;
            m_placement = true;
            DemanderPosition(m_dataset.PageReader().ConditionEgale(m_dataset.ProvisionalRank()), {}, -1,
                             false);
        }
    }
}

ChampDonnees* ModeleTableDonnees::Champ(int colonne) const
{
    return colonne >= 0 && colonne < m_colonnes.size() ? m_colonnes[colonne] : nullptr;
}

int ModeleTableDonnees::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_vivant || !m_dataset.Active())
        return 0;
    return m_modeFond ? m_nombre : m_dataset.RowCount();
}

int ModeleTableDonnees::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_vivant || !m_dataset.Active() ? 0 : static_cast<int>(m_colonnes.size());
}

QVariant ModeleTableDonnees::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    ChampDonnees* champ = m_colonnes[index.column()];
    if (role == Qt::TextAlignmentRole)
        return champ->IsNumeric() ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    if (m_modeFond && !m_dataset.RowLoaded(index.row())) {
        // Rows shown before their place hide the others until it comes: their pages are asked then.
        if (!m_dataset.PlaceIsProvisional())
            DemanderPage(index.row());
        return role == Qt::DisplayRole ? TexteAttente() : QString();
    }
    QString texte;
    try {
        m_dataset.WithRow(index.row(),
                          [&] { texte = role == Qt::EditRole ? champ->Text() : champ->DisplayText(); });
    } catch (const std::exception& erreur) {
        // Rows another station removed since they were counted: reading them lowered the count,
        // and views learn of the rows that remain.
        const bool apresLaFin = m_modeFond ? index.row() >= m_dataset.KnownRowCount()
                                           : m_dataset.RowCountState() == DataSet::CountState::Complete &&
                                                 index.row() >= m_dataset.RowCount();
        if (apresLaFin) {
            auto* modele = const_cast<ModeleTableDonnees*>(this);
            Differer([modele] { modele->m_modeFond ? modele->AjusterNombre() : modele->Reinitialiser(); });
            return {};
        }
        // Blank until the next refresh (a lost connection...); the reason is told once, after the
        // painting that met it.
        SignalerErreurUneFois(QString::fromStdString(erreur.what()));
        return {};
    }
    return texte;
}

QVariant ModeleTableDonnees::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_colonnes.size() ? m_colonnes[section]->Label() : QVariant();
    return section + 1;
}

Qt::ItemFlags ModeleTableDonnees::flags(const QModelIndex& index) const
{
    Qt::ItemFlags drapeaux = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return drapeaux;
    const ChampDonnees* champ = Champ(index.column());
    if (champ && !m_dataset.ReadOnly() && !champ->ReadOnly && champ->Kind() == ChampDonnees::Genre::Donnee)
        drapeaux |= Qt::ItemIsEditable;
    return drapeaux;
}

bool ModeleTableDonnees::setData(const QModelIndex& index, const QVariant& valeur, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    ChampDonnees* champ = Champ(index.column());
    const bool ligneEnCours = (m_dataset.CurrentState() == DataSet::State::Insert ||
                               m_dataset.CurrentState() == DataSet::State::Edit) &&
                              m_dataset.CurrentRow() == index.row();
    std::optional<RaisonAbandon> refus;
    QString echec;
    try {
        if (!ligneEnCours)
            m_dataset.SetRecNo(index.row() + 1);
        m_dataset.Edit();
        champ->SetText(valeur.toString());
        if (m_validationImmediate)
            m_dataset.Post();
        return true;
    } catch (const Abandon& abandon) {
        refus = abandon.Raison();
    } catch (const std::exception& erreur) {
        echec = QString::fromStdString(erreur.what());
    }
    // The row this edit began holds what is stored again: the refused text goes back to the view.
    if (!ligneEnCours)
        AnnulerEdition();
    // Told once the view's commit is over: a box shown from here would take the focus from the
    // editor the view is still committing, which commits again and is then used once deleted.
    Differer([this, index = QPersistentModelIndex(index), texte = valeur.toString(), refus, echec] {
        if (refus)
            SignalerAbandon(*refus);
        else if (!echec.isEmpty())
            SignalerErreur(echec);
        if (index.isValid())
            Q_EMIT saisieRefusee(index, texte);
    });
    return false;
}

void ModeleTableDonnees::AnnulerEdition()
{
    try {
        if (m_dataset.CurrentState() == DataSet::State::Edit ||
            m_dataset.CurrentState() == DataSet::State::Insert)
            m_dataset.Cancel();
    } catch (const std::exception& erreur) {
        qCWarning(journalModele).noquote() << "Refused edit not undone:" << erreur.what();
    }
}

void ModeleTableDonnees::SignalerErreurUneFois(const QString& message) const
{
    if (m_erreurSignalee)
        return;
    m_erreurSignalee = true;
    auto* modele = const_cast<ModeleTableDonnees*>(this);
    Differer([modele, message] { modele->SignalerErreur(message); });
}

void ModeleTableDonnees::Differer(std::function<void()> action) const
{
    ++m_differees;
    auto* modele = const_cast<ModeleTableDonnees*>(this);
    QMetaObject::invokeMethod(
        modele,
        [modele, action = std::move(action)] {
            --modele->m_differees;
            action();
        },
        Qt::QueuedConnection);
}

bool ModeleTableDonnees::LecturesEnCours() const
{
    const auto occupe = [](const std::unique_ptr<ChargeurLignes>& chargeur) {
        return chargeur && chargeur->Occupe();
    };
    return m_differees > 0 || m_minuterieTranche.isActive() || occupe(m_chargeur) || occupe(m_compteur) ||
           occupe(m_chercheur) || occupe(m_placeur);
}

void ModeleTableDonnees::SignalerAbandon(const RaisonAbandon& raison)
{
    // Grids that can be edited listen; the log keeps a refusal nothing showed.
    if (isSignalConnected(QMetaMethod::fromSignal(&ModeleTableDonnees::abandonEdition)))
        Q_EMIT abandonEdition(raison);
    else
        qCWarning(journalModele).noquote() << "Edit refused:" << raison.texte;
}

void ModeleTableDonnees::SignalerErreur(const QString& message)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&ModeleTableDonnees::erreurEdition)))
        Q_EMIT erreurEdition(message);
    else
        // No screen listens (a test, a helper): the reason still reaches the log.
        qCWarning(journalModele).noquote() << (m_vivant ? m_dataset.objectName() : QString()) << message;
}
