#pragma once

#include "database/ExecuteurTache.h"
#include "database/TacheInstructions.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class BpRollover;
class EmplacementImage;
class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;

// The modal progress dialog under which a worker thread runs while the rest of the program waits.
// A dialog serves one run and is deleted after it.
//
// The worker's contract: it reports only through synchronised calls (AppelSynchronise), reached
// through fTacheTraitement; it checks QThread::isInterruptionRequested() between units of work;
// and it ends with TerminerTravail: unless it was asked to stop, one synchronised call closes the
// dialog with OK (reporting a failure of its own first, so that the run does not count as done),
// then it sleeps in 250 ms steps until it is asked to stop.
//
// While the dialog shows, and afterwards while the runner waits for the worker's end, the main
// thread serves the worker's synchronised calls: it never blocks in QThread::wait() on a worker
// that may still make one.
class TfTacheTraitement : public QDialog, public ExecuteurTache
{
    Q_OBJECT

public:
    explicit TfTacheTraitement(QWidget* proprietaire = nullptr);
    ~TfTacheTraitement() override;

    // Starts the thread (made, not started) and returns once it has ended: true only when the
    // worker closed the dialog with OK and reported no failure. With `modal` false nothing shows
    // and the worker must end by itself. Fewer than 2 `lignes` hides the second message line.
    // A non-empty `texteConfirmation` is asked (Yes/No) before Cancel closes the dialog.
    bool ExecuterTache(QThread& tache, bool afficherAnnuler, bool animer, bool modal, int lignes,
                       const QString& caption, const QString& titre, const QString& texteConfirmation = {});

    // The whole starter: a dialog owned by `proprietaire` in fTacheTraitement for the run, then
    // deleted and fTacheTraitement cleared. The thread stays the caller's.
    static bool Lancer(QWidget* proprietaire, QThread& tache, bool afficherAnnuler, bool animer,
                       const QString& caption, const QString& titre, const QString& texteConfirmation = {});

    // As Lancer with Cancel, for a worker that can stop its statement under way: Cancel calls
    // `arreter` and the dialog stays, saying so, until the worker has ended.
    static bool LancerArretable(QWidget* proprietaire, QThread& tache, const std::function<void()>& arreter,
                                bool animer, const QString& caption, const QString& titre);
    // Long statements under the dialog with Cancel: Cancel stops the work (TacheInstructions::Arreter)
    // and the dialog stays, saying so, until the work has ended and its transaction is rolled
    // back. Returns the work's outcome. The program's runner of TacheInstructions::Lancer.
    static TacheInstructions::Issue LancerInstructions(QWidget* proprietaire, TacheInstructions& tache,
                                                       const QString& titre);
    // Tells the user the outcome of such a run in one box (`quoi` names the work).
    static void DireIssue(const TacheInstructions& tache, const QString& quoi);
    // A read that a question needs (a look-up, a count) the same way, on a connection of its own
    // without a transaction: true once done; a cancel or a failure is told (`quoi` names the read)
    // and gives false.
    static bool Lire(QWidget* proprietaire, const SGBD& sgbd, const TacheInstructions::Travail& lecture,
                     const QString& titre, const QString& quoi);

    // --- What workers reach through synchronised calls (main thread). ---
    void DefinirPosition(int position);
    void DefinirMessage1(const QString& texte);
    void DefinirTitre(const QString& titre);
    void DefinirCaption(const QString& caption);
    // The worker's last act: closes the dialog with OK.
    void FermerAvecOK();
    // The worker failed: the run is not reported as done even when the dialog closes with OK.
    void SignalerEchec();
    bool EchecSignale() const { return m_echec; }

    // From a worker thread: runs `action` on the main thread with the dialog of the run in
    // progress and waits for it; nothing when no run is in progress. On the main thread: runs it
    // at once. False when the session's end came before it began (FinSession): it never runs.
    static bool AppelSynchronise(const std::function<void(TfTacheTraitement&)>& action);
    // The worker's end (on its own thread): see the class comment.
    static void TerminerTravail(bool reussi);
    static constexpr int PasAttenteMs = 250;

    // ExecuteurTache: the data module's compaction runs under this dialog (no Cancel, animated
    // bar, caption "Corvanel").
    bool Executer(QThread& tache, const QString& titre) override;
    void FermerFenetreProgression(QThread& tache) override;

    // --- Handlers. ---
    void FormShow();
    void FormHide();
    void bpAnnulerClick();
    void timerTimer();

    // Controls, reachable by the window's tests.
    QLabel* affTitre;
    QProgressBar* progressBar;
    QLabel* affMsg1;
    QLabel* affMsg2;
    EmplacementImage* bpAnnuler;
    QPushButton* bpOK;
    QTimer* timer;

public Q_SLOTS:
    // Escape and the window manager's close request act as Cancel, and only while Cancel shows.
    void reject() override;

protected:
    void showEvent(QShowEvent* evenement) override;
    void hideEvent(QHideEvent* evenement) override;

private:
    QString m_texteConfirmation;
    // Set: Cancel asks the worker to stop and waits for its end instead of closing.
    std::function<void()> m_arreter;
    std::vector<std::unique_ptr<BpRollover>> m_boutons;
    bool m_animer = false;
    int m_ticks = 0;
    bool m_echec = false;
    bool m_enCours = false;
    bool m_modal = true;
    bool m_annulerVisible = false;
};

// The dialog of the run in progress; null otherwise. Set and cleared by the starter (main
// thread); read by the workers' synchronised calls.
extern TfTacheTraitement* fTacheTraitement;
