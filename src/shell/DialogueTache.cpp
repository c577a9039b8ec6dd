#include "shell/DialogueTache.h"

#include "shell/AppelBloquant.h"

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
    m_controle = std::move(controle);
    m_thread.reset(QThread::create(travail));
    const bool ok = exec() == QDialog::Accepted;
    if (!ok)
        AnnulerTravail();
    if (m_controle.terminer)
        m_controle.terminer();
    AttendreFinTache(*m_thread);
    m_thread.reset();
    m_controle = {};
    return ok;
}

void DialogueTache::DemarrerTravail()
{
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
