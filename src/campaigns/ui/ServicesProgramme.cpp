#include "campaigns/ui/ServicesProgramme.h"

#include "campaigns/DemandesClient.h"
#include "campaigns/JournalSuivi.h"
#include "campaigns/RafraichissementsDemandes.h"
#include "campaigns/TacheDmdInterProcess.h"
#include "core/BoiteMessage.h"
#include "core/VarGlob.h"
#include "database/ContratClientEnvoi.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "shell/CadreApplication.h"
#include "shell/TfParamAppli.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(journalServices, "email.campaigns.services")

} // namespace

ServicesProgramme::ServicesProgramme(OptionsLienClientEnvoi lien, JournalSuivi& journal)
    : m_lien(std::move(lien)), m_journal(journal), m_maintenant([] { return QDateTime::currentDateTime(); })
{
}

void ServicesProgramme::DefinirHorloge(std::function<QDateTime()> maintenant)
{
    m_maintenant = std::move(maintenant);
}

void ServicesProgramme::DemarrerClientEnvoi()
{
    // A client that is missing or cannot be configured is the watch's to report; one that would
    // not start is told to the user who started it.
    QString raison;
    if (sgbd &&
        m_lien.DemarrerClientEnvoi(sgbd->CodeSGBD(), &raison) == LienClientEnvoi::Demarrage::EchecLancement)
        boiteMessage().erreur(raison);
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
    if (!sgbd || m_lien.EstLance())
        return;
    const QDateTime maintenant = m_maintenant();
    if (m_dernierRedemarrage.isValid() && m_dernierRedemarrage.msecsTo(maintenant) < IntervalleRedemarrageMs)
        return;
    try {
        if (!ExisteCampagneAEnvoyer())
            return;
    } catch (const ErreurBaseDeDonnees& erreur) {
        qCWarning(journalServices).noquote() << "Watch of the sending client:" << erreur.Message();
        return;
    }
    m_dernierRedemarrage = maintenant;
    m_journal.AjouterLigne(QStringLiteral("The sending client is not running: it is started again."));
    QString raison;
    if (m_lien.DemarrerClientEnvoi(sgbd->CodeSGBD(), &raison) != LienClientEnvoi::Demarrage::Demarre &&
        !raison.isEmpty())
        m_journal.AjouterLigne(QStringLiteral("The sending client could not be started: %1").arg(raison));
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
