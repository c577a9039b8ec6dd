#pragma once

#include "database/dataset/Abandon.h"
#include "database/dataset/LecteurPages.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class ChampDonnees;
class ChargeurLignes;
class DataSet;
struct OptionsLocate;

// A grid's view of a DataSet: one column per visible field (title: its label), one row per row
// of the dataset (the row being inserted included). Cells show the fields' display texts; an
// editor gets the entry text. Rows are read as the view asks for them, so a paged dataset of
// 10^6 rows costs only the pages on screen. An edit goes through the dataset (Edit, the field's
// SetText, Post) so that its events and rules run; a refusal or an error leaves the row as it was.
// The model outlives its dataset harmlessly (it is then empty).
//
// Loading in the background (large grids): over a paged dataset, rows not in memory show
// TexteAttente() while a ChargeurLignes reads their page on a connection of its own, and fill in
// (dataChanged) when it comes back; the number of rows grows from what is known without counting
// (the rows read, an estimate) to the exact count the loader makes. A read error is told once.
//
// A refresh moves no one: views keep their current and selected rows by key (a row gone: the row
// now at its place, else the last), and their scroll. Rows in memory change through a change of
// layout; in background mode the rows stay and change in place while the dataset's cursor finds
// its row again by key.
class ModeleTableDonnees : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ModeleTableDonnees(DataSet& dataset, QObject* parent = nullptr);
    ~ModeleTableDonnees() override;

    // What a cell shows while its row is being read.
    static QString TexteAttente() { return QStringLiteral("\u2026"); }
    void DefinirChargementEnFond(bool enFond);
    // Whether rows are being read in the background now (the dataset is paged and its data can be
    // reached from another connection).
    bool ChargementEnFond() const { return m_modeFond; }
    // Whether a read asked of the loaders, or a notice of the model about one (a slice of rows
    // included), is still to come.
    bool LecturesEnCours() const;
    // Background mode: brings the rows views know in line with what the dataset knows now (done
    // after each move of its cursor; a view that follows the cursor may need it first).
    void AjusterNombre();

    // Moves the dataset to the first row whose fields match (DataSet::Locate). In background mode
    // the row is looked for on the loader's connection and the cursor moves when it is known; a
    // later search, a reread of the rows or an edit begun meanwhile drops the answer. Every search
    // ends with `localise`.
    void Localiser(const QStringList& champs, const QVariantList& valeurs, OptionsLocate options);
    // Moves the dataset to its last row (DataSet::Last). In background mode the rows are counted
    // when they are not yet and the last page read on the loader's connection; the cursor moves
    // when they come, unless a search or another move to the end was asked since.
    void AllerALaFin();

    DataSet& Dataset() const { return m_dataset; }
    ChampDonnees* Champ(int colonne) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Moves the dataset to the row, edits, sets the text and posts. False when a handler aborted
    // (its reason goes to abandonEdition, for the screen to show) or the change failed; a
    // failure's text goes to erreurEdition (the screen shows it), or to the log when nothing listens.
    // A refused edit leaves the row as stored; its reason is told from the event loop, never from
    // inside the caller's commit, then saisieRefusee gives the text back.
    bool setData(const QModelIndex& index, const QVariant& valeur, int role = Qt::EditRole) override;

    // The named fields come first, in this order (names compared without case); the other
    // visible fields follow in the dataset's order. Kept across resets.
    void DefinirOrdreColonnes(const QStringList& champs);
    // The columns read again from the dataset's fields as they are now (added, shown, hidden),
    // with a reset of the views, as a new model would.
    void RelireColonnes();

    // Posting after each cell (default) or leaving the row in edit for the caller to post.
    void DefinirValidationImmediate(bool immediate) { m_validationImmediate = immediate; }

Q_SIGNALS:
    // A refused edit, or a row that could not be read (once until the rows are reset).
    void erreurEdition(const QString& message);
    // A data rule refused the edit, saying why.
    void abandonEdition(const RaisonAbandon& raison);
    // After a refused edit's reason was told: the cell and the text it refused, for the view to
    // offer it again.
    void saisieRefusee(const QModelIndex& index, const QString& texte);
    void localise(bool trouve);

private:
    void Reinitialiser();
    // A refresh of rows held in memory: views keep their current and selected rows by key, and
    // their scroll, through a change of layout instead of a reset.
    void AvantRelecture();
    void TerminerRelecture(bool gardee);
    // The row an old row's key reads after the refresh (`trouvee`), else the row now at its place;
    // -1 when no row is left.
    int LigneApresRelecture(int ancienne, int nombre, bool* trouvee) const;
    // One persistent index per cell (see the definition).
    QModelIndexList SansDoublons(const QModelIndexList& nouveaux, const QSet<int>& trouvees) const;
    // The next slice's size from the time `lignes` rows took to tell.
    void AjusterTranche(int lignes, qint64 nanosecondes);
    void ReconstruireColonnes();
    void SignalerErreur(const QString& message);
    void SignalerAbandon(const RaisonAbandon& raison);
    void AnnulerEdition();
    void SignalerErreurUneFois(const QString& message) const;
    // Pages and counts go to loaders of their own: a page never waits behind a long count.
    ChargeurLignes& Chargeur(std::unique_ptr<ChargeurLignes>& chargeur) const;
    ChargeurLignes& Chercheur();
    ChargeurLignes& Placeur();
    void RecevoirErreurRecherche(quint64 recherche, const QString& message);
    void RecevoirFin(quint64 recherche, qint64 total, int numeroPage, const LecteurPages::Lignes& page);
    void RecevoirPosition(quint64 recherche, const LecteurPages::Position& trouvee, int numeroPage,
                          const LecteurPages::Lignes& page);
    void RecevoirBloc(quint64 recherche, qint64 position, int indice, const LecteurPages::Lignes& bloc,
                      const LecteurPages::Rang& rang);
    // A relocation of the dataset (after a post or refresh) asked of the search's loader.
    void Relocaliser(const LecteurPages::Terme& condition, const LecteurPages::Repere& repere,
                     qint64 position);
    // `montrer`: the row and its neighbours shown before its place is counted.
    void DemanderPosition(const LecteurPages::Terme& condition, const LecteurPages::Repere& repere,
                          qint64 position, bool montrer = true);
    // Views repaint the rows shown provisionally before (`avant`) and now.
    void SignalerProvisoires(std::pair<int, int> avant);
    void SignalerLignes(int premiere, int nombre);
    // The page of row `ligne`, asked once the current event is handled: the rows a painting asks
    // for in it are read first.
    void DemanderPage(int ligne) const;
    void EnvoyerPage(int numeroPage) const;
    void DemanderCompte();
    // `entame`: its first rows only, the page still to come.
    void RecevoirPage(int numeroPage, int lignes, bool entame = false);
    // Runs `action` on the model's thread once the current event is handled.
    void Differer(std::function<void()> action) const;

    DataSet& m_dataset;
    QPointer<DataSet> m_vivant; // null once the dataset is gone: the model is then empty
    QList<ChampDonnees*> m_colonnes;
    QStringList m_ordre;
    bool m_validationImmediate = true;
    mutable bool m_erreurSignalee = false;

    bool m_enFond = false;
    bool m_modeFond = false;
    int m_nombre = 0; // rows announced to views in background mode
    mutable std::unique_ptr<ChargeurLignes> m_chargeur;
    mutable std::unique_ptr<ChargeurLignes> m_compteur;
    mutable std::unique_ptr<ChargeurLignes> m_chercheur;
    mutable std::unique_ptr<ChargeurLignes> m_placeur; // a search's row's place, counted after it shows
    LecteurPages::Repere m_repereRecherche;            // where the search's count starts
    qint64 m_totalRecherche = -1;
    quint64 m_recherche = 0;           // the last search asked of the loader
    quint64 m_generationRecherche = 0; // the dataset's rows it was asked for
    bool m_finDemandee = false;        // the last request is a move to the end, not a search
    bool m_placement = false;          // the last request places the dataset's row, no search
    bool m_localiseTenu = false;       // the search told already (its row shown before its place)
    mutable QSet<int> m_pagesDemandees;
    struct Debut
    {
        int premieres = 0;      // the rows asked in the page
        bool croissant = false; // a painting cut short by the rows known
    };
    mutable QHash<int, Debut> m_premieresDemandees; // pages not yet sent
    mutable bool m_erreurChargement = false;        // no more requests until the rows are reset
    mutable int m_differees = 0;                    // actions Differer queued and not yet run
    bool m_relecture = false;                       // a refresh begun, its layout change still to end
    QModelIndexList m_persistantsAvant;             // views' rows before it
    QHash<int, QVariantList> m_clesAvant;           // their keys
    QTimer m_minuterieTranche;                      // the next slice of rows, on the next turn
    int m_tranche = 16384;                          // rows told to views per turn
};
