#pragma once

#include <memory>

class CadreApplication;
class QThread;

// What the main window asks that no page owns: the end of the program, the sending client and its
// demand listener, the settings dialog and the folder and message chooser. The program's entry
// function gives the real ones; each default does nothing (or answers no), so the frame runs alone.
class ServicesApplication
{
public:
    virtual ~ServicesApplication();

    // Asks the application to end (default: a queued QCoreApplication::exit, which no window vetoes).
    virtual void TerminerApplication();

    // Makes sure this installation's sending client runs (first show, and when it is found gone).
    // It may return before the client runs: the window does not wait for a process scan or a
    // fork, and a failure is told when its outcome comes.
    virtual void DemarrerClientEnvoi();
    // The safety timer's watch of the client: one found gone while a campaign of this
    // installation is queued or sending is reported in the sending log and started again. It
    // may return before its look at the processes is done, as the start does.
    virtual void SurveillerClientEnvoi();
    // The demand listener, made but not started; it reaches the window only through blocking
    // queued calls.
    virtual std::unique_ptr<QThread> CreerEcouteDemandes();
    // The shutdown's last step, after the listener stopped: a start under way is waited for, then
    // the client is asked to quit and ended; nothing is started after it.
    virtual void FermerClientEnvoi();

    // The settings dialog, shown modally: true when it closed with OK.
    virtual bool AfficherParametres();
    // Demand 11 to the sending client, and this workstation's settings row read again.
    virtual void SignalerParametresModifies();
    virtual void RelireParametresPoste();

    // The folder and message chooser (the frame's folder button).
    virtual void OuvrirChoixDossierMessage();

    // The administrator password prompt (true when the password was right) and the password
    // change; by default the shell's own dialogs.
    virtual bool DemanderMotDePasseAdmin();
    virtual void ChangerMotDePasseAdmin();

    // The frame these services serve, set when it takes them over.
    CadreApplication* Cadre() const { return m_cadre; }
    void DefinirCadre(CadreApplication* cadre) { m_cadre = cadre; }

private:
    CadreApplication* m_cadre = nullptr;
};
