/*
 * Runs one worker function on a thread of its own while the dialog's modal loop serves the window,
 * and lets that loop end only once the thread has. Every close request passes through done, which
 * records the result and tells the worker; the thread's finished signal then closes the dialog
 * with that result. The state lasts one run: Executer sets it up, and the thread starts only when
 * DemarrerTravail is called.
 */
#include "shell/DialogueTache.h"

#include "core/PassageEntreFils.h"
#include "shell/FinSession.h"

#include <QKeyEvent>
#include <QThread>

#include <utility>

DialogueTache::DialogueTache(QWidget* proprietaire, Qt::WindowFlags drapeaux)
    : QDialog(proprietaire, drapeaux)
{
}

DialogueTache::~DialogueTache() = default;

bool DialogueTache::Executer(const std::function<void()>& travail, Controle controle)
{
    if (FinSession::Commencee())
        return false;
    m_controle = std::move(controle);
    m_resultat.reset();
    const auto finSession =
        connect(&FinSession::Instance(), &FinSession::commencee, this, [this] { TerminerSession(); });
    m_thread.reset(QThread::create(travail));
    PassageEntreFils::SuivreFin(*m_thread);
    connect(
        m_thread.get(), &QThread::finished, this,
        [this] {
            // With no result recorded the work ended by itself: the dialog stays open until
            // something calls done.
            if (m_resultat)
                QDialog::done(*m_resultat);
        },
        Qt::QueuedConnection);
    const bool ok = exec() == QDialog::Accepted;
    // Its end was signalled: the thread is leaving.
    PassageEntreFils::Attendre(*m_thread);
    m_thread.reset();
    m_controle = {};
    disconnect(finSession);
    return ok;
}

void DialogueTache::done(int resultat)
{
    // The first result wins: a later request, while the worker is still ending, changes nothing.
    if (Fermee())
        return;
    m_resultat = resultat;
    if (resultat != QDialog::Accepted)
        AnnulerTravail();
    if (m_controle.terminer)
        m_controle.terminer();
    // While running, its end closes the dialog (isRunning is false once it signals its end).
    if (m_thread && m_thread->isRunning())
        return;
    QDialog::done(resultat);
}

void DialogueTache::DemarrerTravail()
{
    // A thread that has finished is not started again, so a second call does nothing.
    if (m_thread && !m_thread->isRunning() && !m_thread->isFinished())
        m_thread->start();
}

void DialogueTache::ConfirmerAnnulation(const std::function<bool()>& confirmer)
{
    if (m_controle.pause)
        m_controle.pause(true);
    const bool confirme = confirmer();
    if (m_controle.pause)
        m_controle.pause(false);
    if (confirme) {
        AnnulerTravail();
        // done cancels once more when no result was recorded yet, so annuler must bear two calls
        // in a row.
        done(QDialog::Rejected);
    }
}

void DialogueTache::AnnulerTravail()
{
    if (m_controle.annuler)
        m_controle.annuler();
}

void DialogueTache::keyPressEvent(QKeyEvent* evenement)
{
    evenement->accept();
}
