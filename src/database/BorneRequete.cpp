/*
 * Has a server statement stopped when it outlasts its connection's limit or when another thread
 * asks for it. While the statement runs, a BorneRequete keeps an Entree registered with the single
 * Veilleur, whose thread sleeps until the earliest deadline and then sends the order through the
 * entry's session. Fin withdraws the entry, waits for an order under way and returns its outcome.
 * Limits and permissions are kept by connection name, under the same mutex as the list of entries.
 */
#include "database/BorneRequete.h"

#include "database/SGBDMySQL.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include <sys/socket.h>

// One armed watch, shared by its BorneRequete and the watcher thread. The watcher writes issue
// without the mutex while ordreEnCours is true; Desarmer reads it once that flag is false again.
struct BorneRequete::Entree
{
    QString connexion;
    std::chrono::steady_clock::time_point debut;
    // time_point::max() when the connection has no limit and its statements can only be stopped on
    // request.
    std::chrono::steady_clock::time_point echeance;
    // Set when a request brought the deadline forward; a successful stop is then reported as
    // Abandonnee rather than Arretee.
    bool demandee = false;
    bool abandonnee = false; // cut when the order cannot reach the server
    SessionServeur session;
    int socket = -1;
    bool ordreEnCours = false;
    bool fini = false;
    Issue issue = Issue::Aucune;
};

namespace {

using Clock = std::chrono::steady_clock;

// The one watcher thread, started with the first armed watch and ended at exit.
class Veilleur
{
public:
    static Veilleur& Instance()
    {
        static Veilleur veilleur;
        return veilleur;
    }

    ~Veilleur()
    {
        {
            // Set under the mutex, so that the change cannot slip in between the watcher's test of
            // m_fin and its wait.
            std::lock_guard verrou(m_mutex);
            m_fin = true;
        }
        m_changement.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void Armer(const std::shared_ptr<BorneRequete::Entree>& entree)
    {
        {
            std::lock_guard verrou(m_mutex);
            m_entrees.push_back(entree);
            // Tested and started under the mutex, so two threads arming at the same time cannot
            // both start the watcher.
            if (!m_thread.joinable())
                m_thread = std::thread([this] { Veiller(); });
        }
        m_changement.notify_all();
    }

    BorneRequete::Issue Desarmer(const std::shared_ptr<BorneRequete::Entree>& entree)
    {
        std::unique_lock verrou(m_mutex);
        entree->fini = true;
        // Does nothing when the watcher has already taken the entry out to serve it; the wait
        // below covers that case.
        m_entrees.remove(entree);
        // The statement's thread sends nothing more until the order ends: it stops no other statement.
        m_changement.wait(verrou, [&] { return !entree->ordreEnCours; });
        return entree->issue;
    }

    std::chrono::milliseconds Borne(const QString& nom)
    {
        std::lock_guard verrou(m_mutex);
        return m_bornes.value(nom);
    }

    bool Arretable(const QString& nom)
    {
        std::lock_guard verrou(m_mutex);
        return m_arretables.contains(nom);
    }

    void DefinirArretable(const QString& nom, bool arretable)
    {
        std::lock_guard verrou(m_mutex);
        if (arretable) {
            m_arretables.insert(nom);
        } else {
            m_arretables.remove(nom);
            // The abandonment goes with the permission; otherwise later statements under the same
            // name would be due as soon as they were armed.
            m_abandonnees.remove(nom);
        }
    }

    bool Abandonnee(const QString& nom)
    {
        std::lock_guard verrou(m_mutex);
        return m_abandonnees.contains(nom);
    }

    void Abandonner(const QString& nom)
    {
        {
            std::lock_guard verrou(m_mutex);
            // Recorded by name before the running statements are hurried: Avancer reads it to mark
            // their entries, and Rearmer reads it for statements armed later.
            m_abandonnees.insert(nom);
        }
        Avancer(nom);
    }

    void Avancer(const QString& nom)
    {
        {
            std::lock_guard verrou(m_mutex);
            for (const auto& entree : m_entrees)
                if (entree->connexion == nom) {
                    entree->echeance = Clock::now();
                    entree->demandee = true;
                    entree->abandonnee = m_abandonnees.contains(nom);
                }
        }
        m_changement.notify_all();
    }

    // Takes effect for statements armed from now on; a running one keeps its deadline. Zero or a
    // negative duration removes the limit.
    void DefinirBorne(const QString& nom, std::chrono::milliseconds borne)
    {
        std::lock_guard verrou(m_mutex);
        if (borne.count() > 0)
            m_bornes.insert(nom, borne);
        else
            m_bornes.remove(nom);
    }

    void BornerToutes(std::chrono::milliseconds borne)
    {
        {
            std::lock_guard verrou(m_mutex);
            // Limits are only shortened: with a borne of 10 s, 30 s becomes 10 s and 5 s stays.
            for (auto& ancienne : m_bornes)
                ancienne = std::min(ancienne, borne);
            // Running statements are counted from their start, so one already 12 s old is due at
            // once under a borne of 10 s. Connections without a limit are left without one.
            for (const auto& entree : m_entrees)
                if (m_bornes.contains(entree->connexion))
                    entree->echeance = std::min(entree->echeance, entree->debut + borne);
        }
        m_changement.notify_all();
    }

private:
    void Veiller()
    {
        std::unique_lock verrou(m_mutex);
        // Each wait releases the mutex, during which entries may come, go or change deadline. So
        // every wake-up goes back to the top and picks the earliest entry again.
        while (!m_fin) {
            if (m_entrees.empty()) {
                m_changement.wait(verrou);
                continue;
            }
            const auto premiere = std::min_element(m_entrees.begin(), m_entrees.end(), [](auto& a, auto& b) {
                return a->echeance < b->echeance;
            });
            const std::shared_ptr<BorneRequete::Entree> entree = *premiere;
            // The earliest deadline is "none", so no entry has one: sleep until an entry is added
            // or brought forward.
            if (entree->echeance == Clock::time_point::max()) {
                m_changement.wait(verrou);
                continue;
            }
            if (Clock::now() < entree->echeance) {
                m_changement.wait_until(verrou, entree->echeance);
                continue;
            }
            // Removed before the order is sent, so an entry is served at most once. As
            // ordreEnCours is set under the same lock, Desarmer either withdraws the entry in time
            // or waits for the order to end.
            m_entrees.erase(premiere);
            entree->ordreEnCours = true;
            verrou.unlock();
            Ordonner(*entree);
            verrou.lock();
            entree->ordreEnCours = false;
            m_changement.notify_all();
        }
    }

    // Outside the lock: the order may wait DelaiOrdreS for a silent server.
    static void Ordonner(BorneRequete::Entree& entree)
    {
        QString raison;
        switch (entree.session.ArreterRequete(&raison)) {
        case SessionServeur::Arret::Arrete:
            entree.issue = entree.demandee ? BorneRequete::Issue::Abandonnee : BorneRequete::Issue::Arretee;
            break;
        case SessionServeur::Arret::RienEnCours:
            break;
        case SessionServeur::Arret::Injoignable:
            qWarning("Database session %llu: the order to stop its statement could not be given: %s",
                     static_cast<unsigned long long>(entree.session.Identifiant()), qUtf8Printable(raison));
            // An expired limit or an abandonment also cuts the connection; after a plain Arreter
            // the socket is left open.
            entree.issue = BorneRequete::Issue::Injoignable;
            // The waiting call returns at once, with the connection lost.
            if (entree.socket >= 0 && (!entree.demandee || entree.abandonnee))
                ::shutdown(entree.socket, SHUT_RDWR);
            break;
        }
    }

    std::mutex m_mutex;
    // Shared by the watcher, waiting for work, and by threads in Desarmer, waiting for an order to
    // end, hence notify_all: notify_one could wake the wrong one.
    std::condition_variable m_changement;
    std::list<std::shared_ptr<BorneRequete::Entree>> m_entrees;
    QHash<QString, std::chrono::milliseconds> m_bornes;
    QSet<QString> m_arretables;
    QSet<QString> m_abandonnees;
    std::thread m_thread;
    bool m_fin = false;
};

} // namespace

BorneRequete::BorneRequete(const QSqlDatabase& connexion)
{
    Rearmer(connexion);
}

BorneRequete::~BorneRequete()
{
    Fin();
}

BorneRequete::Issue BorneRequete::Fin()
{
    // The entry is dropped after the first call, so a further call, such as the destructor's,
    // returns the stored outcome.
    if (m_entree) {
        m_issue = Veilleur::Instance().Desarmer(m_entree);
        m_entree.reset();
    }
    return m_issue;
}

void BorneRequete::Rearmer(const QSqlDatabase& connexion)
{
    // Ends the previous watch, waiting out an order under way, so that one object never has two
    // entries armed.
    Fin();
    m_issue = Issue::Aucune;
    if (connexion.driverName() != QLatin1String("QMYSQL") || !connexion.isOpen())
        return;
    Veilleur& veilleur = Veilleur::Instance();
    const std::chrono::milliseconds borne = veilleur.Borne(connexion.connectionName());
    // With neither a limit nor permission to be stopped, nothing is armed and Fin returns Aucune.
    if (borne.count() <= 0 && !veilleur.Arretable(connexion.connectionName()))
        return;
    auto entree = std::make_shared<Entree>();
    entree->session = SessionServeur(connexion);
    if (!entree->session.Valide())
        return;
    entree->connexion = connexion.connectionName();
    entree->socket = SGBDMySQL::SocketConnexion(connexion);
    entree->debut = Clock::now();
    entree->echeance = borne.count() > 0 ? entree->debut + borne : Clock::time_point::max();
    // The name was abandoned before this statement: the deadline is now, and the watcher gives the
    // order as soon as it gets to the entry.
    if (veilleur.Abandonnee(entree->connexion)) {
        entree->echeance = Clock::now();
        entree->demandee = true;
        entree->abandonnee = true;
    }
    m_entree = entree;
    veilleur.Armer(entree);
}

void BorneRequete::DefinirBorne(const QSqlDatabase& connexion, std::chrono::milliseconds borne)
{
    Veilleur::Instance().DefinirBorne(connexion.connectionName(), borne);
}

void BorneRequete::BornerToutes(std::chrono::milliseconds borne)
{
    Veilleur::Instance().BornerToutes(borne);
}

std::chrono::milliseconds BorneRequete::Borne(const QSqlDatabase& connexion)
{
    return Veilleur::Instance().Borne(connexion.connectionName());
}

int BorneRequete::DelaiAnnonceS(const QSqlDatabase& connexion)
{
    const std::chrono::milliseconds borne = Borne(connexion);
    // Rounded up to whole seconds: 1500 ms is announced as 2 and 2000 ms as 2, and a limit below
    // one second never shows as 0.
    if (borne.count() > 0)
        return static_cast<int>((borne.count() + 999) / 1000);
    return SGBDMySQL::DelaiLecture(connexion);
}

void BorneRequete::DefinirArretable(const QSqlDatabase& connexion, bool arretable)
{
    Veilleur::Instance().DefinirArretable(connexion.connectionName(), arretable);
}

// Reaches only the statements armed at this moment; nothing is kept for later ones, unlike
// Abandonner, which lasts until DefinirArretable withdraws the permission.
void BorneRequete::Arreter(const QString& nomConnexion)
{
    Veilleur::Instance().Avancer(nomConnexion);
}

void BorneRequete::Abandonner(const QString& nomConnexion)
{
    Veilleur::Instance().Abandonner(nomConnexion);
}
