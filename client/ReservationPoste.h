#pragma once

#include <QList>
#include <QString>

#include <atomic>

class SGBD;

// Only one sending client works for an installation at a time. Its claim is one DmdInterProcess row
// (DestinationReservationClient, IdNumber) whose Infos names the holding process; the holder beats
// it (Param1, Date) every IntervalleBattementMs. A client that finds a claim refuses while the holder
// lives: known at once when the holder ran on this machine since its last boot (its process is looked
// up), else when the beat moves while the claimant watches it. A dead holder's claim is taken over
// by a conditional update, so that of two claimants one only gets it.
class ReservationPoste
{
public:
    static constexpr int IntervalleBattementMs = 2000;
    // Longer than a beat plus the watcher's longest wait to reconnect after a database restart.
    static constexpr int DelaiObservationMs = 12000;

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

    const QString& Description() const { return m_description; }
    // A claim's text without the part that only tells processes apart (for the log).
    static QString NomLisible(const QString& description);
    enum class EtatDetenteur
    {
        Vivant,  // a process of this machine that still runs
        Disparu, // ran on this machine since its last boot (or before it) and is gone
        Inconnu, // another machine's: only its beat tells
    };
    static EtatDetenteur Etat(const QString& description);

private:
    struct Ligne
    {
        int idAuto = 0;
        int battements = 0;
        QString infos;
    };
    QList<Ligne> LireLignes(SGBD& sgbd) const;
    void Inserer(SGBD& sgbd);
    bool Reprendre(SGBD& sgbd, const Ligne& ligne);
    // Watches the holder's beat; true when it moved (or the row changed hands).
    bool DetenteurBat(SGBD& sgbd, const Ligne& ligne, const std::atomic_bool* arret, bool* arrete);

    int m_idNumber;
    int m_delaiObservationMs;
    QString m_description;
    int m_idAuto = 0; // the claim row once held
};
