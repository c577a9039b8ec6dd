#include "client/GroupeConnexionsSmtp.h"

#include <algorithm>

GroupeConnexionsSmtp::GroupeConnexionsSmtp(int nombre, const EnvoyeurSmtp::Parametres& parametres,
                                           const std::atomic_bool* interruption)
{
    nombre = std::clamp(nombre, 1, NombreMaximal);
    for (int i = 0; i < nombre; ++i) {
        auto connexion = std::make_shared<Connexion>();
        connexion->envoyeur = std::make_unique<EnvoyeurSmtp>(parametres);
        connexion->envoyeur->definirInterruption(interruption);
        m_connexions.append(connexion);
    }
    for (const std::shared_ptr<Connexion>& connexion : std::as_const(m_connexions)) {
        Connexion* c = connexion.get();
        connexion->fil = std::thread([this, c] { Boucle(*c); });
    }
}

GroupeConnexionsSmtp::~GroupeConnexionsSmtp()
{
    {
        const std::lock_guard<std::mutex> garde(m_verrou);
        m_arret = true;
    }
    m_travail.notify_all();
    for (const std::shared_ptr<Connexion>& connexion : std::as_const(m_connexions)) {
        if (connexion->fil.joinable())
            connexion->fil.join();
    }
}

void GroupeConnexionsSmtp::Boucle(Connexion& connexion)
{
    for (;;) {
        Tache tache;
        {
            std::unique_lock<std::mutex> garde(m_verrou);
            m_travail.wait(garde, [&] { return m_arret || connexion.tache; });
            if (!connexion.tache)
                return;
            tache = std::move(connexion.tache);
            connexion.tache = nullptr;
        }
        tache(*connexion.envoyeur);
        bool tousFinis = false;
        {
            const std::lock_guard<std::mutex> garde(m_verrou);
            connexion.fini = true;
            tousFinis = std::all_of(m_connexions.cbegin(), m_connexions.cend(),
                                    [](const std::shared_ptr<Connexion>& c) { return c->fini; });
        }
        // Only the last one wakes the caller.
        if (tousFinis)
            m_fin.notify_all();
    }
}

void GroupeConnexionsSmtp::Lancer(const QList<Tache>& taches)
{
    const qsizetype nombre = std::min<qsizetype>(taches.size(), m_connexions.size());
    bool lance = false;
    {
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
    m_fin.wait(garde, [&] {
        return std::all_of(m_connexions.cbegin(), m_connexions.cend(),
                           [](const std::shared_ptr<Connexion>& c) { return c->fini; });
    });
}

void GroupeConnexionsSmtp::FermerSessions()
{
    // No step is under way here: every connection's thread is waiting.
    for (const std::shared_ptr<Connexion>& connexion : std::as_const(m_connexions))
        connexion->envoyeur->fermerSession();
}
