#pragma once

#include "client/ParametresPosteClient.h"
#include "client/ReservationPoste.h"
#include "database/CompteursIdentifiants.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class EnvoiCampagne;
class SGBD;

// The sending client's run: finds its workstation, then loops until a quit demand (or a stop
// signal): obeys the demands addressed to it, takes its user's queued campaigns, prepares them and
// sends the one due. A watcher on its own connection sees a quit demand while a mail is under way:
// the current transaction gets DelaiGraceArretMs to end before it is abandoned, so that the client
// ends within the program's wait.
//
// Only one client works for an installation (ReservationPoste): a second one says so in the log
// and ends. A lost database connection (server stopped or restarted) is logged once, then the
// client connects again with a growing delay, says when the database is back and goes on where
// it stood; log lines that could not be posted meanwhile are posted then.
class ClientEnvoi
{
public:
    static constexpr int DelaiGraceArretMs = 2500;
    // Exit code when another client already works for the workstation.
    static constexpr int CodeDejaEnCours = 2;

    struct Options
    {
        QString nomOrdinateur;
        QString nomUtilisateur;
        int pauseInactifMs = 1000;        // between two looks at the queue when nothing is due
        int intervalleDemandesMs = 200;   // between two reads of the demands while sending
        int intervalleVeilleMs = 100;     // the watcher's look for a quit demand
        int delaiReconnexionMaxMs = 8000; // longest wait between two tries to reach a lost database
        int delaiObservationMs =
            ReservationPoste::DelaiObservationMs; // how long an unknown holder of the workstation is watched
    };

    // Takes the database object, already connected.
    ClientEnvoi(std::unique_ptr<SGBD> sgbd, Options options);
    ~ClientEnvoi();
    ClientEnvoi(const ClientEnvoi&) = delete;
    ClientEnvoi& operator=(const ClientEnvoi&) = delete;

    // 0 after a quit; 1 when the workstation has no settings row; CodeDejaEnCours when another
    // client works for it. Database errors inside the loop are logged and retried.
    int Executer();

    // From a signal handler or another thread: quit as on a quit demand.
    void DemanderArret()
    {
        m_parSignal.store(true);
        m_arret.store(true);
    }

    // One round of demands, as the loop runs it (tests).
    void TraiterDemandes();
    const ParametresPosteClient& Poste() const { return m_poste; }
    bool LirePoste();

private:
    void TraiterDemandesSiDu();
    void Journaliser(const QString& ligne);
    void PosterLignesEnAttente();
    void Veiller(int idNumber);
    bool ReserverPoste(int* code);
    void Terminer();

    static constexpr int MaxLignesEnAttente = 50;

    std::unique_ptr<SGBD> m_sgbd;
    CompteursIdentifiants m_compteurs;
    Options m_options;
    ParametresPosteClient m_poste;
    std::atomic_bool m_arret{false};
    std::atomic_bool m_parSignal{false};
    std::atomic_bool m_interruption{false};
    std::atomic_bool m_fini{false};
    EnvoiCampagne* m_envoiCourant = nullptr;
    qint64 m_dernieresDemandesMs = -1; // Horloge time of the last reading of the demands
    std::unique_ptr<ReservationPoste> m_reservation;
    // Set when another process took the workstation over (by the watcher or before a round).
    void NoterReprise(const QString& detenteur);
    QMutex m_verrouReprise;
    QString m_reprisePar; // under m_verrouReprise; read once both threads are done
    std::atomic_bool m_reservationPerdue{false};
    QStringList m_lignesEnAttente; // log lines the database could not take yet
};
