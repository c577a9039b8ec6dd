/*
 * Links the watched thread to a watcher thread through one shared state and its mutex. The
 * outermost Appel stamps a start time and a new call number and wakes the watcher, which has the
 * notice shown if that same call is still under way after the delay. When the depth falls back to
 * zero, the watcher takes the notice down. Avancer replaces the text and raises its version, which
 * the watcher passes on as a change of the notice.
 */
#include "database/AttenteServeur.h"

#include "database/BorneRequete.h"
#include "database/SGBDMySQL.h"

#include <QSqlDatabase>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct Surveillance
{
    std::mutex mutex;
    std::condition_variable changement;
    std::thread veilleur;
    std::shared_ptr<AttenteServeur::Avis> avis;
    std::chrono::milliseconds delai{1000};
    // Atomic because Appel and Avancer compare it with their own thread before taking the mutex.
    std::atomic<QThread*> thread{nullptr};
    bool fin = false;
    int profondeur = 0;
    // Tells the call being timed from a later one, when the first ends and the next begins before
    // the watcher has woken: profondeur alone would look unchanged.
    quint64 numeroAppel = 0;
    std::chrono::steady_clock::time_point debut;
    QString texte;
    quint64 versionTexte = 0;
};

Surveillance& surveillance()
{
    static Surveillance etat;
    return etat;
}

void Veiller()
{
    Surveillance& s = surveillance();
    std::unique_lock verrou(s.mutex);
    while (!s.fin) {
        s.changement.wait(verrou, [&] { return s.fin || s.profondeur > 0; });
        if (s.fin)
            break;
        const quint64 appel = s.numeroAppel;
        const auto termine = [&] { return s.fin || s.profondeur == 0 || s.numeroAppel != appel; };
        // True when the call ended, or gave way to another, before its deadline. With a delay of
        // 1000 ms, a call of 400 ms shows nothing, and the next one is timed from its own start.
        if (s.changement.wait_until(verrou, s.debut + s.delai, termine))
            continue;
        const std::shared_ptr<AttenteServeur::Avis> avis = s.avis;
        QString texte = s.texte;
        quint64 version = s.versionTexte;
        // The notice is handled without the mutex, so that the watched thread can begin and end
        // its calls while a slow Montrer runs.
        verrou.unlock();
        avis->Montrer(texte);
        verrou.lock();
        for (;;) {
            // A text replaced while the mutex was free has already raised the version, so this
            // wait returns at once. Several changes in that time come out as one, with the latest
            // text.
            s.changement.wait(verrou, [&] { return termine() || s.versionTexte != version; });
            if (termine())
                break;
            texte = s.texte;
            version = s.versionTexte;
            verrou.unlock();
            avis->Changer(texte);
            verrou.lock();
        }
        verrou.unlock();
        avis->Masquer();
        verrou.lock();
    }
}

} // namespace

void AttenteServeur::Surveiller(std::shared_ptr<Avis> avis, std::chrono::milliseconds delai)
{
    // The earlier watcher must be joined first: assigning to a std::thread that is still joinable
    // terminates the program.
    Arreter();
    Surveillance& s = surveillance();
    std::lock_guard verrou(s.mutex);
    s.avis = std::move(avis);
    s.delai = delai;
    s.fin = false;
    s.profondeur = 0;
    s.thread = QThread::currentThread();
    s.veilleur = std::thread(Veiller);
}

void AttenteServeur::Arreter()
{
    Surveillance& s = surveillance();
    {
        std::lock_guard verrou(s.mutex);
        s.thread = nullptr;
        s.fin = true;
    }
    s.changement.notify_all();
    if (s.veilleur.joinable())
        s.veilleur.join();
    std::lock_guard verrou(s.mutex);
    s.avis.reset();
}

QString AttenteServeur::TexteAttente(const QString& adresse, int delaiS, Genre genre)
{
    if (genre == Genre::Connexion)
        return QStringLiteral("Connecting to the database server %1, which does not answer yet.\nThe program "
                              "gives up after %2 seconds without an answer.")
            .arg(adresse)
            .arg(delaiS);
    // Sent, the statement may be running on a server that answers: nothing said of its silence, nor of
    // a change, which a read is not.
    return QStringLiteral("Waiting for the database server %1 to finish the program's request.\nThe program "
                          "stops waiting after %2 seconds.")
        .arg(adresse)
        .arg(delaiS);
}

void AttenteServeur::Avancer(const QString& texte)
{
    Surveillance& s = surveillance();
    if (s.thread.load() != QThread::currentThread())
        return;
    {
        std::lock_guard verrou(s.mutex);
        if (s.profondeur == 0 || s.texte == texte)
            return;
        s.texte = texte;
        ++s.versionTexte;
    }
    s.changement.notify_all();
}

AttenteServeur::Appel::Appel(const QSqlDatabase& connexion, Genre genre)
{
    m_chrono.start();
    if (connexion.driverName() == QLatin1String("QMYSQL"))
        Commencer(TexteAttente(SGBDMySQL::AdresseServeur(connexion), BorneRequete::DelaiAnnonceS(connexion),
                               genre));
}

AttenteServeur::Appel::Appel(const QSqlDatabase& connexion, const QString& texte)
{
    m_chrono.start();
    if (connexion.driverName() == QLatin1String("QMYSQL"))
        Commencer(texte);
}

void AttenteServeur::Appel::Commencer(const QString& texte)
{
    Surveillance& s = surveillance();
    if (s.thread.load() != QThread::currentThread())
        return;
    m_surveille = true;
    {
        std::lock_guard verrou(s.mutex);
        // A nested call only adds to the depth; the start time and the text remain those of the
        // outermost one.
        if (s.profondeur++ > 0)
            return;
        ++s.numeroAppel;
        s.debut = std::chrono::steady_clock::now();
        s.texte = texte;
        ++s.versionTexte;
    }
    s.changement.notify_all();
}

AttenteServeur::Appel::~Appel()
{
    // Only a call that raised the depth may lower it.
    if (!m_surveille)
        return;
    Surveillance& s = surveillance();
    {
        std::lock_guard verrou(s.mutex);
        // A watch started anew resets the depth to zero, perhaps while an older call is still
        // open; the test keeps that call from taking it below zero.
        if (s.profondeur > 0)
            --s.profondeur;
    }
    s.changement.notify_all();
}
