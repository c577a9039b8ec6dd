#pragma once

#include "database/SGBDDbExpress.h"

#include <chrono>

class ErreurBaseDeDonnees;
struct sqlite3;

// The SQLite kind (14), through QSQLITE: the embedded default, data/email.db under the
// installation root. Every connection runs in WAL mode with a busy timeout of DelaiOccupeMs.
// Dates are written 'yyyy-mm-dd' and date-times 'yyyy-mm-dd hh:mm:ss' (text that sorts as time).
class SGBDSQLite : public SGBDDbExpress
{
public:
    static constexpr int DelaiOccupeMs = 5000;
    // What a short write that must not fail for a busy file waits (AttenteEcritureCourte): a commit
    // of another writer on a loaded disk can take seconds, and several may come first.
    static constexpr int DelaiEcritureCourteMs = 60000;

    // While it exists, a statement of this SQLite connection waits up to `delaiMs` for a
    // file another connection writes, and looks every millisecond whether it is free. SQLite's own
    // wait looks after longer and longer sleeps (up to 100 ms): a writer that commits and begins
    // again at once would keep the file for as long as it goes on, and on a loaded disk that
    // outlasts any bound. A connection set not to wait (busy timeout 0), or of another driver, is
    // left as it is. Used from the connection's thread.
    class AttenteEcritureCourte
    {
    public:
        explicit AttenteEcritureCourte(const QSqlDatabase& connexion, int delaiMs = DelaiEcritureCourteMs);
        ~AttenteEcritureCourte();
        AttenteEcritureCourte(const AttenteEcritureCourte&) = delete;
        AttenteEcritureCourte& operator=(const AttenteEcritureCourte&) = delete;

    private:
        static int Attendre(void* attente, int essai);

        sqlite3* m_base = nullptr;
        int m_delaiAvant = 0;
        int m_delaiMs;
        std::chrono::steady_clock::time_point m_debut;
    };
    // Whether the error is SQLite's "the file is busy" (its wait ran out).
    static bool EstOccupe(const ErreurBaseDeDonnees& erreur);

    // A given connection gets the busy timeout (closed) or the pragmas (already open; throws
    // ErreurBaseDeDonnees when they fail).
    explicit SGBDSQLite(QObject* proprietaire = nullptr, const QSqlDatabase& connexion = {},
                        bool possedeConnexion = false);

    // The default database file: "email.db" in the data folder of the installation root.
    static QString CheminBaseParDefaut();
    // Sets the busy timeout option on a closed connection, or the WAL journal and busy timeout
    // pragmas on an open one. For connections opened outside SGBD.
    static void ConfigurerConnexion(QSqlDatabase& connexion);
    // Before a database file is opened: a missing folder is made 0700 and a missing file 0600 (the
    // settings rows hold passwords), so that its -wal and -shm files are 0600 too.
    static void PreparerFichierPrive(const QString& chemin);
    // Takes and gives back the write lock of an open connection, waiting the busy timeout for
    // another holder: throws ErreurBaseDeDonnees when the file cannot be written (read-only,
    // locked). Reading alone would start a program that fails at its first write.
    static void VerifierEcriture(QSqlDatabase& connexion);
    // Removes a -wal or -shm file that this user owns and may not write: SQLite made it with the
    // mode of a read-only database, and no connection of this user could use it; left there, it
    // would refuse the next start once the database is writable again.
    static void SupprimerCompagnonInutilisable(const QString& chemin);
    // What went wrong with the database file `chemin`, in plain words, and what to do about it;
    // the driver's text only for a failure of no known kind. `compagnonsAvant`: the -wal and -shm files
    // read-only before the refused open (see CompagnonsLectureSeule), which the open may have changed.
    static QString ExpliquerErreurFichier(const QString& chemin, const ErreurBaseDeDonnees& erreur,
                                          const QStringList& compagnonsAvant = {});
    // The -wal and -shm files beside the database file `chemin` that this user may not write. Noted
    // before an open: SQLite gives empty ones the database file's mode as it opens them, even when
    // the open then refuses to write.
    static QStringList CompagnonsLectureSeule(const QString& chemin);
    // SQLite's own handle of an open connection, for the work Qt's driver does not expose (bulk
    // statements, bytes as stored); null for another driver.
    static sqlite3* Poignee(const QSqlDatabase& connexion);

    // base: the file path; empty gives CheminBaseParDefaut() (its folder is created).
    bool Connecter(const QString& serveur, const QString& base, const QString& utilisateur,
                   const QString& motDePasse) override;
    QString TraduireSQL(const QString& sql) const override;
    QString FormaterDateSQL(const QDate& date) const override;
    QString FormaterDateHeureSQL(const QDateTime& dateHeure) const override;
    QString FormaterIdentifiantSQL(const QString& nom) const override;
    // DROP INDEX "index" (SQLite has no "... ON table" form).
    void SupprimerIndex(const QString& table, const QString& index) override;
    std::unique_ptr<SGBD> Cloner() const override;

    // Commits without a flush each (PRAGMA synchronous = NORMAL, on this connection and whenever it
    // is opened again): in WAL mode a killed process loses no committed transaction, only a crash
    // of the machine may lose the last ones. For the sending client, which commits per mail.
    void ValiderSansFlush();

protected:
    void ApresOuverture(QSqlDatabase& connexion) const override;
    QString ReecrireLigneScript(const QString& ligne) const override;

private:
    bool m_sansFlush = false;
};
