/*
 * Starts the sending client as a detached process and brings it to an end when the program closes.
 * Running clients are found by program path, but closing acts only on the process number kept from
 * a successful start. Closing posts a quit demand through the database, polls until the process is
 * gone, and terminates it if the wait runs out or the demand cannot be written.
 */
#include "campaigns/LienClientEnvoi.h"

#include "campaigns/DemandesClient.h"
#include "campaigns/FichierConfigSGBD.h"
#include "core/FileUtils.h"
#include "core/Horloge.h"
#include "core/UtilsAppli.h"
#include "core/VarGlob.h"
#include "database/ContratClientEnvoi.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

namespace {

Q_LOGGING_CATEGORY(journalClientEnvoi, "email.campaigns.client")

void definirErreur(QString* erreur, const QString& texte)
{
    if (erreur)
        *erreur = texte;
}

} // namespace

LienClientEnvoi::LienClientEnvoi(OptionsLienClientEnvoi options) : m_options(std::move(options))
{
    if (m_options.dossierProgramme.isEmpty())
        m_options.dossierProgramme = DonnerDossierModule();
    // The paths are plain concatenations, so the folder must end with a slash: "C:/app" becomes
    // "C:/app/". A folder still empty is left alone, since adding a slash would turn it into the
    // root.
    if (!m_options.dossierProgramme.isEmpty() && !m_options.dossierProgramme.endsWith(QLatin1Char('/')))
        m_options.dossierProgramme += QLatin1Char('/');
    if (m_options.nomProgramme.isEmpty())
        m_options.nomProgramme = NomProgrammeClientEnvoi;
}

QString LienClientEnvoi::CheminProgramme() const
{
    return m_options.dossierProgramme + m_options.nomProgramme;
}

QString LienClientEnvoi::CheminConfig() const
{
    return m_options.cheminConfig.isEmpty() ? FichierConfigSGBD::CheminParDefaut() : m_options.cheminConfig;
}

bool LienClientEnvoi::EstLance() const
{
    return !Processus().isEmpty();
}

QList<qint64> LienClientEnvoi::Processus() const
{
    return ProcessusDuProgramme(CheminProgramme());
}

QList<qint64> LienClientEnvoi::ProcessusDemarres() const
{
    // Still this installation's client: a process number is reused once its process is gone.
    const qint64 pid = m_pidDemarre;
    // The number is copied once so that the test and the result agree even if a start on another
    // thread changes it in between. Zero, meaning nothing was started, gives an empty list.
    return pid > 0 && Processus().contains(pid) ? QList<qint64>{pid} : QList<qint64>{};
}

LienClientEnvoi::Demarrage LienClientEnvoi::DemarrerClientEnvoi(int codeSGBD, QString* erreur)
{
    // A running client is neither reconfigured nor started a second time.
    if (EstLance())
        return Demarrage::DejaLance;
    const FichierConfigSGBD config =
        FichierConfigSGBD::DepuisFichierIni(codeSGBD, m_options.dossierProgramme);
    QString raison;
    // The settings must be on disk before the launch, because the client reads them when it
    // starts. A failure here stops everything before a process exists.
    if (!config.Ecrire(CheminConfig(), &raison)) {
        qCWarning(journalClientEnvoi).noquote() << "Sending client not started:" << raison;
        definirErreur(erreur, raison);
        return Demarrage::EchecConfig;
    }
    const QFileInfo programme(CheminProgramme());
    if (!programme.isFile()) {
        definirErreur(erreur, QStringLiteral("The sending client %1 is missing.").arg(programme.filePath()));
        qCWarning(journalClientEnvoi).noquote() << "The sending client is missing:" << programme.filePath();
        return Demarrage::ProgrammeAbsent;
    }
    qint64 pid = 0;
    if (!LancerProcessusDetache(programme.filePath(), {ArgumentLangueClientEnvoi}, m_options.dossierProgramme,
                                &pid)) {
        definirErreur(erreur, QStringLiteral("Error process"));
        return Demarrage::EchecLancement;
    }
    // Stored only after a successful launch. A failed start keeps the earlier number, which
    // ProcessusDemarres ignores once that process is gone.
    m_pidDemarre = pid;
    return Demarrage::Demarre;
}

LienClientEnvoi::Demarrage LienClientEnvoi::DemarrerClientEnvoi()
{
    if (!::sgbd)
        return Demarrage::EchecConfig;
    return DemarrerClientEnvoi(::sgbd->CodeSGBD());
}

LienClientEnvoi::Fermeture LienClientEnvoi::PreparerFermeture(SGBD& sgbd, int idNumber)
{
    // A client that was already running when the start was asked for has no number here, so it is
    // left running and gets no demand.
    if (ProcessusDemarres().isEmpty())
        return Fermeture::ClientAbsent;
    try {
        DemanderArretClient(sgbd, idNumber, m_pidDemarre.load());
    } catch (const ErreurBaseDeDonnees& erreur) {
        // Without the demand it would never quit: it must not outlive the program.
        qCWarning(journalClientEnvoi).noquote()
            << "Quit demand to the sending client not written, the client is ended:" << erreur.Message();
        TerminerProcessus(ProcessusDemarres());
        return Fermeture::ClientTermine;
    }
    // With the defaults this waits at most 20 pauses of 200 ms, about 4 seconds, and returns at
    // the first check that finds the client gone.
    for (int i = 0; i < m_options.nombreVerifications; ++i) {
        if (ProcessusDemarres().isEmpty())
            return Fermeture::ClientArrete;
        Horloge::Courante().Dormir(m_options.pauseVerificationMs);
    }
    // The loop ends on a pause, so this catches a client that quit during the last one.
    if (ProcessusDemarres().isEmpty())
        return Fermeture::ClientArrete;
    qCWarning(journalClientEnvoi) << "The sending client did not quit in time; it is ended.";
    TerminerProcessus(ProcessusDemarres());
    return Fermeture::ClientTermine;
}

LienClientEnvoi::Fermeture LienClientEnvoi::PreparerFermeture()
{
    // Without a database object no demand can be posted, so a client still running is terminated
    // without a wait.
    if (!::sgbd) {
        if (ProcessusDemarres().isEmpty())
            return Fermeture::ClientAbsent;
        TerminerProcessus(ProcessusDemarres());
        return Fermeture::ClientTermine;
    }
    return PreparerFermeture(*::sgbd, varGlob().IdNumber);
}
