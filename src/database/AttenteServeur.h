#pragma once

#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <memory>

class QSqlDatabase;

// Tells the user that the window's thread waits for a database server. Statements run on that
// thread synchronously, and while the driver waits for a silent server the thread paints nothing
// and cannot change the cursor; so a watcher thread notices a call that lasts and hands the notice
// to an Avis that shows it without the window's thread (the program starts a small window process
// of its own). The wait itself ends at the connection's read time-out.
class AttenteServeur
{
public:
    class Avis
    {
    public:
        virtual ~Avis() = default;
        // Called on the watcher thread, Masquer once after each Montrer.
        virtual void Montrer(const QString& texte) = 0;
        virtual void Masquer() = 0;
        // The notice shown says `texte` now.
        virtual void Changer(const QString& texte)
        {
            Masquer();
            Montrer(texte);
        }
    };

    // Watches the calling thread's calls to database servers from now on: one still under way
    // after `delai` has the notice shown until it returns. Replaces an earlier watch.
    static void Surveiller(std::shared_ptr<Avis> avis,
                           std::chrono::milliseconds delai = std::chrono::milliseconds(1000));
    // Ends the watch; a notice shown is taken down first.
    static void Arreter();

    // What the call waits for: a connection, which a silent server never opens, or a statement (a
    // commit), which a live server may simply still be running.
    enum class Genre
    {
        Connexion,
        Instruction
    };
    // The notice for a server "host:port" and the time-out after which the program gives up.
    static QString TexteAttente(const QString& adresse, int delaiS, Genre genre = Genre::Instruction);
    // From the watched thread inside a call: how far the work is, in the notice's words; the
    // notice shown changes, one still to come says it.
    static void Avancer(const QString& texte);

    // Around one call that waits for the server of a connection (connect, statement, commit);
    // nested calls count as one. Calls on other threads or on file databases are not watched.
    class Appel
    {
    public:
        explicit Appel(const QSqlDatabase& connexion, Genre genre = Genre::Instruction);
        // Around a long piece of work on the server (many statements): the notice says what the
        // program does, `texte`, rather than that it waits.
        Appel(const QSqlDatabase& connexion, const QString& texte);
        ~Appel();
        Appel(const Appel&) = delete;
        Appel& operator=(const Appel&) = delete;
        qint64 DureeMs() const { return m_chrono.elapsed(); }

    private:
        void Commencer(const QString& texte);
        bool m_surveille = false;
        QElapsedTimer m_chrono;
    };
};
