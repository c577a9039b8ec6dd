#pragma once

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class DialecteSQL;
class QSqlRecord;

// How a paged dataset reads its rows: the statements built once at open from its SQL, its order
// and its key fields, run through whatever connection the caller gives. The dataset reads with it
// on its own connection; a copy reads the same pages on a loader's connection in another thread.
// Pages go by key from a known row (the row a locate found, the last row of the page before, the
// first row of the page after), else from their first row found on the order's columns alone, so
// that the end of 10^6 rows costs about what their start costs.
class LecteurPages
{
public:
    using Valeurs = QList<QVariant>; // the query's columns of one row
    using Lignes = std::vector<Valeurs>;
    // Runs an Access-like statement with its bound values; throws ErreurBaseDeDonnees.
    using Executeur = std::function<QSqlQuery(const QString& sqlAccess, const QVariantList& liees)>;

    // The order's values of one row (one per element of the order, keys last).
    using Rang = QVariantList;
    // What is known around the page to read.
    struct Voisinage
    {
        qint64 positionAncre = -1; // a row found by a locate, in or next to the page
        Rang rangAncre;
        Rang rangAvant;    // the last row of the full page before
        Rang rangApres;    // the first row of the page after
        qint64 total = -1; // the exact number of rows, -1 when unknown
    };
    // A place in the order whose position is known: a row there (`present`), or the place a row
    // left (an edited row's former order values): positions are then counted from it.
    struct Repere
    {
        qint64 position = -1;
        Rang rang;
        bool present = true;
    };
    struct Terme
    {
        QString condition;
        QVariantList liees;
    };

    LecteurPages() = default;
    // `sql`: the dataset's Access-like SELECT; `colonnes`: the names of its output columns;
    // `cles`: the key fields, which end the order so that it is total.
    LecteurPages(const QString& sql, const QStringList& colonnes, const QStringList& cles,
                 std::shared_ptr<const DialecteSQL> dialecte, int taillePage);

    // The columns its statements read, as the dataset bound them at open: a row of another layout
    // (a column gone or moved since) is refused, and columns added after them are left out.
    void DefinirColonnesLues(const QStringList& noms) { m_colonnesLues = noms; }
    // Ties it to its dataset's openings: a copy read elsewhere is no longer current once the
    // dataset closed, which a change of its table's structure does first.
    void LierOuverture(std::shared_ptr<const std::atomic<quint64>> ouverture)
    {
        m_numeroOuverture = ouverture ? ouverture->load() : 0;
        m_ouverture = std::move(ouverture);
    }
    bool Courant() const { return !m_ouverture || m_ouverture->load() == m_numeroOuverture; }

    int TaillePage() const { return m_taillePage; }
    const DialecteSQL& Dialecte() const { return *m_dialecte; }
    std::shared_ptr<const DialecteSQL> PartageDialecte() const { return m_dialecte; }
    // The SQL without its ORDER BY, and the whole order on the output columns.
    const QString& Base() const { return m_base; }
    const QString& OrdreSortie() const { return m_ordreSortie; }
    const QString& OrdreTotal() const { return m_ordreTotal; }
    // Every ORDER BY item is a plain column of the output: positions are counted by ranges.
    bool OrdreSimple() const { return m_ordreSimple; }
    // The order's columns (output names), keys last.
    QStringList ColonnesOrdre() const;

    // The `numeroPage`-th page of rows (shorter at the end, empty past it). With `debutLu`, a page
    // read forward from its start hands its first `premieres` rows to it before reading the rest
    // (`croissant`: its start again each time it doubled): on a file the system no longer caches,
    // each row of an order's index costs a read of its own, and a view shows the rows it asked for
    // sooner.
    using DebutLu = std::function<void(const Lignes& debut)>;
    Lignes LirePage(int numeroPage, const Voisinage& voisinage, const Executeur& executer, int premieres = 0,
                    const DebutLu& debutLu = {}, bool croissant = false) const;
    // The position of the first row that meets the condition (written on the output names) and
    // its order's values; position -1 when none.
    struct Position
    {
        qint64 position = -1;
        Rang rang;
    };
    // The first row: position 0 with its order's values (none when the order is not simple), or
    // position -1 when there are no rows.
    Position Premiere(const Executeur& executer) const;
    // The rows before the row found are counted from the nearer of what is known around it: the
    // first row, a `repere`, the last row when the exact number of rows `total` is known.
    Position Chercher(const QString& condition, const QVariantList& liees, const Executeur& executer,
                      const Repere& repere, qint64 total = -1) const;
    Position Chercher(const QString& condition, const QVariantList& liees, const Executeur& executer) const
    {
        return Chercher(condition, liees, executer, Repere());
    }
    // The order's values of the first row that meets the condition, found on the order's index without
    // counting; empty when none (or when the order is not simple).
    Rang PremierRang(const QString& condition, const QVariantList& liees, const Executeur& executer) const;
    // The position of the row of order values `rang`, counted as Chercher counts.
    qint64 Placer(const Rang& rang, const Repere& repere, qint64 total, const Executeur& executer) const
    {
        return PositionDe(rang, repere, total, executer);
    }
    // Whether `repere` is the place of `rang`: its position is then known without a statement.
    static bool MemePlace(const Rang& rang, const Repere& repere);
    // The rows around the row of order values `rang`, by key: up to `avant` rows before it, then it and
    // the rows after it, `taille` rows in all at most; `indice` is its index among them (-1 when it
    // is no longer there).
    Lignes LireBloc(const Rang& rang, int avant, int taille, int& indice, const Executeur& executer) const;
    // The order's values of a row read (empty when the order is not simple).
    Rang RangDe(const Valeurs& ligne) const;
    // The place of the row at `indice` in `bloc` when the row of `repere` is among them, without a
    // statement; -1 otherwise.
    qint64 PlaceDansBloc(const Lignes& bloc, int indice, const Repere& repere) const;
    // Where the row of order values `rang` likely lies among `nombre` rows, told from the order's
    // first values of the first and last rows (two index reads), without counting.
    qint64 EstimerPosition(const Rang& rang, qint64 nombre, const Executeur& executer) const;
    // The exact number of rows.
    qint64 Compter(const Executeur& executer) const;
    // The number of rows told without reading them, from the range of a single numeric key, when
    // the SQL reads one whole table; -1 when it cannot be told so.
    qint64 Estimer(const Executeur& executer) const;
    Terme ConditionEgale(const Rang& rang) const;

    // Runs a translated statement on a connection (opened first when closed), under the
    // dialect's lock when `verrouiller`; a lost MySQL connection is closed so that the next use
    // connects again.
    static QSqlQuery Executer(QSqlDatabase& connexion, const DialecteSQL& dialecte, const QString& sqlAccess,
                              const QVariantList& liees, bool verrouiller);

private:
    struct ElementOrdre
    {
        QString colonne;
        bool descendant = false;
    };

    void AnalyserOrdre(const QString& ordreSql, const QStringList& colonnes, const QStringList& cles);
    qint64 Compter(const QList<Terme>& termes, const Executeur& executer) const;
    qint64 PositionDe(const Rang& rang, const Repere& repere, qint64 total, const Executeur& executer) const;
    bool DepuisLaFin(const Rang& rang, const Repere* bas, const Repere* haut, qint64 total,
                     const Executeur& executer) const;
    bool Apres(const Rang& rang, const Rang& autre, const Executeur& executer) const;
    qint64 CompterEntre(const Rang& bas, const Rang& haut, const Executeur& executer) const;
    QList<Terme> TermesRang(const Rang& rang, bool apres) const;
    void LireAutour(const Rang& rang, bool apres, qint64 nombre, Lignes& lignes,
                    const Executeur& executer) const;
    void LireLignes(const QString& sql, const QVariantList& liees, Lignes& lignes,
                    const Executeur& executer) const;
    QString SelectionOrdre() const;
    // The number of values kept of each row the query reads; throws when its columns are not those
    // read at open.
    int ColonnesGardees(const QSqlRecord& structure) const;
    Rang RangA(qint64 debut, qint64 total, const Executeur& executer) const;
    // Both read the page's rows forward up to `nombre` at most; read backward, the whole page.
    Lignes LireDepuisAncre(qint64 debut, const Voisinage& voisinage, qint64 nombre,
                           const Executeur& executer) const;
    Lignes LireParCle(qint64 debut, const Voisinage& voisinage, qint64 nombre,
                      const Executeur& executer) const;
    void Completer(Lignes& page, const Executeur& executer) const;

    QString m_base;       // the SQL without its ORDER BY
    QString m_ordreTotal; // its ORDER BY followed by the key fields
    QList<ElementOrdre> m_elements;
    QList<int> m_indicesOrdre; // each element's column in a row read, -1 when the output is not known
    bool m_ordreSimple = true; // every ORDER BY item is a plain column of the output
    QString m_ordreSortie;     // ORDER BY on the output columns (the keys alone when not simple)
    QString m_ordreInverse;    // the same, every direction reversed
    QString m_tableUnique;     // the table the SQL reads whole, empty otherwise
    QString m_cleUnique;       // the only key field, empty otherwise
    std::shared_ptr<const DialecteSQL> m_dialecte;
    int m_taillePage = 200;
    QStringList m_colonnesLues;
    std::shared_ptr<const std::atomic<quint64>> m_ouverture;
    quint64 m_numeroOuverture = 0;
};
