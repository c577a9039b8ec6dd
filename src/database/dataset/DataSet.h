#pragma once

#include "core/SourceLigne.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/dataset/ChampDonnees.h"
#include "database/dataset/DialecteSQL.h"
#include "database/dataset/LecteurPages.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Options of DataSet::Locate.
struct OptionsLocate
{
    bool partialKey = false;      // the field's text begins with the value
    bool caseInsensitive = false; // letter case ignored
};

// The dataset every screen and the data module work through: the rows of one SELECT (or one whole
// table) on one connection, a cursor, the states browse/edit/insert, events that carry the data
// rules, and write-back by key: each Post and Delete is written to the update table at once
// (INSERT/UPDATE/DELETE whose WHERE names the key fields, values bound to the statement).
//
// Rows: by default every row is read at Open (small tables). SetPaged(true) keeps only pages of
// rows in memory (the recipient tables, exclusion lists, campaign detail: up to 10^6 rows): pages
// are read as the cursor or a grid needs them ("ORDER BY" of the SQL, then the key fields, so that
// the order is total; see LecteurPages), Locate, Lookup and the relocation after Refresh or Post
// run as SQL, and the rows are counted only when the cursor needs their number (Last, a move past
// the rows known) or a grid's loader counts them elsewhere. Paging needs the key fields and a database
// kind that can page; a predicate filter needs the rows in memory (filter the SQL instead).
//
// Events: a Before* handler (and OnNewRecord) stops its operation by throwing Abandon (the silent
// abort) or any other exception; the dataset is then as before the call, except that a handler
// may itself Cancel() before throwing ("cancel the edit and abort the post"). Handlers run on the
// dataset's thread inside the operation; they may use the dataset (fields, Cancel, Refresh...).
//
// Errors (SQL, no current row, wrong state, a text that does not convert, a required field left
// empty, a row another station deleted) throw ErreurBaseDeDonnees with an English message.
// A rejected post calls OnPostError: with CancelOnError the pending change is cancelled and the
// error still reaches the code that posted; without a handler the row stays in edit.
//
// SQL texts are written Access-like ("[Indice Message]") and translated by the dialect, which also
// gives the lock taken around every statement (SGBD's lock for the application's connections).
class DataSet : public QObject, public SourceLigne
{
    Q_OBJECT

public:
    enum class State
    {
        Inactive,
        Browse,
        Edit,
        Insert
    };
    // What a failed post or delete does after its error handler: fail (rethrow the error), abort
    // (throw Abandon) or retry the write.
    enum class ErrorAction
    {
        Fail,
        Abort,
        Retry
    };
    using LocateOptions = OptionsLocate;

    using Event = std::function<void(DataSet& dataset)>;
    using ErrorEvent = std::function<ErrorAction(DataSet& dataset, const ErreurBaseDeDonnees& erreur)>;
    using RowFilter = std::function<bool(const DataSet& dataset)>;

    explicit DataSet(const QSqlDatabase& connexion = QSqlDatabase(), QObject* parent = nullptr);
    ~DataSet() override;

    // ---- Source (set while closed; SetSQL on an open dataset closes and reopens it)
    void SetConnection(const QSqlDatabase& connexion);
    QSqlDatabase Connection() const { return m_connexion; }
    // An Access-like SELECT.
    void SetSQL(const QString& sql);
    const QString& SQL() const { return m_sql; }
    // The whole table (SELECT * FROM [table]); it is also the update table.
    void SetTableName(const QString& table);
    const QString& TableName() const { return m_table; }
    // The table that posts and deletes write to; by default the table name, else the first table
    // after FROM in the SQL. Only the fields that are columns of it are written.
    void SetUpdateTable(const QString& table) { m_tableMaj = table; }
    QString UpdateTable() const;
    // The fields that find a row again in the update table (write-back, refresh, relocation); by
    // default its primary key as the driver reports it.
    void SetKeyFields(const QStringList& champs) { m_clesDemandees = champs; }
    QStringList KeyFields() const;
    // Null: the dialect of the connection's Qt driver. A given dialect stays across SetConnection.
    void SetDialect(std::shared_ptr<const DialecteSQL> dialecte);
    const DialecteSQL& Dialect() const;
    void SetPaged(bool pagine) { m_pagineDemande = pagine; }
    // True when the open dataset reads its rows by pages.
    bool IsPaged() const { return m_pagine; }
    void SetPageSize(int lignes) { m_taillePage = qMax(1, lignes); }
    void SetReadOnly(bool lectureSeule) { m_lectureSeule = lectureSeule; }
    bool ReadOnly() const { return m_lectureSeule; }

    // ---- Fields. Columns of the query become data fields at Open; fields declared before Open
    // (to set their handlers and flags) are kept across Close and Open, as are the objects of the
    // query's columns while the columns stay the same.
    ChampDonnees& AddField(const QString& nom);
    ChampDonnees& AddCalculatedField(const QString& nom, QMetaType::Type type, int taille = 0);
    ChampDonnees& AddLookupField(const QString& nom, QMetaType::Type type,
                                 const ChampDonnees::DefinitionLookup& definition);
    int FieldCount() const { return static_cast<int>(m_champs.size()); }
    ChampDonnees& Field(int indice) const { return *m_champs.at(static_cast<size_t>(indice)); }
    // Names compared without case; FieldByName throws when there is no such field.
    ChampDonnees& FieldByName(const QString& nom) const;
    ChampDonnees* FindField(const QString& nom) const;
    QStringList FieldNames() const;

    // ---- Life
    void Open();
    // Discards a pending edit without events.
    void Close();
    bool Active() const { return m_etat != State::Inactive; }
    State CurrentState() const { return m_etat; }
    // Reads the rows again and moves back to the row of the same key (else the same position).
    // A pending edit is posted first when modified, else cancelled.
    void Refresh();
    // Refresh that reads nothing here when a grid's loader took the relocations
    // (SetDeferredRelocation): the rows are dropped, the cursor stays at its place while the loader
    // looks for its row by key and moves it there (none found: the row now at its place, the count
    // bounding it when it comes). After a deletion of 10^6 rows the first page alone can take
    // seconds on a server. Otherwise (rows in memory, no such loader) it is Refresh.
    void RefreshDeferred();

    // ---- Cursor (moving posts a modified pending edit, cancels an unmodified one)
    void First();
    void Last();
    void Next();
    void Prior();
    // Moves by up to `distance` rows; returns the distance moved. Eof/Bof tell a stop at an end.
    int MoveBy(int distance);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty() const { return m_etat != State::Insert && Vide(); }
    // 1-based number of the current row, 0 when there is none.
    int RecNo() const { return m_courant + 1; }
    void SetRecNo(int numero);
    // Rows of the dataset (filtered), without a row being inserted.
    int RecordCount() const;

    // ---- Changes
    void Append();
    void Insert();
    // On an empty dataset, Edit inserts.
    void Edit();
    // Nothing in browse state.
    void Post();
    void Cancel();
    void Delete();
    bool Modified() const { return m_modifie; }
    // Posts a modified pending edit, cancels an unmodified one.
    void CheckBrowseMode();

    // ---- Filter (rows in memory only)
    void SetFilter(RowFilter filtre);
    void SetFiltered(bool actif);
    bool Filtered() const { return m_filtreActif; }

    // ---- In-memory index: rows shown sorted on these fields (nulls first, texts ignoring case
    // first), a posted row moving to its place; empty: the query's order.
    void SetIndexFieldNames(const QStringList& champs);
    const QStringList& IndexFieldNames() const { return m_index; }

    // ---- Search
    // Moves to the first row whose fields match the values; false (cursor unchanged) when none.
    // Rows in memory compare texts as the options say; a paged dataset asks the database, whose
    // LIKE (partial or case-insensitive search) and column collation decide about letter case.
    bool Locate(const QStringList& champs, const QVariantList& valeurs, LocateOptions options = {});
    bool Locate(const QString& champ, const QVariant& valeur, LocateOptions options = {});
    // The field `champResultat` of the first row whose key fields equal the values, without
    // moving the cursor; null when none.
    QVariant Lookup(const QStringList& champs, const QVariantList& valeurs, const QString& champResultat);
    // ---- Locate done elsewhere (paged): a grid's loader runs the condition a Locate would run on a
    // connection of its own, counting from the row found last, and the cursor moves when the row
    // is known, so that the window never waits for the rows before it to be counted.
    LecteurPages::Terme LocateCondition(const QStringList& champs, const QVariantList& valeurs,
                                        LocateOptions options) const;
    LecteurPages::Repere LocateAnchor() const;
    // Moves to a row found elsewhere for `generation`, keeping its page when one came; false (cursor
    // unchanged) when none was found, the rows were read again since or an edit is pending.
    // The rows shown provisionally for the same row are numbered by its place, the cursor kept on the
    // row it is on among them (an edit begun on them included).
    bool MoveToLocated(quint64 generation, const LecteurPages::Position& trouvee, int numeroPage,
                       const LecteurPages::Lignes& page, bool placement = false);
    // ---- A row shown before its place is known (paged): a loader found it and its neighbours by key
    // without counting the rows before it. They show from `position` (the place it likely has), the
    // cursor on it and the view's other rows as not yet read, until MoveToLocated brings its place.
    // A move out of them or a delete counts the place here first; First, Last, a Locate and a
    // reread of the rows leave them. An exact count known keeps them inside it.
    // `placement`: the answer to a relocation handed over, which only places the rows shown
    // provisionally (none: ignored), never moving the cursor to another row.
    bool MoveToProvisional(quint64 generation, qint64 position, int indice, const LecteurPages::Lignes& bloc,
                           const LecteurPages::Rang& rang, bool placement = false);
    bool PlaceIsProvisional() const { return m_provisoire.has_value(); }
    LecteurPages::Rang ProvisionalRank() const
    {
        return m_provisoire ? m_provisoire->rang : LecteurPages::Rang();
    }
    // The view's rows they take: the first and their number; (-1, 0) when none.
    std::pair<int, int> ProvisionalRows() const;
    // Counts the place of the rows shown provisionally here, and numbers them by it.
    void FixPlace();
    // Given, a paged dataset's Post of an edit shows the row as written where it was and hands the
    // finding of its place (by `condition`, counted from `repere`; `position` where it likely is, -1
    // when not known) to it, a grid's loader, instead of counting here (a Refresh before anything
    // was read again leaves it so); its answers come back through
    // MoveToProvisional and MoveToLocated. `proprietaire` names who gave it, who alone removes it.
    using Relocalisation = std::function<void(const LecteurPages::Terme& condition,
                                              const LecteurPages::Repere& repere, qint64 position)>;
    void SetDeferredRelocation(const QObject* proprietaire, Relocalisation relocalisation);
    void RemoveDeferredRelocation(const QObject* proprietaire);
    // Values of the key fields in the active row.
    QVariantList KeyValues() const;
    // Values of the key fields in row `ligne` (0-based, as views count); empty when the row is not
    // in memory (a paged row not read: no statement is run for it) or has none.
    QVariantList RowKeyValues(int ligne) const;
    // 0-based row of these key values, -1 when none has them; paged, among the rows in memory only
    // (no statement is run).
    int RowOfKey(const QVariantList& cles) const;

    // ---- Rows for views: 0-based rows, the row being inserted included, without moving the cursor
    int RowCount() const { return RecordCount() + (m_etat == State::Insert ? 1 : 0); }
    // 0-based row of the cursor, -1 when there is none.
    int CurrentRow() const { return m_courant; }
    // Runs `action` with the fields reading row `ligne` (handlers called there see that row).
    void WithRow(int ligne, const std::function<void()>& action) const;
    // Rows read from the database since the dataset was created (for tests and benchmarks).
    qint64 RowsFetched() const { return m_lignesLues; }

    // ---- Paged rows read elsewhere: a grid's loader reads pages and counts on a connection of its
    // own and hands them back here, so that the window never waits for them.
    enum class CountState
    {
        Unknown, // only the rows read so far are known
        Partial, // an estimate, told without reading the rows
        Complete // the exact number
    };
    CountState RowCountState() const;
    // What a view shows without counting: the exact number, else the larger of the estimate and
    // the rows read so far; the row being inserted included.
    int KnownRowCount() const;
    // Whether the row is in memory: a view then shows it without a statement.
    bool RowLoaded(int ligne) const;
    // Changes whenever the paged rows are dropped (refresh, post, delete, reopen): a page or a
    // count read for another generation is stale.
    quint64 PagesGeneration() const { return m_generation; }
    // How the open paged dataset reads its pages, and what it knows around page `numeroPage`.
    const LecteurPages& PageReader() const { return m_lecteur; }
    LecteurPages::Voisinage PageNeighbourhood(int numeroPage) const;
    // A page, or the number of rows (exact or an estimate), read elsewhere for `generation`;
    // ignored for another generation. Rows shown provisionally past an exact number move inside
    // it with the cursor (scrolled); views learn of the number after they followed the cursor.
    void StorePage(quint64 generation, int numeroPage, const LecteurPages::Lignes& lignes);
    // The first rows of a page whose whole is still being read (a longer start replaces a shorter
    // one): shown until it comes, they never end the rows; a row past them still needs its page.
    void StorePageStart(quint64 generation, int numeroPage, const LecteurPages::Lignes& lignes);
    void StoreRowCount(quint64 generation, qint64 nombre, bool exact);

    // Called first by Post, to write what bound controls still hold into the fields.
    int AddUpdateListener(std::function<void()> ecouteur);
    void RemoveUpdateListener(int identifiant);

    // ---- Events
    Event BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    Event BeforeInsert, OnNewRecord, AfterInsert;
    Event BeforeEdit, AfterEdit;
    Event BeforePost, AfterPost;
    Event BeforeCancel, AfterCancel;
    Event BeforeDelete, AfterDelete;
    Event BeforeScroll, AfterScroll;
    Event BeforeRefresh, AfterRefresh;
    // Sets the calculated fields of the row being calculated (once per row read or changed).
    Event OnCalcFields;
    ErrorEvent OnPostError, OnDeleteError;
    // After the cursor moved or the rows changed (field null), and after a field of the pending
    // edit changed (that field): what a data source's data-change event reports.
    std::function<void(DataSet& dataset, ChampDonnees* champ)> OnDataChange;
    // The cancel-on-post-error rule: cancels the pending insert or edit and lets the error fail.
    static ErrorAction CancelOnError(DataSet& dataset, const ErreurBaseDeDonnees& erreur);

    // ---- SourceLigne: the active row's fields and AsString texts.
    int nombreChamps() const override { return FieldCount(); }
    QString nomChamp(int indice) const override;
    QString texteChamp(int indice) const override;
    bool estALaFin() const override;

Q_SIGNALS:
    // Opened, closed, refreshed, filtered, a row inserted, posted as new or deleted: views reset.
    void rowsReset();
    // A refresh is about to read the rows again: the rows are still those views know, and rowsReset
    // follows whatever happens, a failed read included.
    void rowsAboutToBeRefreshed();
    // The values shown for one row changed (a field of the pending edit, a post).
    void rowChanged(int ligne);
    void fieldChanged(ChampDonnees* champ);
    void stateChanged(DataSet::State etat);
    // The cursor moved.
    void scrolled();

private:
    friend class ChampDonnees;

    struct Ligne
    {
        QList<QVariant> valeurs;
        bool calculee = false;
    };
    using Page = std::vector<Ligne>;

    // Field access for ChampDonnees.
    QVariant ValeurChamp(const ChampDonnees& champ) const;
    QVariant AncienneValeur(const ChampDonnees& champ) const;
    void EcrireChamp(ChampDonnees& champ, const QVariant& valeur);
    int ValeurVrai() const { return Dialect().ValeurVrai(); }

    Ligne* LigneActive() const;
    Ligne& LigneStockee(int ligne) const;
    Ligne& LigneAffichee(int ligne) const;
    void Calculer(Ligne& ligne) const;
    QVariant ValeurLookup(const ChampDonnees& champ) const;
    Ligne LigneVide() const;
    // Append (at the end) and Insert (at the current row).
    void Inserer(bool aLaFin);

    void VerifierActif() const;
    void VerifierModifiable() const;
    void ChangerEtat(State etat);
    void Charger();
    void LierChamps(const QSqlRecord& structure);
    void ChargerTout();
    void InitialiserPagination();
    void Invalider();
    void ReconstruireVue();
    bool Accepte(const Ligne& ligne) const;
    void Deplacer(int ligne);
    void Relocaliser(const QVariantList& cles, int positionParDefaut);
    // Shows `ligne` at `position` and hands the finding of its place over (Relocalisation).
    void DemanderPlace(Ligne ligne, int position, const LecteurPages::Terme& condition,
                       const LecteurPages::Repere& repere, qint64 estimee);
    Ligne* LigneProvisoire(int ligne) const;
    // Leaves the rows shown provisionally, for a move to a place counted from the start or end.
    void QuitterProvisoire();
    int PositionCles(const QVariantList& cles) const;
    int PositionSQL(const QString& condition, const QVariantList& valeurs) const;
    QVariantList RangLigne(const Ligne& ligne) const;
    std::shared_ptr<Page> LirePage(int numeroPage) const;
    void RangerPage(int numeroPage, std::shared_ptr<Page> page) const;
    // `dejaLues`: its first rows came before (a page's start), counted once.
    Page VersPage(const LecteurPages::Lignes& lignes, size_t dejaLues = 0) const;
    // Row `ligne` among the first rows of its page that came before the page.
    Ligne* LigneEntamee(int ligne) const;
    LecteurPages::Executeur Executeur() const;
    // Paged: whether row `ligne` exists, reading its page when it is not in memory (no count).
    bool LigneExiste(int ligne) const;
    // Row `ligne` when it is there, else the last row before it (rows removed elsewhere since
    // they were counted); -1 when there is none.
    int LigneProche(int ligne) const;
    // Paged: when the cursor's row went since it was counted, moves to the nearest row left and
    // throws a message saying so.
    void VerifierLigneCourante();
    bool Vide() const;
    // Whether stored row `ligne` is in memory.
    bool StockeeEnMemoire(int ligne) const;
    bool Correspond(int ligne, const QList<ChampDonnees*>& champs, const QVariantList& valeurs,
                    LocateOptions options) const;
    // The fields searched, one value each; throws for a closed dataset or values that do not match.
    QList<ChampDonnees*> ChampsCherches(const QStringList& noms, const QVariantList& valeurs,
                                        const char* operation) const;
    QString ConditionLocate(const QList<ChampDonnees*>& champs, const QVariantList& valeurs,
                            LocateOptions options, QVariantList& liees) const;
    void EcrireEnBase();
    void SupprimerEnBase(const Ligne& ligne);
    QString ConditionCles(const Ligne& ligne, QVariantList& liees) const;
    QSqlQuery Executer(const QString& sqlAccess, const QVariantList& liees) const;
    QHash<QString, int> LireLongueursDeclarees(const QString& table) const;
    qint64 CompterSQL(const QString& sqlAccess, const QVariantList& liees) const;
    void AppelerEvenement(const Event& evenement);
    void Defiler();
    // Refresh's reading and relocation, between its events; `ailleurs`: by a grid's loader.
    void Relire(bool ailleurs);
    void RelireLignes(bool ailleurs);
    // The cursor kept at `position` while the loader looks for the row of these keys.
    void RelocaliserAilleurs(const QVariantList& cles, int position);
    // After a deferred refresh, the exact count brings the cursor kept at its place inside the rows.
    void BornerPlaceGardee();
    QString Identifiant(const QString& nom) const;
    QString SqlSource() const;

    QSqlDatabase m_connexion;
    QString m_sql;
    QString m_table;
    QString m_tableMaj;
    QStringList m_clesDemandees;
    QStringList m_cles;                 // resolved at Open
    QHash<QString, bool> m_colonnesMaj; // lower-cased columns of the update table
    QHash<QString, int> m_longueursMaj; // declared lengths of its text columns, by lower-cased name
    mutable std::shared_ptr<const DialecteSQL> m_dialecte;
    mutable bool m_dialecteDeduit = false; // made from the driver name, not given
    bool m_pagineDemande = false;
    bool m_pagine = false;
    int m_taillePage = 200;
    bool m_lectureSeule = false;

    std::vector<std::unique_ptr<ChampDonnees>> m_champs;
    int m_nombreColonnes = 0; // data fields bound to the query's columns come first

    State m_etat = State::Inactive;
    int m_courant = -1;
    bool m_eof = true;
    bool m_bof = true;
    bool m_passeFin = false; // a forward move stopped at the end: no current row for readers
    Ligne m_tampon;          // the row being edited or inserted
    // The edited row as read when the edit began: its key names the row written, even when its
    // page was dropped meanwhile and read again with other rows at its place.
    Ligne m_origine;
    int m_positionInsertion = -1;
    int m_courantAvantInsertion = -1;
    bool m_modifie = false;

    // Rows in memory.
    std::vector<Ligne> m_lignes;
    std::vector<int> m_vue; // indices of m_lignes that pass the filter, in order
    RowFilter m_filtre;
    bool m_filtreActif = false;
    QStringList m_index;

    // Paged rows.
    LecteurPages m_lecteur;
    // Counts the closings: readers made at an open and copied elsewhere stop once it moved on.
    std::shared_ptr<std::atomic<quint64>> m_ouverture = std::make_shared<std::atomic<quint64>>(0);
    mutable qint64 m_total = -1; // exact, -1 while unknown
    qint64 m_estime = -1;        // told without reading the rows, -1 when none
    bool m_estimeCompte = false; // the estimate is the count before a refresh, nearer than a key's range
    quint64 m_generation = 0;
    struct Ancre
    {
        qint64 position = -1;
        QVariantList rang;
    };
    mutable Ancre m_ancre; // the last row a locate found: its page is read around it by key
    struct Provisoire
    {
        qint64 debut = -1; // view row of its first row
        int indice = 0;    // the row found, among them
        Page lignes;
        QVariantList rang; // the found row's order values
    };
    std::optional<Provisoire> m_provisoire;
    Relocalisation m_relocalisation;
    const QObject* m_proprietaireRelocalisation = nullptr;
    bool m_placeDemandee = false; // a relocation handed over, nothing read since
    bool m_placeGardee = false;   // a deferred refresh kept the cursor's place, the rows not yet counted
    int m_lignesRetenues = -1;    // what views keep while they follow a cursor an exact count moved
    mutable QHash<int, std::shared_ptr<Page>> m_pages;
    mutable QHash<int, std::shared_ptr<Page>> m_debutsPages; // pages whose first rows alone came yet
    mutable std::list<int> m_pagesRecentes;
    mutable std::shared_ptr<Page> m_pageTenue;

    mutable Ligne* m_ligneForcee = nullptr;
    mutable bool m_enCalcul = false;
    mutable qint64 m_lignesLues = 0;
    std::vector<std::pair<int, std::function<void()>>> m_ecouteurs;
    int m_prochainEcouteur = 1;
};
