#pragma once

#include "campaigns/EnvoyeurSmtp.h"

#include <QList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Up to four SMTP connections kept busy at once, each on its own thread: a step gives one task to
// each connection and Attendre returns once all are done, so that the caller can work (record the
// last outcomes) while they run. A mail goes in two steps (preparer, then livrer once its mark is
// recorded): no more than one mail per connection is ever in flight.
class GroupeConnexionsSmtp
{
public:
    static constexpr int NombreMaximal = 4;
    using Tache = std::function<void(EnvoyeurSmtp&)>;

    GroupeConnexionsSmtp(int nombre, const EnvoyeurSmtp::Parametres& parametres,
                         const std::atomic_bool* interruption);
    ~GroupeConnexionsSmtp();
    GroupeConnexionsSmtp(const GroupeConnexionsSmtp&) = delete;
    GroupeConnexionsSmtp& operator=(const GroupeConnexionsSmtp&) = delete;

    int Nombre() const { return static_cast<int>(m_connexions.size()); }
    // Task i starts on connection i (at most Nombre() tasks); a null task leaves its connection idle.
    void Lancer(const QList<Tache>& taches);
    // Until every task started is done.
    void Attendre();
    // Attendre, watching meanwhile the socket `serveur` (-1: none): when it turns readable (the
    // server closed or reset the connection while it was idle) `perte` is set, so that the tasks
    // begin no further mail.
    void AttendreEnSurveillant(int serveur, std::atomic_bool& perte);
    void Executer(const QList<Tache>& taches)
    {
        Lancer(taches);
        Attendre();
    }
    // Ends every session (QUIT); the next mails open new connections.
    void FermerSessions();

private:
    struct Connexion
    {
        std::unique_ptr<EnvoyeurSmtp> envoyeur;
        std::thread fil;
        Tache tache;
        bool fini = true;
    };

    void Boucle(Connexion& connexion);

    bool TousFinis() const;

    QList<std::shared_ptr<Connexion>> m_connexions;
    int m_signalFin = -1; // eventfd: counts the steps whose last task ended
    std::mutex m_verrou;
    std::condition_variable m_travail;
    std::condition_variable m_fin;
    bool m_arret = false;
};
