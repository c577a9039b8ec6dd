#include "shell/ServicesApplication.h"

#include "shell/CadreApplication.h"
#include "shell/TfChangeMotDePasse.h"
#include "shell/TfMotDePasse.h"

#include <QCoreApplication>
#include <QThread>

ServicesApplication::~ServicesApplication() = default;

void ServicesApplication::TerminerApplication()
{
    // Queued: the loop may not run yet (a failed start ends at the first show). An exit, not a
    // quit: the end is decided, and a window that would not close (a task dialog waiting for its
    // worker) must not veto it, leaving a program that no longer ends.
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void ServicesApplication::DemarrerClientEnvoi() {}

void ServicesApplication::SurveillerClientEnvoi() {}

std::unique_ptr<QThread> ServicesApplication::CreerEcouteDemandes()
{
    return nullptr;
}

void ServicesApplication::FermerClientEnvoi() {}

bool ServicesApplication::AfficherParametres()
{
    return false;
}

void ServicesApplication::SignalerParametresModifies() {}

void ServicesApplication::RelireParametresPoste() {}

void ServicesApplication::OuvrirChoixDossierMessage() {}

bool ServicesApplication::DemanderMotDePasseAdmin()
{
    return ::DemanderMotDePasseAdmin(m_cadre ? m_cadre->Fenetre() : nullptr);
}

void ServicesApplication::ChangerMotDePasseAdmin()
{
    if (fChangeMotDePasse)
        fChangeMotDePasse->exec();
}
