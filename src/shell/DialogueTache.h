#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QThread;

// The modal dialog under which one worker runs on a thread of its own: the thread starts when the
// dialog shows for its run (DemarrerTravail), Cancel holds the worker while its confirmation shows,
// and neither Escape nor Enter closes the dialog: its buttons decide. Asked to close, the dialog
// tells its worker and closes when the worker has ended (a cancelled import still removes its
// rows), so that a run returns with the worker done; its synchronised calls (AppelBloquant.h) are
// served by the dialog's own loop meanwhile.
class DialogueTache : public QDialog
{
    Q_OBJECT

public:
    // What the dialog asks of the worker, from the screens' thread.
    struct Controle
    {
        std::function<void(bool)> pause;
        std::function<void()> annuler;
        // Optional: tells the worker to end once the dialog has closed.
        std::function<void()> terminer;
    };

protected:
    explicit DialogueTache(QWidget* proprietaire = nullptr, Qt::WindowFlags drapeaux = {});
    ~DialogueTache() override;

    // Runs `travail` under the dialog: true when it was closed with OK. Closed otherwise, the
    // worker is cancelled.
    bool Executer(const std::function<void()>& travail, Controle controle);
    // Starts the worker of the run, once.
    void DemarrerTravail();
    // Asks `confirmer` with the worker held; on yes, cancels it and closes the dialog with Cancel.
    void ConfirmerAnnulation(const std::function<bool()>& confirmer);
    // Cancels the worker of the run, if any.
    void AnnulerTravail();

    // Closed (or closing, its worker ending) with that result.
    bool Fermee() const { return m_resultat.has_value(); }

    // The desktop session's end: the worker cancelled as Cancel does, unasked. A dialog whose
    // work has ended and shows its report closes as its OK does instead.
    virtual void TerminerSession() { done(QDialog::Rejected); }

    void done(int resultat) override;
    void keyPressEvent(QKeyEvent* evenement) override;

private:
    Controle m_controle;
    std::unique_ptr<QThread> m_thread;
    std::optional<int> m_resultat;
};
