#pragma once

#include <QList>
#include <QString>

#include <atomic>

class SGBD;

// Only one sending client works for an installation at a time. Its claim is one DmdInterProcess row
// (DestinationReservationClient, IdNumber) whose Infos names the holding process; the holder beats
// it every IntervalleBattementMs: Param1 counts the beats, Param2 holds the holder's steady clock in
// seconds (Date its wall clock, for the purge of old rows). A client that finds a claim refuses while
// the holder lives, which only its beat shows: a process number means something only to a process
// of the same pid namespace, and a stopped process (a frozen machine) still has one. A holder of
// this machine and clock is dead at once when its beat is older than the watch, or when its process
// is gone from this namespace; it is alive at once when its process runs and it beat just now;
// otherwise its beat is watched. A dead holder's claim is taken over by a conditional update, so
// that of two claimants one only gets it.
//
// The holder works only while it holds a lease: DureeBailMs from its last beat that reached the
// database, shorter than any watch, so that a holder that lost its claim unseen (stopped, cut off)
// begins no mail after a claimant could have judged it dead.
class ReservationPoste
{
public:
    static constexpr int IntervalleBattementMs = 2000;
    // Longer than a beat plus the watcher's longest wait to reconnect after a database restart.
    static constexpr int DelaiObservationMs = 12000;
    // Two beats short of the watch, and of the one-second rounding of the beat's clock.
    static constexpr int DureeBailMs = DelaiObservationMs - 2 * IntervalleBattementMs;

    enum class Issue
    {
        Prise,
        Occupee,
        Abandon, // stopped while watching
    };

    explicit ReservationPoste(int idNumber, int delaiObservationMs = DelaiObservationMs);

    // Takes the claim. Occupee: *detenteur names the living holder. Throws ErreurBaseDeDonnees.
    Issue Prendre(SGBD& sgbd, QString* detenteur, const std::atomic_bool* arret = nullptr);
    // One beat; false when the claim is no longer this process's (*detenteur then names the one that
    // holds it, if any). Throws ErreurBaseDeDonnees when the database cannot be reached.
    bool Battre(SGBD& sgbd, QString* detenteur);
    // Gives the claim up (nothing when another took it).
    void Liberer(SGBD& sgbd);
    // Whether the claim is still this process's, before a round of mails: a read while the lease
    // runs, else a beat that renews it. Throws ErreurBaseDeDonnees.
    bool Confirmer(SGBD& sgbd, QString* detenteur);
    // The beat as one statement, to run in another transaction: it changes one row while the claim
    // is this process's. BattementValide then renews the lease from `debutMs` once it is committed.
    QString RequeteBattement(const SGBD& sgbd, qint64* debutMs) const;
    void BattementValide(qint64 debutMs);
    // From any thread: whether a mail may begin (the lease runs).
    bool BailValide() const;

    const QString& Description() const { return m_description; }
    // The holder whose claim this one took over (empty when the claim was free): the last one that
    // may have left hand-overs to settle.
    const QString& Precedent() const { return m_precedent; }
    // A claim's text without the part that only tells processes apart (for the log).
    static QString NomLisible(const QString& description);
    enum class EtatDetenteur
    {
        Vivant,  // a process of this pid namespace that runs and beat just now
        Disparu, // its beat is older than the watch, or it ran on this machine and is gone
        Inconnu, // only its beat, watched for a while, tells
    };
    // `battementS`: the holder's clock at its last beat (Param2). *observationMs: how long an
    // Inconnu holder is watched (less than the whole watch when its beat's age is known).
    static EtatDetenteur Etat(const QString& description, qint64 battementS, int delaiObservationMs,
                              qint64* observationMs = nullptr);
    // The seconds of the clock the beats carry.
    static qint64 SecondesHorloge();

private:
    struct Ligne
    {
        int idAuto = 0;
        int battements = 0;
        qint64 horloge = 0; // Param2
        QString infos;
    };
    QList<Ligne> LireLignes(SGBD& sgbd) const;
    void Inserer(SGBD& sgbd);
    bool Reprendre(SGBD& sgbd, const Ligne& ligne);
    void NommerDetenteur(SGBD& sgbd, QString* detenteur) const;
    // Watches the holder's beat; true when it moved (or the row changed hands).
    bool DetenteurBat(SGBD& sgbd, const Ligne& ligne, qint64 observationMs, const std::atomic_bool* arret,
                      bool* arrete);

    int m_idNumber;
    int m_delaiObservationMs;
    QString m_description;
    QString m_precedent;
    int m_idAuto = 0;                             // the claim row once held
    std::atomic<qint64> m_dernierBattementMs{-1}; // Horloge time at the start of the last beat that held
};
