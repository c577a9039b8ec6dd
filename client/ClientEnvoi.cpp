#include "client/ClientEnvoi.h"

#include "database/ContratClientEnvoi.h"
#include "client/CampagnesClient.h"
#include "client/CopieEnLigne.h"
#include "client/EnvoiCampagne.h"
#include "client/FileDemandes.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <thread>

namespace {

void sommeil(const std::atomic_bool& arret, int ms)
{
    QElapsedTimer chrono;
    chrono.start();
    while (!arret.load() && chrono.elapsed() < ms)
        QThread::msleep(20);
}

} // namespace

ClientEnvoi::ClientEnvoi(std::unique_ptr<SGBD> sgbd, Options options)
    : m_sgbd(std::move(sgbd)), m_compteurs(*m_sgbd), m_options(std::move(options))
{
}

ClientEnvoi::~ClientEnvoi() = default;

void ClientEnvoi::Journaliser(const QString& ligne)
{
    std::fprintf(stderr, "%s %s\n", qPrintable(QDateTime::currentDateTime().toString(Qt::ISODate)),
                 qPrintable(ligne));
    std::fflush(stderr);
    try {
        PosterLigneLog(*m_sgbd, m_poste.idNumber, ligne);
    } catch (const ErreurBaseDeDonnees& e) {
        std::fprintf(stderr, "The log line could not be posted: %s\n", qPrintable(e.Message()));
    }
}

bool ClientEnvoi::LirePoste()
{
    return LireParametresPosteClient(*m_sgbd, m_options.nomOrdinateur, m_options.nomUtilisateur, m_poste);
}

void ClientEnvoi::TraiterDemandesSiDu()
{
    if (m_depuisDemandes.isValid() && m_depuisDemandes.elapsed() < m_options.intervalleDemandesMs)
        return;
    TraiterDemandes();
}

void ClientEnvoi::TraiterDemandes()
{
    m_depuisDemandes.start();
    const QList<Demande> demandes = LireDemandes(*m_sgbd, m_poste.idNumber);
    for (const Demande& demande : demandes) {
        switch (demande.dmd) {
        case DemandeCommandeCampagne: {
            // A command may come before this client took the row.
            ReserverCampagnes(*m_sgbd, m_options.nomUtilisateur, m_poste.idNumber);
            if (AppliquerCommandeCampagne(*m_sgbd, m_poste.idNumber, demande.param1, demande.param2)) {
                PosterAvis(*m_sgbd, m_poste.idNumber, AvisFileEnvoi);
                if (demande.param2 == CommandeAnnuler) {
                    PosterAvis(*m_sgbd, m_poste.idNumber, AvisHistorique);
                    Journaliser(QStringLiteral("Campaign %1: cancel asked.").arg(demande.param1));
                } else if (demande.param2 == CommandePause) {
                    Journaliser(QStringLiteral("Campaign %1: pause asked.").arg(demande.param1));
                } else {
                    Journaliser(QStringLiteral("Campaign %1 resumed.").arg(demande.param1));
                }
            }
            break;
        }
        case DemandeQuitter:
            m_arret.store(true);
            break;
        case DemandeSynchroFtp: {
            const ResultatCopieEnLigne resultat =
                MettreAJourCopieEnLigne(*m_sgbd, demande.param1, &m_interruption);
            if (!resultat.reussi)
                Journaliser(
                    QStringLiteral("Online copy of message %1: %2").arg(demande.param1).arg(resultat.erreur));
            else if (!resultat.fichiers.isEmpty())
                Journaliser(QStringLiteral("Online copy of message %1 updated (%2 files).")
                                .arg(demande.param1)
                                .arg(resultat.fichiers.size()));
            break;
        }
        case DemandeParametresPosteModifies:
            if (LirePoste() && m_envoiCourant)
                m_envoiCourant->SignalerParametresModifies();
            break;
        default:
            break;
        }
        if (demande.dmd != DemandeQuitter)
            SupprimerDemande(*m_sgbd, demande.idAuto);
    }
}

void ClientEnvoi::Veiller(int idNumber)
{
    // Own connection, made in this thread: connections never cross threads.
    std::unique_ptr<SGBD> veille;
    QElapsedTimer depuisArret;
    while (!m_fini.load()) {
        if (!m_arret.load()) {
            try {
                if (!veille)
                    veille = m_sgbd->Cloner();
                if (QuitterDemande(*veille, idNumber))
                    m_arret.store(true);
            } catch (const ErreurBaseDeDonnees&) {
                veille.reset();
            }
        }
        if (m_arret.load()) {
            if (!depuisArret.isValid())
                depuisArret.start();
            else if (depuisArret.elapsed() >= DelaiGraceArretMs)
                m_interruption.store(true);
        }
        QThread::msleep(static_cast<unsigned long>(m_options.intervalleVeilleMs));
    }
}

int ClientEnvoi::Executer()
{
    try {
        if (!LirePoste()) {
            std::fprintf(stderr,
                         "No settings row for the workstation \"%s\": start the program on this "
                         "workstation first.\n",
                         qPrintable(m_options.nomOrdinateur + QLatin1Char('-') + m_options.nomUtilisateur));
            return 1;
        }
    } catch (const ErreurBaseDeDonnees& e) {
        std::fprintf(stderr, "The workstation's settings cannot be read: %s\n", qPrintable(e.Message()));
        return 1;
    }

    std::thread veilleur([this, idNumber = m_poste.idNumber] { Veiller(idNumber); });
    Journaliser(QStringLiteral("Sending client started on %1.").arg(m_poste.poste));

    EnvoiCampagne::Liens liens;
    liens.traiterDemandes = [this] { TraiterDemandesSiDu(); };
    liens.journal = [this](const QString& ligne) { Journaliser(ligne); };
    liens.arret = &m_arret;
    liens.interruption = &m_interruption;
    EnvoiCampagne envoi(*m_sgbd, m_compteurs, m_poste, liens);
    m_envoiCourant = &envoi;

    QString derniereErreur;
    while (!m_arret.load()) {
        try {
            TraiterDemandes();
            if (m_arret.load())
                break;
            ReserverCampagnes(*m_sgbd, m_options.nomUtilisateur, m_poste.idNumber);
            if (!PreparerCampagnes(*m_sgbd, m_compteurs, m_poste.idNumber).isEmpty())
                PosterAvis(*m_sgbd, m_poste.idNumber, AvisFileEnvoi);
            const std::optional<int> campagne =
                ProchaineCampagne(*m_sgbd, m_poste.idNumber, QDateTime::currentDateTime());
            if (campagne)
                envoi.Envoyer(*campagne);
            else
                sommeil(m_arret, m_options.pauseInactifMs);
            derniereErreur.clear();
        } catch (const ErreurBaseDeDonnees& e) {
            // Reported once while it lasts; the next round tries again.
            if (e.Message() != derniereErreur) {
                derniereErreur = e.Message();
                Journaliser(QStringLiteral("Database error: %1").arg(e.Message()));
            }
            sommeil(m_arret, 2000);
        }
    }
    m_envoiCourant = nullptr;

    try {
        SupprimerDemandesQuitter(*m_sgbd, m_poste.idNumber);
    } catch (const ErreurBaseDeDonnees&) {
    }
    Journaliser(m_parSignal.load() ? QStringLiteral("Sending client stopped by a signal.")
                                   : QStringLiteral("Sending client stopped."));
    m_fini.store(true);
    veilleur.join();
    return 0;
}
