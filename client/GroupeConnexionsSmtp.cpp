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
    // The first connection works on the caller's thread.
    for (int i = 1; i < nombre; ++i) {
        Connexion& connexion = *m_connexions.at(i);
        connexion.fil = std::thread([this, &connexion] { Boucle(connexion); });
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
        {
            const std::lock_guard<std::mutex> garde(m_verrou);
            connexion.fini = true;
        }
        m_fin.notify_all();
    }
}

void GroupeConnexionsSmtp::Executer(const QList<Tache>& taches)
{
    const qsizetype nombre = std::min<qsizetype>(taches.size(), m_connexions.size());
    if (nombre == 0)
        return;
    {
        const std::lock_guard<std::mutex> garde(m_verrou);
        for (qsizetype i = 1; i < nombre; ++i) {
            m_connexions.at(i)->tache = taches.at(i);
            m_connexions.at(i)->fini = false;
        }
    }
    if (nombre > 1)
        m_travail.notify_all();
    taches.at(0)(*m_connexions.at(0)->envoyeur);
    std::unique_lock<std::mutex> garde(m_verrou);
    m_fin.wait(garde, [&] {
        return std::all_of(m_connexions.cbegin() + 1, m_connexions.cbegin() + nombre,
                           [](const std::shared_ptr<Connexion>& c) { return c->fini; });
    });
}

void GroupeConnexionsSmtp::FermerSessions()
{
    // No round is under way here: every connection's thread is waiting.
    for (const std::shared_ptr<Connexion>& connexion : std::as_const(m_connexions))
        connexion->envoyeur->fermerSession();
}
