#pragma once

#include "client/ExclusionsDestinataires.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

class CompteursIdentifiants;
class SGBD;
struct ParametresPosteClient;

// Sends one campaign of this installation from where it stands to its end.
//
// Hand-over bookkeeping, so that no recipient is ever sent twice: before the SMTP transaction the
// recipient's detail row is written with StatutDetailRemise (committed); after it, one
// transaction gives the row its final Status and moves the campaign's counters and Indice Email
// Envoye to that recipient. Recipients go in Indice Auto order, so a restarted client resumes
// after Indice Email Envoye; a row still marked StatutDetailRemise is the one hand-over a crash
// interrupted: it is reported, counted as an error and not sent again.
class EnvoiCampagne
{
public:
    // Status of a detail row while its mail is being handed over (never left once the outcome is
    // known).
    static constexpr int StatutDetailRemise = -1;

    enum class Fin
    {
        Terminee,
        Annulee,
        EnPause, // by a command, or on a server-level failure
        Arret,   // the client is quitting; the campaign stays Running and resumes on restart
        Abandon, // the campaign is not this client's to send any more (gone, moved by someone else)
    };

    struct Liens
    {
        // Run between recipients; handles the demands that arrived (it paces itself).
        std::function<void()> traiterDemandes;
        // A line for the program's sending log.
        std::function<void(const QString&)> journal;
        const std::atomic_bool* arret = nullptr;        // quit asked: stop before the next recipient
        const std::atomic_bool* interruption = nullptr; // abandon a transaction under way
    };

    EnvoiCampagne(SGBD& sgbd, CompteursIdentifiants& compteurs, const ParametresPosteClient& poste,
                  Liens liens);

    Fin Envoyer(int indiceSuivi);

    // The workstation's settings were read again: the next mail uses them.
    void SignalerParametresModifies() { m_parametresModifies = true; }

    // Detail rows an earlier run left in StatutDetailRemise: each is reported, set to
    // StatutDetailErreur and counted in Nb Err. Returns how many there were.
    int ReprendreRemisesInterrompues(int indiceSuivi);

    // When the database connection was lost while a recipient's record was written, that record
    // is kept here and written once the database is back (before any repair could take the
    // recipient for an interrupted hand-over). Throws ErreurBaseDeDonnees.
    void EcrireIssueEnAttente();

private:
    struct Increments
    {
        int envoyes = 0;
        int erreurs = 0;
        int invalides = 0;
        int listeRouge = 0;
        int exclus = 0;
    };

    // A record the lost connection took along: the recipient's outcome, or (supprimer) the removal
    // of a hand-over mark whose mail never left.
    struct IssueEnAttente
    {
        int indiceSuivi = 0;
        int indiceAuto = 0;
        QString email;
        int statut = 0;
        Increments increments;
        bool supprimer = false;
    };

    bool Arreter() const;
    // Removes a hand-over mark whose mail never reached the server.
    void SupprimerRemise(int indiceSuivi, int indiceAuto);
    void MettreAJourCompteurs(int indiceSuivi, const Increments& increments, int indiceAuto,
                              const QString& email);
    void EcrireIssue(int indiceSuivi, int indiceAuto, const QString& email, int statut,
                     const Increments& increments);
    void Journaliser(const QString& ligne);
    // Waits the pause between sessions, returning early on a quit or when the campaign leaves
    // Running (returns that Status then).
    int AttendreEntreSessions(int indiceSuivi, int secondes);

    SGBD& m_sgbd;
    CompteursIdentifiants& m_compteurs;
    const ParametresPosteClient& m_poste;
    Liens m_liens;
    ExclusionsDestinataires m_exclusions;
    bool m_parametresModifies = false;
    std::optional<IssueEnAttente> m_issueEnAttente;
};
