#include "campaigns/ui/ServicesProgramme.h"

#include "campaigns/DemandesClient.h"
#include "campaigns/JournalSuivi.h"
#include "campaigns/RafraichissementsDemandes.h"
#include "campaigns/TacheDmdInterProcess.h"
#include "core/BoiteMessage.h"
#include "core/PassageEntreFils.h"
#include "core/VarGlob.h"
#include "database/ContratClientEnvoi.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "shell/CadreApplication.h"
#include "shell/TfParamAppli.h"

#include <QLoggingCategory>

#include <utility>

namespace {

Q_LOGGING_CATEGORY(journalServices, "email.campaigns.services")

} // namespace

ServicesProgramme::ServicesProgramme(OptionsLienClientEnvoi lien, JournalSuivi& journal)
    : m_lien(std::move(lien)), m_journal(journal), m_maintenant([] { return QDateTime::currentDateTime(); }),
      m_contexte(std::make_unique<QObject>())
{
    // One at a time: two starts asked together must not both find no client and start two.
    m_filClient.setMaxThreadCount(1);
    // Its thread made now and kept: made at the client's start, it would wait for the dynamic
    // loader's lock while the web module loads, and hold the window's thread as long.
    m_filClient.setExpiryTimeout(-1);
    m_filClient.start([] {});
}

ServicesProgramme::~ServicesProgramme()
{
    AttendreTravauxClient();
}

void ServicesProgramme::DefinirHorloge(std::function<QDateTime()> maintenant)
{
    m_maintenant = std::move(maintenant);
}

void ServicesProgramme::DefinirApresTravailClient(std::function<void()> rappel)
{
    m_apresTravailClient = std::move(rappel);
}

void ServicesProgramme::Executer(std::function<Suite()> travail)
{
    ++m_travauxEnCours;
    PassageEntreFils::Lancer(m_filClient, [this, travail = std::move(travail)] {
        Suite suite;
        try {
            suite = travail();
        } catch (const std::exception& erreur) {
            // The program works without its client; the sending log will say so when it matters.
            qCWarning(journalServices) << "Sending client:" << erreur.what();
        }
        PassageEntreFils::Appeler(
            m_contexte.get(),
            [this, suite = std::move(suite)] {
                if (m_clientFerme)
                    return;
                --m_travauxEnCours;
                if (suite)
                    suite();
                if (m_travauxEnCours == 0 && m_apresTravailClient)
                    m_apresTravailClient();
            },
            Qt::QueuedConnection);
    });
}

void ServicesProgramme::Demarrer(std::function<void(LienClientEnvoi::Demarrage, const QString&)> issue)
{
    const int codeSGBD = sgbd->CodeSGBD();
    Executer([this, codeSGBD, issue = std::move(issue)]() -> Suite {
        QString raison;
        const LienClientEnvoi::Demarrage demarrage = m_lien.DemarrerClientEnvoi(codeSGBD, &raison);
        return [issue, demarrage, raison] { issue(demarrage, raison); };
    });
}

void ServicesProgramme::AttendreTravauxClient()
{
    m_clientFerme = true;
    m_travauxEnCours = 0;
    // Work not begun is dropped; a start begun ends first, so that no client starts after this.
    // The window is closing: it may wait here.
    m_filClient.clear();
    m_filClient.waitForDone();
}

void ServicesProgramme::DemarrerClientEnvoi()
{
    if (!sgbd || m_clientFerme)
        return;
    // A client that is missing or cannot be configured is the watch's to report; one that would
    // not start is told to the user who started it.
    Demarrer([](LienClientEnvoi::Demarrage demarrage, const QString& raison) {
        if (demarrage == LienClientEnvoi::Demarrage::EchecLancement)
            boiteMessage().erreur(raison);
    });
}

bool ServicesProgramme::ExisteCampagneAEnvoyer()
{
    if (!sgbd)
        return false;
    return sgbd->CompterLignesRequeteFormat(
               QStringLiteral("select * from Ent_Suivis where Poste=%s and Status>=%d and Status<=%d"),
               sgbd->FormaterTexteSQL(varGlob().NomUtilisateur), int(StatutCampagneAttenteTransfert),
               int(StatutCampagneEnAttente)) > 0;
}

void ServicesProgramme::SurveillerClientEnvoi()
{
    if (!sgbd || m_clientFerme || m_surveillanceEnCours)
        return;
    const QDateTime maintenant = m_maintenant();
    if (m_dernierRedemarrage.isValid() &&
        m_dernierRedemarrage.msecsTo(maintenant) < IntervalleRedemarrageMs && !DetenteurParti())
        return;
    // The scan reads every process of the user: off the window's thread, after any start asked
    // before, which it then sees.
    m_surveillanceEnCours = true;
    Executer([this, maintenant]() -> Suite {
        const bool lance = m_lien.EstLance();
        return [this, maintenant, lance] {
            m_surveillanceEnCours = false;
            if (!lance)
                RedemarrerSiCampagne(maintenant);
        };
    });
}

std::optional<ServicesProgramme::Reservation> ServicesProgramme::LireReservation()
{
    const RequeteLiberee requete = sgbd->OuvrirRequeteFormat(
        QStringLiteral(
            "select Param1, Infos from DmdInterProcess where Destination=%d and IdNumber=%d order by "
            "IdAuto"),
        int(DestinationReservationClient), varGlob().IdNumber);
    if (requete->Eof())
        return std::nullopt;
    return Reservation{requete->Valeur(0).toInt(), requete->Texte(1)};
}

bool ServicesProgramme::DetenteurParti()
{
    std::optional<Reservation> maintenant;
    try {
        maintenant = LireReservation();
    } catch (const ErreurBaseDeDonnees& erreur) {
        qCWarning(journalServices).noquote() << "Watch of the sending client:" << erreur.Message();
        return false;
    }
    const std::optional<Reservation> avant = std::exchange(m_reservationVue, maintenant);
    const bool meme = avant && maintenant && avant->infos == maintenant->infos;
    // The client this program started holds it: nobody else's to wait for.
    if (maintenant && m_lien.PidDemarre() > 0 &&
        maintenant->infos.contains(QStringLiteral(" pid %1 ").arg(m_lien.PidDemarre()))) {
        m_detenteurVivant = false;
        return false;
    }
    if (meme && maintenant->battements != avant->battements) {
        m_detenteurVivant = true;
        return false;
    }
    // Gone (it quit), or its beat stands still (killed, stopped): a client started now takes the
    // workstation over as soon as its claim allows.
    return m_detenteurVivant && (!maintenant || meme);
}

void ServicesProgramme::RedemarrerSiCampagne(const QDateTime& maintenant)
{
    if (!sgbd)
        return;
    try {
        if (!ExisteCampagneAEnvoyer())
            return;
    } catch (const ErreurBaseDeDonnees& erreur) {
        qCWarning(journalServices).noquote() << "Watch of the sending client:" << erreur.Message();
        return;
    }
    m_dernierRedemarrage = maintenant;
    m_detenteurVivant = false;
    try {
        m_reservationVue = LireReservation();
    } catch (const ErreurBaseDeDonnees&) {
        m_reservationVue.reset();
    }
    m_journal.AjouterLigne(QStringLiteral("The sending client is not running: it is started again."));
    Demarrer([this](LienClientEnvoi::Demarrage demarrage, const QString& raison) {
        if (demarrage != LienClientEnvoi::Demarrage::Demarre && !raison.isEmpty())
            m_journal.AjouterLigne(QStringLiteral("The sending client could not be started: %1").arg(raison));
    });
}

std::unique_ptr<QThread> ServicesProgramme::CreerEcouteDemandes()
{
    if (!sgbd)
        return nullptr;
    auto rafraichissements = RafraichissementsDemandes::DuDataModule();
    rafraichissements.ajouterLigneLog = [this](const QString& infos) { m_journal.AjouterLigne(infos); };
    return std::make_unique<TacheDmdInterProcess>(*sgbd, varGlob().IdNumber, std::move(rafraichissements));
}

void ServicesProgramme::FermerClientEnvoi()
{
    AttendreTravauxClient();
    m_lien.PreparerFermeture();
}

bool ServicesProgramme::AfficherParametres()
{
    TfParamAppli::Options options;
    // An update ends the program the way its own shutdown does.
    options.preparerFermeture = [this] {
        if (Cadre())
            Cadre()->PreparerFermeture();
    };
    options.terminer = [this] { TerminerApplication(); };
    return TfParamAppli::Afficher(Cadre() ? Cadre()->Fenetre() : nullptr, std::move(options));
}

void ServicesProgramme::SignalerParametresModifies()
{
    ::SignalerParametresModifies();
}

void ServicesProgramme::RelireParametresPoste()
{
    ::RelireParametresPoste();
}
