#pragma once

#include "campaigns/LienClientEnvoi.h"
#include "shell/ServicesApplication.h"

#include <QDateTime>

#include <functional>

class JournalSuivi;

// The program's services to its main window: its own sending client (started at the first show,
// watched, asked to quit at shutdown), the demand listener feeding the sending log, and demand 11.
class ServicesProgramme : public ServicesApplication
{
public:
    // The watch starts a gone client again at most this often.
    static constexpr qint64 IntervalleRedemarrageMs = 60 * 1000;

    ServicesProgramme(OptionsLienClientEnvoi lien, JournalSuivi& journal);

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

    // Whether a campaign of this workstation's user is queued or being sent.
    static bool ExisteCampagneAEnvoyer();

private:
    LienClientEnvoi m_lien;
    JournalSuivi& m_journal;
    std::function<QDateTime()> m_maintenant;
    QDateTime m_dernierRedemarrage;
};
