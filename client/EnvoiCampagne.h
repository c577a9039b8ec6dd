#pragma once

#include "campaigns/EnvoyeurSmtp.h"
#include "client/ExclusionsDestinataires.h"
#include "client/JournalRemises.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class CompteursIdentifiants;
struct CampagneClient;
class GroupeConnexionsSmtp;
class QElapsedTimer;
class ModeleMail;
class ReservationPoste;
class SGBD;
struct ParametresPosteClient;

// Sends one campaign of this installation from where it stands to its end.
//
// Hand-over bookkeeping, so that no recipient is ever sent twice: before the SMTP transaction the
// recipient's detail row is written with StatutDetailRemise (committed); afterwards the row gets its
// final Status and the campaign's counters and Indice Email Envoye move. When the workstation waits
// nothing between sessions, up to four connections send at once in rounds of one mail each: one
// transaction records the outcomes of a round together with the marks of the next, so that a crash
// leaves at most one mark per connection. Recipients go in Indice Auto order, so a restarted client
// resumes after Indice Email Envoye (a recipient met again whose row exists is never sent again);
// a row still marked StatutDetailRemise is a hand-over a crash interrupted: it is reported, counted
// as an error and not sent again.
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
        // A mail whose connection was closed (or could not be opened) before it left goes again on
        // a new connection; after this many tries the server counts as unreachable and the campaign
        // pauses. Between tries that reach nothing the wait doubles from the first one.
        int tentativesConnexion = 5;
        int premiereAttenteReconnexionMs = 500;
        // The workstation's claim (none: not looked at). It is confirmed before every round, held
        // by every transaction that writes, and a mail begins (and its end leaves) only while its
        // lease runs. Once it is lost nothing more is written, and reservationPerdue is told who
        // holds it now.
        ReservationPoste* reservation = nullptr;
        std::function<void(const QString&)> reservationPerdue;
    };

    EnvoiCampagne(SGBD& sgbd, CompteursIdentifiants& compteurs, const ParametresPosteClient& poste,
                  Liens liens);

    Fin Envoyer(int indiceSuivi);

    // The workstation's settings were read again: the next mail uses them.
    void SignalerParametresModifies() { m_parametresModifies = true; }

    // Detail rows an earlier run left in StatutDetailRemise: each is reported, set to
    // StatutDetailErreur and counted in Nb Err. Returns how many there were.
    int ReprendreRemisesInterrompues(int indiceSuivi);
    // Removes the marks whose mail the hand-over journal says never left and keeps the resume point
    // before the first of them that has no outcome (returned; 0 when none).
    int RetirerRemisesNonParties(int indiceSuivi, const QHash<int, JournalRemises::Entree>& journal);

    // When the database connection was lost, or an error stopped the campaign, while outcomes
    // were known but not yet recorded, they are kept here and written once the database is back
    // (before any repair could take the recipients for interrupted hand-overs). Throws
    // ErreurBaseDeDonnees.
    void EcrireIssueEnAttente();

    // How many SMTP connections the campaign uses at once: up to four when no wait separates the
    // sessions, else one.
    static int NombreConnexions(const ParametresPosteClient& poste);

    struct Envoi; // one recipient's mail on one connection, from its choice to its outcome

private:
    struct Increments
    {
        int envoyes = 0;
        int erreurs = 0;
        int invalides = 0;
        int listeRouge = 0;
        int exclus = 0;
    };

    struct Issue
    {
        int indiceAuto = 0;
        QString email;
        int statut = 0;
        Increments increments;
    };

    // What one transaction records: outcomes (only on rows still in hand-over), marks of mails that
    // never left to remove, the counts of recipients left out, the new hand-over marks; Indice Email
    // Envoye only ever moves up, to indiceIssues and indiceExclus.
    struct Lot
    {
        QList<Issue> issues;
        QList<int> remisesASupprimer;
        int indiceIssues = 0;
        Increments exclus;
        int indiceExclus = 0;
        QList<std::pair<int, QString>> remises; // Indice Auto, address
        bool reprise = false;                   // written again after a lost connection
        bool vide() const
        {
            return issues.isEmpty() && remisesASupprimer.isEmpty() && remises.isEmpty() &&
                   indiceIssues == 0 && indiceExclus == 0;
        }
    };

    // SQL added to the counters' increments, and the last address's value (empty: unchanged).
    struct Conditionnels
    {
        QStringList envoyes;
        QStringList erreurs;
        QString dernier;
    };

    struct IssuesTour
    {
        std::optional<std::pair<int, QString>> panne; // the server failed: code and reason
        bool interrompu = false;
        QList<Envoi> nonTentes; // marked, never begun (the round stopped first)
        // Marked, their connection closed before they left: they go again with the next round.
        QList<Envoi> aReprendre;
        QString fermeture; // why the last of them failed
        int echecsMax = 0; // the most tries one of them has had
        int remis = 0;     // mails the server answered (taken or refused)
        // One of them failed on a connection of its own (not opened, or closed before its first
        // mail): the server may be unreachable, not just done with a connection.
        bool connexionNeuve = false;
    };

    bool Arreter() const;
    // Whether mails may begin (empty: always).
    std::function<bool()> Bail() const;
    // False (the loss told) when the claim is no longer this client's.
    bool ReservationTenue();
    void PerdreReservation(const QString& detenteur);
    // The claim's beat in the open transaction (the start of the beat, for ReservationBattue once
    // committed); throws ErreurBaseDeDonnees, the loss told, when the claim is another's.
    qint64 TenirReservation();
    void ReservationBattue(qint64 debutMs);
    // The hand-over journal this client writes for the campaign, or (precedent) the one the holder
    // it took the workstation over from wrote (empty when it took a free claim).
    QString CheminJournal(int indiceSuivi, bool precedent = false) const;
    // What the journals of this client and of its predecessor say; files of others are stale.
    QHash<int, JournalRemises::Entree> LireJournalFiable(int indiceSuivi) const;
    void SupprimerJournaux(int indiceSuivi) const;
    // After the workstation was lost: this client's journal goes.
    void OublierJournalSiDeplace(int indiceSuivi) const;
    // The recipients after `depuis` that have a detail row (an outcome): never sent again.
    QSet<int> DejaAtteints(int indiceSuivi, int depuis);
    // Marks of a round: announced in the journal when it is kept, then into the lot (false, and
    // nothing marked, when that write failed).
    static bool AnnoncerTour(JournalRemises& journal, const QList<Envoi>& envois, Lot& lot);
    static void MarquerTour(const QList<Envoi>& envois, Lot& lot);
    // What the journal must still say between two rounds: `prets` marked and not begun, the lot's
    // outcomes not yet committed.
    static QByteArray LignesVivantes(const QList<Envoi>& prets, const Lot& lot);
    // Whether each mail's mark was written (lot.remises after the transaction).
    static QList<Envoi> RetenirMarques(QList<Envoi> envois, const Lot& lot);
    // The round's outcomes into the lot (to write with the next marks).
    IssuesTour ClasserTour(int indiceSuivi, const QList<Envoi>& envois, Lot& lot, int& mailsDansSession);
    // The SMTP connections the workstation's settings ask for.
    std::unique_ptr<GroupeConnexionsSmtp> NouveauGroupe() const;
    // What a recipient left out adds to the counters (nothing when it is to be sent).
    static Increments IncrementsExclusion(ExclusionsDestinataires::Motif motif);
    // A round no other is in flight with: its connections build the mails and open the
    // transactions while the lot (with its marks) is committed. Returns the round with the marks
    // written; the lot is then empty.
    QList<Envoi> PreparerTour(int indiceSuivi, const ModeleMail& modele, QList<Envoi> envois,
                              GroupeConnexionsSmtp& groupe, Lot& lot);
    // `prets` goes out while the lot is committed (first, when the database seemed lost) and
    // `suivants` is opened; `pendantLaLivraison` runs on this thread meanwhile. Returns whether the
    // database seemed lost meanwhile.
    bool LivrerTour(int indiceSuivi, const ModeleMail& modele, QList<Envoi>& prets, QList<Envoi>& suivants,
                    GroupeConnexionsSmtp& groupe, JournalRemises& journal, Lot& lot, bool baseDouteuse,
                    const std::function<void()>& pendantLaLivraison);
    // The checks before a round: a quit, the demands that arrived, the campaign's Status (read
    // before each mail on one connection, at most every 20 ms on several). The end to return, if
    // any; `solder` records what is known first.
    std::optional<Fin> ControlerAvantTour(int indiceSuivi, const GroupeConnexionsSmtp& groupe,
                                          QElapsedTimer& depuisControle, const std::function<void()>& solder);
    // A single connection whose session is full closes it, and waits the pause between sessions
    // (what is known written first). False when the round must stop there: a quit, or the campaign
    // left Running meanwhile (the next checks say how).
    bool ChangerDeSessionSiPleine(int indiceSuivi, GroupeConnexionsSmtp& groupe, int& mailsDansSession,
                                  QElapsedTimer& depuisControle, const std::function<void()>& ecrire);
    static void CompterExclu(const Increments& increments, int indiceAuto, Lot& exclus);
    // Recipients left out after a round, counted once no round is in flight (the resume point may
    // pass them then).
    static void VerserExclus(Lot& exclusEnAttente, Lot& lot);
    // How sending ends when the campaign left Running (logged, and notices posted on a cancel).
    Fin FinSelonStatut(int indiceSuivi, int statut);
    // The campaign read, moved to Running and its interrupted hand-overs reported; false when it is
    // not this client's to send.
    bool Demarrer(int indiceSuivi, CampagneClient& campagne);
    // " and (...)" for the message's recipient filter (none for a test campaign).
    QString FiltreDestinataires(const CampagneClient& campagne);
    // Every recipient done: the campaign ends (logged with its counts).
    Fin Terminer(int indiceSuivi);
    struct Passe;
    enum class EtapeTour
    {
        Suite,       // a round is prepared
        Recommencer, // the checks at the top of the loop run again
        Arret,
    };
    // The lot written and emptied.
    void EcrireEtVider(Passe& passe);
    // Every early end records what is known first, the marks of the prepared round removed.
    void Solder(Passe& passe);
    // One round: the recipients left out up to the next mail, then the mails of the connections.
    // Left-out recipients after a mail of the round wait for the next one, so that the resume
    // point never passes a mail whose mark a server failure removes. False when the checks at the
    // top of the loop must run again (after a wait between sessions), or on a quit.
    bool ChoisirTour(Passe& passe, QList<Envoi>& envois, Lot& exclus);
    // The workstation's settings changed: new connections.
    void RenouvelerConnexions(Passe& passe);
    // No round in flight: one is chosen, its marks committed, its transactions opened.
    EtapeTour PreparerPremierTour(Passe& passe);
    // The round after the prepared one, announced in the journal (empty when not anticipated).
    QList<Envoi> ChoisirSuivants(Passe& passe, Lot& exclusSuivants);
    // After a round: its outcomes into the lot, the next round prepared; the end, if it is one.
    std::optional<Fin> ConclureTour(Passe& passe, QList<Envoi> suivants, const Lot& exclusSuivants,
                                    const std::function<Fin(int, const QString&)>& mettreEnPause);
    // The recipients after `depuis`, in rounds; every known outcome is written before it returns.
    Fin EnvoyerDestinataires(int indiceSuivi, int depuis, const QString& table, const QString& filtre,
                             const ModeleMail& modele, Lot& lot,
                             const std::function<Fin(int, const QString&)>& mettreEnPause);
    void MettreAJourCompteurs(int indiceSuivi, const Increments& increments, int indiceAuto,
                              const QString& email);
    QString RequeteCompteurs(int indiceSuivi, const Increments& increments, int indiceAuto,
                             const Conditionnels& conditionnels) const;
    QString RequeteRemises(int indiceSuivi, const QList<std::pair<int, QString>>& remises) const;
    QString RequeteIssues(int indiceSuivi, const QList<const Issue*>& groupe, const QString& date) const;
    static QMap<int, QList<const Issue*>> GrouperIssues(const Lot& lot);
    // One transaction. A new mark whose row already exists (an earlier run reached it) is left out
    // of lot.remises: its mail is not sent. On any failure the outcomes and the marks are kept for
    // EcrireIssueEnAttente, then the error goes on.
    void EcrireLot(int indiceSuivi, Lot& lot);
    // Notice 4 once the counters moved, at most once a second unless forced (a later one is owed
    // until posted): the program's queue shows them.
    void SignalerCompteurs(bool forcer);
    void EcrireLotParRequetes(int indiceSuivi, Lot& lot);
    // MySQL: the whole transaction in one round trip. False (rolled back) when a statement was
    // refused; a lost connection throws.
    bool EcrireLotEnUnAller(int indiceSuivi, const Lot& lot);
    void InsererRemises(int indiceSuivi, Lot& lot);
    void Journaliser(const QString& ligne);
    // Waits the pause between sessions, returning early on a quit or when the campaign leaves
    // Running (returns that Status then).
    int AttendreEntreSessions(int indiceSuivi, int secondes);
    int AttendrePendant(int indiceSuivi, qint64 ms);
    // A mail to try again after its connection closed; its mark stays. False when its tries are
    // spent (the server is unreachable).
    bool Reprendre(const Envoi& envoi, const EnvoyeurSmtp::Resultat& resultat, IssuesTour& issues) const;
    // Before a round that tries again mails of a closed connection: a wait when a new connection
    // failed and nothing went through, or when a mail already failed more than once (what is known
    // written first).
    void AttendreAvantReprise(Passe& passe, const IssuesTour& issues);

    SGBD& m_sgbd;
    CompteursIdentifiants& m_compteurs;
    const ParametresPosteClient& m_poste;
    Liens m_liens;
    ExclusionsDestinataires m_exclusions;
    bool m_parametresModifies = false;
    bool m_reservationPerdue = false;
    std::unique_ptr<Lot> m_lotEnAttente; // what is still to write, of campaign m_suiviEnAttente
    int m_suiviEnAttente = 0;
    qint64 m_dernierAvisCompteursMs = -1;
    bool m_compteursASignaler = false;
};
