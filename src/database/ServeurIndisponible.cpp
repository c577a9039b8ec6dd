#include "database/ServeurIndisponible.h"

#include "database/SGBDMySQL.h"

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

void Essayer(const QString& nomConnexion)
{
    static std::atomic<int> numero{0};
    const QString nom = QStringLiteral("sonde-disponible-%1").arg(++numero);
    {
        // Cloned by name, the form that may be called from another thread than the source's.
        QSqlDatabase essai = QSqlDatabase::cloneDatabase(nomConnexion, nom);
        if (essai.driverName() == QLatin1String("QMYSQL")) {
            SGBDMySQL::DefinirDelaiLecture(essai, SGBDMySQL::DelaiConnexionS);
            if (essai.open())
                ServeurIndisponible::Retabli();
        }
        essai.close();
    }
    QSqlDatabase::removeDatabase(nom);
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

bool ServeurIndisponible::Abandonne()
{
    return sansAttente && indisponible;
}

void ServeurIndisponible::Sonder(const QString& nomConnexion)
{
    Sonde& s = sonde();
    std::lock_guard verrou(s.mutex);
    if (s.enCours.valid() && s.enCours.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    s.enCours = std::async(std::launch::async, Essayer, nomConnexion);
}
