#pragma once

#include "database/ArretInstruction.h"

#include <QSqlDatabase>
#include <QString>
#include <QThread>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>

class SGBD;

// Long work of statements (10^6 rows) on a connection of its own, off the window's thread, that
// the user may stop. Stopping stops the statement under way on the server (MariaDB: KILL QUERY
// from another connection; SQLite: the connection interrupted) and rolls the work's transaction
// back before the end is reported, so that the outcome is known: done, or cancelled with nothing
// of it kept. Work that commits batches as it goes keeps the batches committed before the stop
// (Committees()), and nothing of the batch under way.
class TacheInstructions : public QThread
{
    Q_OBJECT

public:
    enum class Issue
    {
        EnCours,
        Faite,
        // Stopped, and its transaction (or batch under way) rolled back.
        Annulee,
        // A statement failed; its transaction rolled back. Erreur() says why.
        Echouee,
    };

    // Thrown by Contexte::Executer once the work is asked to stop.
    using Arret = ArretInstruction::Arret;

    // What the work sees, on the worker thread.
    class Contexte
    {
    public:
        explicit Contexte(TacheInstructions& tache) : m_tache(tache) {}
        SGBD& Sgbd() const;
        QSqlDatabase Connexion() const;
        // Runs one statement; throws Arret when the work was asked to stop, before or during it.
        int Executer(const QString& sql);
        // Runs `lot` in a transaction of its own, committed unless the work is stopped meanwhile
        // (then rolled back and Arret thrown). Not nested: for work made without its own transaction.
        void Lot(const std::function<void()>& lot);
        // Counts rows, as a stoppable statement.
        int Compter(const QString& sql);
        // The first value of the statement's first row (null without a row), as a stoppable statement.
        QVariant Lire(const QString& sql);
        // The values of the statement's first row (empty without a row), as a stoppable statement.
        QVariantList LireLigne(const QString& sql);
        // Done share of the work (0-100), as the rows committed say; shown by the dialog.
        void Progression(double faits, double total);
        // Rows the work made permanent so far (batches committed).
        void AjouterCommittees(double lignes);

    private:
        TacheInstructions& m_tache;
        bool m_lot = false;
    };

    using Travail = std::function<void(Contexte&)>;

    // Hooks of the screens, called on the worker thread.
    struct Affichage
    {
        std::function<void(int pourcent)> progression;
        // Last call of the run (the progress dialog's protocol).
        std::function<void(bool reussi)> terminer;
    };

    // `transaction`: the whole work is one transaction, committed at its end; false: the work
    // makes its own batches (Contexte::Lot).
    TacheInstructions(const SGBD& sgbd, Travail travail, bool transaction = true);
    // Stops the work and waits for its end.
    ~TacheInstructions() override;

    void DefinirAffichage(Affichage affichage) { m_affichage = std::move(affichage); }
    // Whether the work reports its progress (else the dialog animates its bar).
    void DefinirProgression(bool signalee) { m_progressionSignalee = signalee; }
    bool ProgressionSignalee() const { return m_progressionSignalee; }

    // Any thread: asks the work to stop and stops its statement under way on the server. The
    // outcome is known once the thread has finished.
    void Arreter();
    bool ArretDemande() const;

    // Once finished.
    Issue Resultat() const { return m_issue; }
    const QString& Erreur() const { return m_erreur; }
    // The failure was the loss of the server (ErreurBaseDeDonnees::ConnexionPerdue): what became
    // of a statement under way then is not known here.
    bool ConnexionPerdue() const { return m_connexionPerdue; }
    double Committees() const { return m_committees; }
    // The end in words for the user: what was done, or that it was cancelled and nothing of it
    // kept (`quoi` names the work: "The deletion"), or why it failed.
    QString TexteIssue(const QString& quoi) const;

    // Runs the work under what the program registered for it (the progress dialog with Cancel,
    // where the screens are linked), or, where nothing was registered or off the window's thread,
    // on the task's thread while the caller waits.
    using Lanceur = std::function<void(TacheInstructions& tache, const QString& titre)>;
    static void DefinirLanceur(Lanceur lanceur);
    // A runner is registered and the caller is the window's thread (a worker runs its statements
    // itself).
    static bool LanceurDefini();
    void Lancer(const QString& titre);

protected:
    void run() override;

private:
    void Valider();
    void Annuler();

    const SGBD& m_source;
    Travail m_travail;
    bool m_transaction;
    Affichage m_affichage;
    bool m_progressionSignalee = false;

    std::unique_ptr<SGBD> m_sgbd;
    ArretInstruction m_arret;
    mutable std::mutex m_verrou;

    Issue m_issue = Issue::EnCours;
    QString m_erreur;
    bool m_connexionPerdue = false;
    double m_committees = 0;
    // A statement of work without a transaction of its own ran outside a batch: it stays done.
    bool m_horsLot = false;
};
