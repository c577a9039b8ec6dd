/*
 * Runs SMTP tasks on a fixed set of threads, one per connection, and lets the caller wait for a
 * whole step. Lancer puts a task in each connection's slot, Boucle takes it and runs it on that
 * connection's own sender, and the last to finish signals the end. The slots, the fini flags and
 * m_arret are shared under m_verrou. A step must be waited for before the next Lancer or
 * FermerSessions.
 */
#include "client/GroupeConnexionsSmtp.h"

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

GroupeConnexionsSmtp::GroupeConnexionsSmtp(int nombre, const EnvoyeurSmtp::Parametres& parametres,
                                           const std::atomic_bool* interruption)
{
    // If this fails the descriptor is negative and AttendreEnSurveillant falls back on Attendre.
    m_signalFin = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    nombre = std::clamp(nombre, 1, NombreMaximal);
    for (int i = 0; i < nombre; ++i) {
        auto connexion = std::make_shared<Connexion>();
        connexion->envoyeur = std::make_unique<EnvoyeurSmtp>(parametres);
        connexion->envoyeur->definirInterruption(interruption);
        m_connexions.append(connexion);
    }
    // Threads start once the list is complete, since TousFinis walks it from them.
    for (const std::shared_ptr<Connexion>& connexion : std::as_const(m_connexions)) {
        Connexion* c = connexion.get();
        connexion->fil = std::thread([this, c] { Boucle(*c); });
    }
}

GroupeConnexionsSmtp::~GroupeConnexionsSmtp()
{
    {
        // Set under the lock, so that a thread about to wait cannot miss it.
        const std::lock_guard<std::mutex> garde(m_verrou);
        m_arret = true;
    }
    m_travail.notify_all();
    for (const std::shared_ptr<Connexion>& connexion : std::as_const(m_connexions)) {
        if (connexion->fil.joinable())
            connexion->fil.join();
    }
    if (m_signalFin >= 0)
        ::close(m_signalFin);
}

bool GroupeConnexionsSmtp::TousFinis() const
{
    return std::all_of(m_connexions.cbegin(), m_connexions.cend(),
                       [](const std::shared_ptr<Connexion>& c) { return c->fini; });
}

void GroupeConnexionsSmtp::Boucle(Connexion& connexion)
{
    for (;;) {
        Tache tache;
        {
            std::unique_lock<std::mutex> garde(m_verrou);
            m_travail.wait(garde, [&] { return m_arret || connexion.tache; });
            // A task already given is still run after m_arret is set; the thread ends only when
            // its slot is empty.
            if (!connexion.tache)
                return;
            tache = std::move(connexion.tache);
            // A moved-from std::function has no specified content, so the slot is emptied
            // explicitly for the next wait.
            connexion.tache = nullptr;
        }
        // Run without the lock, so the connections work in parallel. A task must not let an
        // exception out: leaving the thread's function that way ends the program.
        tache(*connexion.envoyeur);
        bool tousFinis = false;
        {
            const std::lock_guard<std::mutex> garde(m_verrou);
            connexion.fini = true;
            tousFinis = TousFinis();
        }
        // Only the last one wakes the caller.
        if (tousFinis) {
            m_fin.notify_all();
            if (m_signalFin >= 0) {
                const eventfd_t un = 1;
                while (::write(m_signalFin, &un, sizeof(un)) < 0 && errno == EINTR) {
                }
            }
        }
    }
}

void GroupeConnexionsSmtp::Lancer(const QList<Tache>& taches)
{
    const qsizetype nombre = std::min<qsizetype>(taches.size(), m_connexions.size());
    bool lance = false;
    {
        // One lock covers the whole step: if a quick task could end before the next was marked
        // unfinished, TousFinis would be true too soon.
        const std::lock_guard<std::mutex> garde(m_verrou);
        for (qsizetype i = 0; i < nombre; ++i) {
            if (!taches.at(i))
                continue;
            m_connexions.at(i)->tache = taches.at(i);
            m_connexions.at(i)->fini = false;
            lance = true;
        }
    }
    if (lance)
        m_travail.notify_all();
}

void GroupeConnexionsSmtp::Attendre()
{
    std::unique_lock<std::mutex> garde(m_verrou);
    m_fin.wait(garde, [&] { return TousFinis(); });
}

void GroupeConnexionsSmtp::AttendreEnSurveillant(int serveur, std::atomic_bool& perte)
{
    if (m_signalFin < 0 || serveur < 0) {
        Attendre();
        return;
    }
    for (;;) {
        {
            const std::lock_guard<std::mutex> garde(m_verrou);
            // The flags decide, the eventfd only wakes the poll. A count left by a step that
            // Attendre waited for costs one more turn, not an early return.
            if (TousFinis())
                return;
        }
        pollfd attentes[2] = {{m_signalFin, POLLIN, 0}, {serveur, POLLIN, 0}};
        // A step ends within the SMTP time limits; the time-out only bounds a missed signal.
        if (::poll(attentes, serveur >= 0 ? 2 : 1, 100) <= 0)
            continue;
        if (attentes[0].revents & POLLIN) {
            eventfd_t valeur = 0;
            ::eventfd_read(m_signalFin, &valeur);
        }
        if (serveur >= 0 && attentes[1].revents) {
            // Nothing comes unasked on an idle database connection: its end, or an error packet
            // before it.
            perte = true;
            // A closed socket stays readable, so watching it further would make poll return at
            // once on every turn.
            serveur = -1;
        }
    }
}

void GroupeConnexionsSmtp::FermerSessions()
{
    // No step is under way here: every connection's thread is waiting.
    for (const std::shared_ptr<Connexion>& connexion : std::as_const(m_connexions))
        connexion->envoyeur->fermerSession();
}
