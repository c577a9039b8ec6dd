#pragma once

#include "database/dataset/LecteurPages.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

// Reads a paged dataset's pages and counts its rows on a connection of its own, in a thread of its
// own, so that a grid never waits for them. The connection is a copy of the dataset's (the same
// file or server, opened with the kind's settings: WAL and busy time-out on SQLite), made and
// removed inside the thread. Every request carries the dataset's generation: one that a later
// generation made stale is dropped unread. A request made before the dataset closed (as a change of
// its table's structure does first) stops before its next statement. On SQLite a request's
// statements read one state of the table, so that none is prepared on columns that changed since;
// on any server, rows under columns other than the dataset's are refused by its page reader.
// A statement of a request that a later generation makes stale is stopped on the server at once
// (BorneRequete::Arreter), not left running there. Its connection has no bound: a list whose
// statements take long fills once they end. Answers come back as signals on the owner's thread.
class ChargeurLignes : public QObject
{
    Q_OBJECT

public:
    // `source` is the dataset's connection; it must stay registered while the loader lives.
    explicit ChargeurLignes(const QSqlDatabase& source, QObject* parent = nullptr);
    // Waits for the statement under way, stopped on the server, or its connection cut when the
    // server takes no order; the requests still queued are dropped. At the session's end, a server
    // found away is not waited for at all: the loader's connection is cut, even in its greeting.
    ~ChargeurLignes() override;

    // Whether another connection to the same data can be made (an in-memory SQLite database
    // cannot: its copy would be another, empty database).
    static bool PeutCharger(const QSqlDatabase& connexion);
    // Tests only: called in a loader's thread before each statement of a request, before the loader
    // looks whether its dataset closed meanwhile; a test holds a loader there to change the table.
    using AvantInstruction = std::function<void(const QString& sqlAccess)>;
    static void DefinirAvantInstruction(AvantInstruction rappel);
    const QString& NomSource() const { return m_nomSource; }
    // Whether a request asked is not yet over: its answers (or its being dropped) not yet told on
    // the owner's thread.
    bool Occupe() const { return m_enCours > 0; }

    // Opens the loader's connection ahead of its first request.
    void Connecter(quint64 generation, const LecteurPages& lecteur);
    // Requests of earlier generations are dropped from now on.
    void DefinirGeneration(quint64 generation);
    // `premieres`: the rows of the page a view waits for, told first (debutPageLu) when the page is
    // read forward from its start, and again as they double when `croissant`; 0: the page at once.
    void DemanderPage(quint64 generation, int numeroPage, const LecteurPages& lecteur,
                      const LecteurPages::Voisinage& voisinage, int premieres = 0, bool croissant = false);
    // The estimate first (when one can be told), then the exact number.
    void DemanderCompte(quint64 generation, const LecteurPages& lecteur);
    // Where a row is shown before its place is known (DemanderPosition): `nombre` rows known or
    // estimated, and the place it likely has (-1: told from the order's values).
    struct Estimation
    {
        qint64 nombre = -1;
        qint64 position = -1;
        // Its place counted by another loader (placeACompter), so that a later search is not
        // held behind a count a statement cannot leave.
        bool compterAilleurs = false;
    };
    // The first row that meets the condition, counted from `repere` or from the end when `total` is
    // the exact number of rows, with the page it is on. With an estimation, the row and its
    // neighbours, read by key, come first (blocLu) when its place needs a count.
    void DemanderPosition(quint64 generation, const LecteurPages& lecteur,
                          const LecteurPages::Terme& condition, const LecteurPages::Repere& repere,
                          qint64 total, const Estimation& estimation);
    // The last page, the rows counted first when `total` (their exact number) is not known.
    void DemanderFin(quint64 generation, const LecteurPages& lecteur, qint64 total);

Q_SIGNALS:
    void pageLue(quint64 generation, int numeroPage, const LecteurPages::Lignes& lignes);
    // The first rows of a page whose whole (pageLue) follows.
    void debutPageLu(quint64 generation, int numeroPage, const LecteurPages::Lignes& lignes);
    void compteLu(quint64 generation, qint64 nombre, bool exact);
    // Position -1 when no row meets the condition (then no page).
    void positionLue(quint64 generation, const LecteurPages::Position& trouvee, int numeroPage,
                     const LecteurPages::Lignes& page);
    // The row found and its neighbours before its place is counted: `position` is the place it is
    // likely at, `indice` its index in `bloc`.
    void blocLu(quint64 generation, qint64 position, int indice, const LecteurPages::Lignes& bloc,
                const LecteurPages::Rang& rang);
    // The row shown (blocLu), its place is to be counted elsewhere (DemanderPosition on its order's
    // values); no positionLue follows.
    void placeACompter(quint64 generation, const LecteurPages::Rang& rang);
    // The end of the rows: their exact number and the last page (empty when there are no rows).
    void finLue(quint64 generation, qint64 total, int numeroPage, const LecteurPages::Lignes& page);
    void erreur(quint64 generation, const QString& message);

private:
    using Travail = std::function<void(const LecteurPages::Executeur& executer)>;
    // Runs `travail` in the thread on the loader's connection unless its generation is stale;
    // a failure becomes the erreur signal.
    void Planifier(quint64 generation, const LecteurPages& lecteur, Travail travail);
    qint64 Placer(quint64 generation, const LecteurPages& lecteur, const LecteurPages::Rang& rang,
                  const LecteurPages::Repere& repere, qint64 total, const Estimation& estimation,
                  const LecteurPages::Executeur& executer);
    bool Perime(quint64 generation) const { return generation != m_generation.load(); }
    // Stops on the server the statement of a request whose generation is stale.
    void ArreterLecturePerimee();
    // At the session's end, cuts the request's wait on a server found away.
    void LibererDuServeurAbsent();
    // In the thread: the loader's connection, made and opened when it is not.
    void OuvrirConnexion(const LecteurPages& lecteur);
    void Repondre(std::function<void()> reponse);

    QString m_nomSource;
    QString m_nomConnexion;
    QByteArray m_pairServeur; // the server's address, as the source's socket had it; empty: none
    QThread m_fil;
    QObject* m_contexte = nullptr; // lives in the thread: requests run there
    QSqlDatabase m_connexion;      // used by the thread only
    std::atomic<quint64> m_generation{0};
    std::atomic<quint64> m_generationEnCours{0}; // of the request the thread runs; 0: none
    std::atomic<bool> m_connexionFaite{false};   // the thread made its connection (stoppable)
    int m_enCours = 0;                           // requests asked and not yet over; owner's thread only
};
