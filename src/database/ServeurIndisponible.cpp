#include "database/ServeurIndisponible.h"

#include "database/SGBDMySQL.h"

#include <QElapsedTimer>
#include <QSqlDatabase>

#include <atomic>
#include <future>
#include <mutex>

namespace {

std::atomic<bool> indisponible{false};
std::atomic<bool> sansAttente{false};

struct Sonde
{
    std::mutex mutex;
    std::future<void> enCours;
};

Sonde& sonde()
{
    static Sonde etat;
    return etat;
}

// One try of at most TrancheSondeS: true when the server answered; `expire` when it let the whole
// try go by (a paused server, packets dropped) rather than refuse at once.
bool EssayerUneFois(const QString& nomConnexion, bool& expire)
{
    static std::atomic<int> numero{0};
    const QString nom = QStringLiteral("sonde-disponible-%1").arg(++numero);
    bool repond = false;
    {
        // Cloned by name, the form that may be called from another thread than the source's.
        QSqlDatabase essai = QSqlDatabase::cloneDatabase(nomConnexion, nom);
        if (essai.driverName() == QLatin1String("QMYSQL")) {
            SGBDMySQL::DefinirDelais(essai, ServeurIndisponible::TrancheSondeS);
            QElapsedTimer chrono;
            chrono.start();
            repond = essai.open();
            // (A tenth spared: the clocks of the library's wait and of this count differ.)
            expire = !repond && chrono.elapsed() >= ServeurIndisponible::TrancheSondeS * 900;
        }
        essai.close();
    }
    QSqlDatabase::removeDatabase(nom);
    return repond;
}

// Waits DelaiConnexionS for the server in all, as a connection would, but in tries that the
// session's end stops between: the program's end then waits one try at most.
void Essayer(const QString& nomConnexion)
{
    QElapsedTimer chrono;
    chrono.start();
    bool expire = true;
    while (expire && !sansAttente && chrono.elapsed() < SGBDMySQL::DelaiConnexionS * 1000) {
        expire = false;
        if (EssayerUneFois(nomConnexion, expire)) {
            ServeurIndisponible::Retabli();
            return;
        }
    }
}

} // namespace

void ServeurIndisponible::Noter()
{
    indisponible = true;
}

void ServeurIndisponible::Retabli()
{
    indisponible = false;
}

bool ServeurIndisponible::Indisponible()
{
    return indisponible;
}

void ServeurIndisponible::NePlusAttendre(bool finSession)
{
    sansAttente = finSession;
}

bool ServeurIndisponible::FinSession()
{
    return sansAttente;
}

bool ServeurIndisponible::Abandonne()
{
    return sansAttente && indisponible;
}

void ServeurIndisponible::Sonder(const QString& nomConnexion)
{
    // The session's end waits for no server, nor for a probe.
    if (sansAttente)
        return;
    Sonde& s = sonde();
    std::lock_guard verrou(s.mutex);
    if (s.enCours.valid() && s.enCours.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    s.enCours = std::async(std::launch::async, Essayer, nomConnexion);
}
