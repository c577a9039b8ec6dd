#pragma once

#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>

class SGBD;

// The identifier counters of the one-row table Compteurs: the only source of the row numbers the
// program hands out itself (folders, messages, recipients, imports, campaigns...).
//
// A draw is atomic on its own: "update Compteurs set [c] = [c] + n" and the read-back of [c] run
// in one transaction on the caller's connection, so two connections never get overlapping
// blocks. Around it, while the workstation-lock object exists (DefinirVerrouPosteActif), the
// Verrou flag of the row is taken as other workstations expect; a draw releases the flag only
// when it took it itself.
//
// Statements pass through the SGBD object's operations (translation, lock); the object's lock is
// held for the draw's short transaction. One object may serve several threads, each drawing on
// its own connection. Draw before opening a transaction of your own on the connection: on
// SQLite a draw inside it joins it, but on MySQL beginning the draw's transaction would commit it.
class CompteursIdentifiants
{
public:
    static constexpr int NombreTentativesVerrou = 1000;
    static constexpr int AttenteEntreTentativesMs = 10;

    explicit CompteursIdentifiants(SGBD& sgbd);

    // Reserves `increment` (at least 1) consecutive numbers of the counter column `colonne` and
    // returns the last: the caller uses (result - increment + 1) to result. Throws
    // ErreurBaseDeDonnees for an unknown counter, an increment below 1, a missing Compteurs row or
    // any database error (the flag taken by this draw is released first). On SQLite a draw waits
    // up to SGBDSQLite::DelaiEcritureCourteMs for a file other writers keep busy, then says so.
    int ObtenirNouvelIndice(const QString& colonne, const QSqlDatabase& connexion, int increment = 1);

    // Takes the Verrou flag: up to NombreTentativesVerrou conditional updates 10 ms apart, for no
    // longer than their pauses together however slow each update is. True
    // when this call turned it from 0 to 1. When the flag stays taken for the whole wait, it is
    // held to be left by a workstation that ended without releasing it: this call takes it over
    // (and answers true), so only the first draw after such a crash waits.
    // On MySQL a live draw holds a server-side lock with the flag, which ends with its session: the
    // call tries for that lock only (the same tries and pauses), then sets the flag; a
    // flag nobody holds the lock for (its draw died, or the program gave its statements up and the
    // server ran them later) is taken over at once.
    bool VerrouillerCompteurs(const QSqlDatabase& connexion);
    // Clears the flag (unconditionally: call it only when VerrouillerCompteurs answered true), and
    // on MySQL frees the server-side lock, even when the flag could not be cleared.
    void DeverrouillerCompteurs(const QSqlDatabase& connexion);

    // Whether draws take the Verrou flag: set while the workstation-lock object exists (from the
    // main window's first show to its hide); numbers are drawn without the flag before and after.
    void DefinirVerrouPosteActif(bool actif) { m_verrouPosteActif = actif; }
    bool VerrouPosteActif() const { return m_verrouPosteActif; }

    // The wait of VerrouillerCompteurs, shortened by tests.
    void DefinirAttenteVerrou(int tentatives, int attenteMs);
    // The wait for a busy SQLite file, shortened by tests.
    void DefinirAttenteFichierOccupe(int attenteMs) { m_attenteFichierMs = attenteMs; }

    // The counter columns of Compteurs (Indice Auto and Verrou are not counters).
    static bool EstColonneCompteur(const QString& colonne);

private:
    // The connection, opened through the object when it is closed.
    QSqlDatabase Ouvrir(const QSqlDatabase& connexion);
    int TirerSousVerrou(const QString& colonne, const QSqlDatabase& connexion, int increment);
    int Tirer(const QString& colonne, const QSqlDatabase& connexion, int increment);
    // Begins the draw's transaction (on SQLite, holding the write lock); false inside the caller's.
    bool Commencer(QSqlDatabase& connexion);
    bool VerrouillerCompteursServeur(const QSqlDatabase& connexion);
    void LibererVerrouServeur(const QSqlDatabase& connexion);

    SGBD& m_sgbd;
    std::atomic<bool> m_verrouPosteActif{false};
    std::atomic<int> m_tentatives{NombreTentativesVerrou};
    std::atomic<int> m_attenteMs{AttenteEntreTentativesMs};
    std::atomic<int> m_attenteFichierMs;
    // One draw of this object's threads at a time under the flag. A plain mutex and condition, not
    // a timed mutex: the thread sanitizer follows their waits, not a timed mutex's (clocklock).
    std::mutex m_gardeTour;
    std::condition_variable m_tourLibre;
    bool m_tourPris = false; // under m_gardeTour
};
