/*
 * Runs the sending client of one workstation: it claims the workstation, then loops over demands,
 * new campaigns and sending until a stop is asked. Executer does this on the calling thread, while
 * Veiller, on a second thread, keeps the claim alive and watches for a quit demand. The threads
 * meet through the flags m_arret, m_interruption, m_fini and m_reservationPerdue, and through
 * m_reprisePar under its mutex. The settings must be read before the claim, the claim held before
 * the second thread starts, and that thread joined before Terminer gives the claim back.
 */
#include "client/ClientEnvoi.h"

#include "client/CampagnesClient.h"
#include "client/CopieEnLigne.h"
#include "client/EnvoiCampagne.h"
#include "client/FileDemandes.h"
#include "database/ContratClientEnvoi.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"

#include "core/Horloge.h"
#include <QDateTime>
#include <QThread>

#include <cstdio>
#include <thread>

namespace {

void sommeil(const std::atomic_bool& arret, int ms)
{
    Horloge::Courante().Dormir(ms, [&arret] { return arret.load(); });
}

} // namespace

// m_compteurs is built from *m_sgbd, so sgbd must not be null and m_sgbd must stay declared before
// m_compteurs in the class.
ClientEnvoi::ClientEnvoi(std::unique_ptr<SGBD> sgbd, Options options)
    : m_sgbd(std::move(sgbd)), m_compteurs(*m_sgbd), m_options(std::move(options))
{
}

ClientEnvoi::~ClientEnvoi() = default;

// Each line goes to stderr at once and then through the queue, which keeps the posting order. Call
// it from the thread of Executer only: neither the queue nor m_sgbd is locked, which is why
// NoterReprise logs nothing itself.
void ClientEnvoi::Journaliser(const QString& ligne)
{
    std::fprintf(stderr, "%s %s\n", qPrintable(QDateTime::currentDateTime().toString(Qt::ISODate)),
                 qPrintable(ligne));
    std::fflush(stderr);
    m_lignesEnAttente.append(ligne);
    // A long outage cannot grow the queue without end: the oldest line gives way, already written
    // to stderr.
    if (m_lignesEnAttente.size() > MaxLignesEnAttente)
        m_lignesEnAttente.removeFirst();
    PosterLignesEnAttente();
}

void ClientEnvoi::PosterLignesEnAttente()
{
    while (!m_lignesEnAttente.isEmpty()) {
        try {
            PosterLigneLog(*m_sgbd, m_poste.idNumber, m_lignesEnAttente.first());
        } catch (const ErreurBaseDeDonnees& e) {
            // Kept for when the database is back; any other failure loses the line.
            if (e.ConnexionPerdue())
                return;
            std::fprintf(stderr, "The log line could not be posted: %s\n", qPrintable(e.Message()));
        }
        // Reached after a successful post and after a refusal that is not a lost connection, so
        // one bad line does not hold up those behind it.
        m_lignesEnAttente.removeFirst();
    }
}

bool ClientEnvoi::LirePoste()
{
    return LireParametresPosteClient(*m_sgbd, m_options.nomOrdinateur, m_options.nomUtilisateur, m_poste);
}

void ClientEnvoi::TraiterDemandesSiDu()
{
    // A negative time means no demands were read yet. With an interval of 1000 ms and a last
    // reading at 5000, a call at 5900 returns and one at 6000 reads again.
    if (m_dernieresDemandesMs >= 0 &&
        Horloge::Courante().MaintenantMs() - m_dernieresDemandesMs < m_options.intervalleDemandesMs)
        return;
    TraiterDemandes();
}

// A demand is removed only after it was handled. If the database fails midway, the exception
// leaves it in place and it is handled again later, so every case must bear being repeated.
void ClientEnvoi::TraiterDemandes()
{
    m_dernieresDemandesMs = Horloge::Courante().MaintenantMs();
    const QList<Demande> demandes = LireDemandes(*m_sgbd, m_poste.idNumber);
    for (const Demande& demande : demandes) {
        switch (demande.dmd) {
        case DemandeCommandeCampagne: {
            // A command may come before this client took the row.
            ReserverCampagnes(*m_sgbd, m_poste.idNumber);
            // param1 is the campaign and param2 the command. Notices and log lines follow only
            // when the row really moved, so a repeated pause stays silent.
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
            // One addressed to another client of the installation is left to it.
            if (QuitterPourCeProcessus(demande))
                m_arret.store(true);
            break;
        case DemandeSynchroFtp: {
            // The interruption flag lets a stop cut the copy short once the grace time is over.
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
            // m_envoiCourant is set only while the loop of Executer runs, hence the test.
            if (LirePoste() && m_envoiCourant)
                m_envoiCourant->SignalerParametresModifies();
            break;
        default:
            break;
        }
        // Unknown demands are removed too, or they would come back at each reading. A quit demand
        // stays for the client it is addressed to; Terminer clears them at the end.
        if (demande.dmd != DemandeQuitter)
            SupprimerDemande(*m_sgbd, demande.idAuto);
    }
}

void ClientEnvoi::Veiller(int idNumber)
{
    // Own connection, made in this thread: connections never cross threads.
    std::unique_ptr<SGBD> veille;
    const Horloge& horloge = Horloge::Courante();
    qint64 arretDemandeMs = -1;
    QElapsedTimer depuisBattement;
    QElapsedTimer depuisEchec;
    int attente = 0;
    while (!m_fini.load()) {
        // After a failure the database is left alone until the wait is over. Once a stop is asked,
        // the loop only times the grace period.
        if (!m_arret.load() && (!depuisEchec.isValid() || depuisEchec.elapsed() >= attente)) {
            try {
                if (!veille)
                    veille = m_sgbd->Cloner();
                if (QuitterDemande(*veille, idNumber))
                    m_arret.store(true);
                // The timer starts out invalid, so the first round beats at once.
                if (!depuisBattement.isValid() ||
                    depuisBattement.elapsed() >= ReservationPoste::IntervalleBattementMs) {
                    QString detenteur;
                    if (!m_reservation->Battre(*veille, &detenteur))
                        NoterReprise(detenteur);
                    depuisBattement.start();
                }
                depuisEchec.invalidate();
                attente = 0;
            } catch (const ErreurBaseDeDonnees&) {
                // The database is away: tried again after a growing wait, on a new connection.
                veille.reset();
                // The waits run 200, 400, 800, 1600, then 2000 ms, and start over after a round
                // that succeeds.
                attente = qBound(200, attente * 2, 2000);
                depuisEchec.start();
            }
        }
        // Stopping has two stages: m_arret asks for an orderly end, and m_interruption follows
        // when DelaiGraceArretMs has passed since this thread first saw the request.
        if (m_arret.load()) {
            if (arretDemandeMs < 0)
                arretDemandeMs = horloge.MaintenantMs();
            else if (horloge.MaintenantMs() - arretDemandeMs >= DelaiGraceArretMs)
                m_interruption.store(true);
        }
        // Woken by m_fini, so that the join in Executer need not wait out a whole interval.
        horloge.Dormir(m_options.intervalleVeilleMs, [this] { return m_fini.load(); });
    }
}

// Both the watching thread and the sending can report the loss; the exchange keeps the first
// holder named. m_arret is raised last, so whoever sees this stop also finds m_reservationPerdue
// set.
void ClientEnvoi::NoterReprise(const QString& detenteur)
{
    {
        const QMutexLocker verrou(&m_verrouReprise);
        if (!m_reservationPerdue.exchange(true))
            m_reprisePar = detenteur;
    }
    m_arret.store(true);
}

// Sets *code only when it returns false. Giving up the claim counts as a normal end, with code 0.
bool ClientEnvoi::ReserverPoste(int* code)
{
    m_reservation = std::make_unique<ReservationPoste>(m_poste.idNumber, m_options.delaiObservationMs);
    QString detenteur;
    try {
        switch (m_reservation->Prendre(*m_sgbd, &detenteur, &m_arret)) {
        case ReservationPoste::Issue::Prise:
            return true;
        case ReservationPoste::Issue::Abandon:
            *code = 0;
            return false;
        case ReservationPoste::Issue::Occupee:
            break;
        }
    } catch (const ErreurBaseDeDonnees& e) {
        std::fprintf(stderr, "The workstation cannot be claimed: %s\n", qPrintable(e.Message()));
        *code = 1;
        return false;
    }
    Journaliser(QStringLiteral("Another sending client already works for %1: %2. This one does not start.")
                    .arg(m_poste.poste, ReservationPoste::NomLisible(detenteur)));
    *code = CodeDejaEnCours;
    return false;
}

void ClientEnvoi::Terminer()
{
    // The database may be coming back: a few tries within the program's wait.
    QElapsedTimer chrono;
    // Failed tries are 250 ms apart, and the first failure past 1500 ms is the last. An error
    // other than a lost connection ends the tries at once.
    chrono.start();
    for (;;) {
        try {
            SupprimerDemandesQuitter(*m_sgbd, m_poste.idNumber);
            // A claim taken over belongs to another client and must not be released here.
            if (!m_reservationPerdue)
                m_reservation->Liberer(*m_sgbd);
            break;
        } catch (const ErreurBaseDeDonnees& e) {
            if (!e.ConnexionPerdue() || chrono.elapsed() > 1500) {
                std::fprintf(stderr, "The quit demand could not be removed: %s\n", qPrintable(e.Message()));
                break;
            }
            QThread::msleep(250);
        }
    }
    if (m_reservationPerdue.load())
        Journaliser(QStringLiteral("Sending client stopped: another client took %1 over (%2).")
                        .arg(m_poste.poste, m_reprisePar.isEmpty()
                                                ? QStringLiteral("no claim left")
                                                : ReservationPoste::NomLisible(m_reprisePar)));
    else
        Journaliser(m_parSignal.load() ? QStringLiteral("Sending client stopped by a signal.")
                                       : QStringLiteral("Sending client stopped."));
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

    int code = 0;
    if (!ReserverPoste(&code))
        return code;
    // The number is passed by value because LirePoste may rewrite m_poste on this thread while the
    // other runs. The join below must be reached: destroying a joinable std::thread ends the
    // program.
    std::thread veilleur([this, idNumber = m_poste.idNumber] { Veiller(idNumber); });
    Journaliser(QStringLiteral("Sending client started on %1.").arg(m_poste.poste));

    EnvoiCampagne::Liens liens;
    // The sending gets the throttled version, so it can call often without a query each time.
    liens.traiterDemandes = [this] { TraiterDemandesSiDu(); };
    liens.journal = [this](const QString& ligne) { Journaliser(ligne); };
    liens.arret = &m_arret;
    liens.interruption = &m_interruption;
    liens.reservation = m_reservation.get();
    liens.reservationPerdue = [this](const QString& detenteur) { NoterReprise(detenteur); };
    EnvoiCampagne envoi(*m_sgbd, m_compteurs, m_poste, liens);
    m_envoiCourant = &envoi;

    QString derniereErreur;
    QElapsedTimer depuisPerte;
    int delaiReconnexion = 0;
    while (!m_arret.load()) {
        try {
            // Demands come first, so that a pause or cancel counts before a campaign is chosen.
            // Getting past this call also shows that a lost connection works again.
            TraiterDemandes();
            if (depuisPerte.isValid()) {
                Journaliser(QStringLiteral("The database is back after %1 s; sending goes on.")
                                .arg(depuisPerte.elapsed() / 1000));
                depuisPerte.invalidate();
                PosterLignesEnAttente();
            }
            // The outcome of a mail whose record the lost connection took along.
            envoi.EcrireIssueEnAttente();
            // The demands just handled may have asked for a stop; no new rows are taken then.
            if (m_arret.load())
                break;
            ReserverCampagnes(*m_sgbd, m_poste.idNumber);
            if (!PreparerCampagnes(*m_sgbd, m_compteurs, m_poste.idNumber).isEmpty())
                PosterAvis(*m_sgbd, m_poste.idNumber, AvisFileEnvoi);
            const std::optional<int> campagne =
                ProchaineCampagne(*m_sgbd, m_poste.idNumber, QDateTime::currentDateTime());
            if (campagne)
                envoi.Envoyer(*campagne);
            else
                sommeil(m_arret, m_options.pauseInactifMs);
            // A round without error forgets the last message, so the same error is reported again
            // if it returns.
            derniereErreur.clear();
        } catch (const ErreurBaseDeDonnees& e) {
            // Said once the client stops.
            if (m_reservationPerdue.load())
                break;
            if (e.ConnexionPerdue()) {
                // Only the first failure of an outage is logged and starts the timer. The waits
                // then double from 250 ms up to delaiReconnexionMaxMs, and a stop cuts them short.
                if (!depuisPerte.isValid()) {
                    depuisPerte.start();
                    delaiReconnexion = 250;
                    Journaliser(
                        QStringLiteral("The connection to the database was lost (%1); connecting again.")
                            .arg(e.Message()));
                }
                sommeil(m_arret, delaiReconnexion);
                delaiReconnexion = qMin(delaiReconnexion * 2, m_options.delaiReconnexionMaxMs);
                continue;
            }
            // Reported once while it lasts; the next round tries again.
            if (e.Message() != derniereErreur) {
                derniereErreur = e.Message();
                Journaliser(QStringLiteral("Database error: %1").arg(e.Message()));
            }
            sommeil(m_arret, 2000);
        }
    }
    // The pointer is cleared before envoi goes out of scope. The watching thread ends before
    // Terminer, so no heartbeat can run while the claim is being released.
    m_envoiCourant = nullptr;
    m_fini.store(true);
    veilleur.join();
    Terminer();
    return 0;
}
