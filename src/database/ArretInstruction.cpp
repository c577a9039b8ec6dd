#include "database/ArretInstruction.h"

#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBDMySQL.h"
#include "database/SGBDSQLite.h"

#include <QAtomicInteger>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace {

QAtomicInteger<quint64> compteurTueurs;

// From a connection of its own, made in the calling thread: the statement under way in server
// session `id` is stopped.
void TuerInstructionMySQL(const QString& nomConnexion, qlonglong id)
{
    const QString nom = QStringLiteral("arret-instruction-%1").arg(compteurTueurs.fetchAndAddRelaxed(1) + 1);
    {
        // Cloning by name is the form that may be called from another thread than the source's.
        QSqlDatabase tueur = QSqlDatabase::cloneDatabase(nomConnexion, nom);
        SGBDMySQL::DefinirDelaiLecture(tueur, SGBDMySQL::DelaiConnexionS);
        QSqlQuery kill(tueur);
        if (!tueur.open())
            qInfo("KILL QUERY %lld: %s", id, qUtf8Printable(tueur.lastError().text()));
        else if (!kill.exec(QStringLiteral("KILL QUERY %1").arg(id)))
            qInfo("KILL QUERY %lld: %s", id, qUtf8Printable(kill.lastError().text()));
        kill = QSqlQuery();
        tueur.close();
    }
    QSqlDatabase::removeDatabase(nom);
}

} // namespace

ArretInstruction::~ArretInstruction()
{
    AttendreFin();
}

void ArretInstruction::Preparer(const QSqlDatabase& connexion)
{
    qlonglong id = -1;
    void* poignee = nullptr;
    if (connexion.driverName() == QLatin1String("QSQLITE")) {
        poignee = SGBDSQLite::Poignee(connexion);
    } else if (connexion.driverName() == QLatin1String("QMYSQL")) {
        QSqlQuery session(connexion);
        if (!session.exec(QStringLiteral("SELECT CONNECTION_ID()")) || !session.next())
            throw ErreurBaseDeDonnees(session.lastError(), QStringLiteral("SELECT CONNECTION_ID()"));
        id = session.value(0).toLongLong();
    }
    if (poignee)
        sqlite3_progress_handler(static_cast<sqlite3*>(poignee), 1000, &ArretInstruction::Progression, this);
    std::lock_guard verrou(m_verrou);
    m_nomConnexion = connexion.connectionName();
    m_idServeur = id;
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
    m_idServeur = -1;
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
    else if (m_idServeur >= 0)
        Tuer();
}

// Under m_verrou.
void ArretInstruction::Tuer()
{
    m_tueurEnCours = true;
    m_tueur = std::thread([this, nom = m_nomConnexion, id = m_idServeur] {
        TuerInstructionMySQL(nom, id);
        std::lock_guard verrou(m_verrou);
        m_tueurEnCours = false;
        m_tueurFini.notify_all();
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
