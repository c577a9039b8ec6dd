#pragma once

#include "campaigns/LienClientEnvoi.h"
#include "shell/ServicesApplication.h"

#include <QDateTime>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

class JournalSuivi;

// The program's services to its main window: its own sending client (started at the first show,
// watched, asked to quit at shutdown), the demand listener feeding the sending log, and demand 11.
// The client's process scans and its start (settings file, fork) run one at a time on a thread of
// their own, so that the window never waits for them; their outcome comes back to the window's
// thread, where the user or the sending log is told.
class ServicesProgramme : public ServicesApplication
{
public:
    // The watch starts a gone client again at most this often, unless another client held the
    // workstation at the last start (the one started gave way to it) and has left it since.
    static constexpr qint64 IntervalleRedemarrageMs = 60 * 1000;

    ServicesProgramme(OptionsLienClientEnvoi lien, JournalSuivi& journal);
    ~ServicesProgramme() override;

    // The time source of the watch (tests move it on).
    void DefinirHorloge(std::function<QDateTime()> maintenant);
    LienClientEnvoi& Lien() { return m_lien; }

    void DemarrerClientEnvoi() override;
    void SurveillerClientEnvoi() override;
    std::unique_ptr<QThread> CreerEcouteDemandes() override;
    void FermerClientEnvoi() override;
    bool AfficherParametres() override;
    void SignalerParametresModifies() override;
    void RelireParametresPoste() override;

    // Whether a start or a watch pass of the client has an outcome still to come.
    bool TravailClientEnCours() const { return m_travauxEnCours > 0; }
    // Called on the window's thread each time the last outcome still to come has been handled.
    void DefinirApresTravailClient(std::function<void()> rappel);

    // Whether a campaign of this workstation's user is queued or being sent.
    static bool ExisteCampagneAEnvoyer();

private:
    using Suite = std::function<void()>;
    // Runs travail after the client work asked before it; the Suite it returns runs on the
    // window's thread, unless the client was closed meanwhile.
    void Executer(std::function<Suite()> travail);
    void Demarrer(std::function<void(LienClientEnvoi::Demarrage, const QString&)> issue);
    void RedemarrerSiCampagne(const QDateTime& maintenant);
    struct Reservation
    {
        int battements = 0;
        QString infos;
    };
    // The claim on this workstation (none: no client holds it); throws ErreurBaseDeDonnees.
    static std::optional<Reservation> LireReservation();
    // Whether the client that held the workstation, beating, after the last start has left it
    // since: its claim gone, or its beat still since the last look.
    bool DetenteurParti();
    void AttendreTravauxClient();

    LienClientEnvoi m_lien;
    JournalSuivi& m_journal;
    std::function<QDateTime()> m_maintenant;
    std::function<void()> m_apresTravailClient;
    QDateTime m_dernierRedemarrage;
    std::optional<Reservation> m_reservationVue; // at the last look
    bool m_detenteurVivant = false;              // another client's claim beat since the last start
    int m_travauxEnCours = 0;
    bool m_surveillanceEnCours = false;
    bool m_clientFerme = false;
    // Receives the outcomes on the window's thread.
    std::unique_ptr<QObject> m_contexte;
    // Last: destroyed first, while what its work uses still exists.
    QThreadPool m_filClient;
};
