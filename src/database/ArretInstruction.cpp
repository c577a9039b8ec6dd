#include "database/ArretInstruction.h"

#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBDMySQL.h"
#include "database/SGBDSQLite.h"
#include "database/ServeurIndisponible.h"

#include <sqlite3.h>
#include <sys/socket.h>

ArretInstruction::~ArretInstruction()
{
    AttendreFin();
}

void ArretInstruction::Preparer(const QSqlDatabase& connexion)
{
    void* poignee = SGBDSQLite::Poignee(connexion);
    const SessionServeur session(connexion);
    if (connexion.driverName() == QLatin1String("QMYSQL") && !session.Valide())
        throw ErreurBaseDeDonnees(QStringLiteral("The server session of the connection could not be read."));
    if (poignee)
        sqlite3_progress_handler(static_cast<sqlite3*>(poignee), 1000, &ArretInstruction::Progression, this);
    std::lock_guard verrou(m_verrou);
    m_session = session;
    m_socket = SGBDMySQL::SocketConnexion(connexion);
    m_pair = SGBDMySQL::PairSocket(m_socket);
    m_poigneeSQLite = poignee;
}

int ArretInstruction::Progression(void* arret)
{
    return static_cast<ArretInstruction*>(arret)->m_arretSQLite.load() ? 1 : 0;
}

void ArretInstruction::Oublier()
{
    AttendreFin();
    std::lock_guard verrou(m_verrou);
    if (m_poigneeSQLite)
        sqlite3_progress_handler(static_cast<sqlite3*>(m_poigneeSQLite), 0, nullptr, nullptr);
    m_poigneeSQLite = nullptr;
    m_session = SessionServeur();
    m_socket = -1;
    m_pair.clear();
}

bool ArretInstruction::Demande() const
{
    std::lock_guard verrou(m_verrou);
    return m_arret;
}

void ArretInstruction::Arreter()
{
    std::lock_guard verrou(m_verrou);
    if (m_arret)
        return;
    m_arret = true;
    // Between statements, or committing: the worker sees the request before its next statement.
    if (!m_enInstruction)
        return;
    if (m_poigneeSQLite)
        m_arretSQLite = true;
    else if (m_session.Valide())
        Tuer();
}

// Under m_verrou.
void ArretInstruction::Tuer()
{
    m_tueurEnCours = true;
    m_tueur = std::thread([this, session = m_session, numero = m_numero] {
        // A statement sent but not yet running on the server is looked for again until it runs or
        // has ended: the order never reaches the session's next statement.
        for (;;) {
            QString raison;
            const SessionServeur::Arret issue = session.ArreterRequete(&raison);
            if (issue == SessionServeur::Arret::Injoignable)
                qInfo("The statement could not be stopped on the server: %s", qUtf8Printable(raison));
            std::lock_guard verrou(m_verrou);
            // At the session's end, nobody waits for a server found away: the statement's own
            // wait is cut (the connection lost) rather than left to its read time-out. The socket
            // is known again by its peer, that server (a connection made anew may hold it now).
            if (issue == SessionServeur::Arret::Injoignable && ServeurIndisponible::Abandonne() &&
                m_enInstruction && m_numero == numero && !m_pair.isEmpty() &&
                SGBDMySQL::PairSocket(m_socket) == m_pair)
                ::shutdown(m_socket, SHUT_RDWR);
            if (issue != SessionServeur::Arret::RienEnCours || !m_enInstruction || m_numero != numero) {
                m_tueurEnCours = false;
                m_tueurFini.notify_all();
                return;
            }
        }
    });
}

void ArretInstruction::AttendreFin()
{
    std::unique_lock verrou(m_verrou);
    m_tueurFini.wait(verrou, [this] { return !m_tueurEnCours; });
    if (m_tueur.joinable()) {
        std::thread tueur = std::move(m_tueur);
        verrou.unlock();
        tueur.join();
    }
}

void ArretInstruction::Verifier() const
{
    std::lock_guard verrou(m_verrou);
    if (m_arret)
        throw Arret{};
}

void ArretInstruction::Executer(const std::function<void()>& instruction)
{
    {
        std::lock_guard verrou(m_verrou);
        if (m_arret)
            throw Arret{};
        m_enInstruction = true;
        ++m_numero;
    }
    const auto sortir = [this] {
        std::lock_guard verrou(m_verrou);
        m_enInstruction = false;
        // The rollback that follows a stop runs to its end.
        m_arretSQLite = false;
        return m_arret;
    };
    try {
        instruction();
    } catch (const ErreurBaseDeDonnees&) {
        // A statement stopped on request fails: that is the stop, not an error.
        if (sortir())
            throw Arret{};
        throw;
    }
    if (sortir())
        throw Arret{};
}
