#pragma once

#include "core/SourceOrdonnancement.h"

#include <functional>
#include <map>
#include <memory>

// Threads whose figures the test writes, a clock it moves by hand and watchers that look only when
// it says: installed for its lifetime. Used from the test's thread alone; the calling thread is
// always the one named FilMesure, the one a measure started there watches.
class OrdonnancementScripte : public SourceOrdonnancement
{
public:
    // What the next look at a thread reads.
    struct Etat
    {
        Compteurs compteurs{0, 0, 0};
        char etat = 'R';
        QByteArray pointAttente = "0";
        bool affichage = false;
    };

    static constexpr pid_t FilMesure = 4100001;

    OrdonnancementScripte()
    {
        m_fils[FilMesure];
        SourceOrdonnancement::Installer(this);
    }
    ~OrdonnancementScripte() override { SourceOrdonnancement::Installer(nullptr); }
    OrdonnancementScripte(const OrdonnancementScripte&) = delete;
    OrdonnancementScripte& operator=(const OrdonnancementScripte&) = delete;

    // The thread's figures to write; a thread not yet there starts.
    Etat& Fil(pid_t fil = FilMesure) { return m_fils[fil]; }
    // The thread ends: its figures can no longer be read.
    void Finir(pid_t fil) { m_fils.erase(fil); }
    // The time moves on (the threads' counts move only as the test writes them).
    void Avancer(qint64 ns) { m_maintenant += ns; }
    // Every watcher under way takes one look.
    void Regarder()
    {
        for (const auto& [numero, regard] : m_regards)
            regard();
    }

    qint64 MaintenantNs() override { return m_maintenant; }
    pid_t FilCourant() override { return FilMesure; }
    std::unique_ptr<SourceOrdonnancement::Fil> Ouvrir(pid_t fil) override
    {
        if (!m_fils.contains(fil))
            return nullptr;
        return std::make_unique<Lecteur>(*this, fil);
    }
    QList<pid_t> AutresFils() override
    {
        QList<pid_t> fils;
        for (const auto& [fil, etat] : m_fils)
            fils.append(fil);
        return fils;
    }
    std::unique_ptr<Cadence> Cadencer(std::function<void()> regard) override
    {
        const int numero = ++m_dernierRegard;
        m_regards[numero] = std::move(regard);
        return std::make_unique<Abonnement>(*this, numero);
    }

private:
    class Lecteur : public SourceOrdonnancement::Fil
    {
    public:
        Lecteur(OrdonnancementScripte& source, pid_t fil) : m_source(source), m_fil(fil) {}
        Compteurs LireCompteurs() override { return Lu() ? Lu()->compteurs : Compteurs{}; }
        char Etat() override { return Lu() ? Lu()->etat : '?'; }
        QByteArray PointAttente() override { return Lu() ? Lu()->pointAttente : QByteArray(); }
        bool AttendAffichage() override { return Lu() && Lu()->affichage; }

    private:
        const OrdonnancementScripte::Etat* Lu() const
        {
            const auto trouve = m_source.m_fils.find(m_fil);
            return trouve == m_source.m_fils.end() ? nullptr : &trouve->second;
        }
        OrdonnancementScripte& m_source;
        pid_t m_fil;
    };

    class Abonnement : public Cadence
    {
    public:
        Abonnement(OrdonnancementScripte& source, int numero) : m_source(source), m_numero(numero) {}
        ~Abonnement() override { m_source.m_regards.erase(m_numero); }
        Abonnement(const Abonnement&) = delete;
        Abonnement& operator=(const Abonnement&) = delete;

    private:
        OrdonnancementScripte& m_source;
        int m_numero;
    };

    std::map<pid_t, Etat> m_fils;
    std::map<int, std::function<void()>> m_regards;
    int m_dernierRegard = 0;
    qint64 m_maintenant = 1000000000;
};
