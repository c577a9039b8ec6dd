#include "database/SessionServeur.h"

#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/SGBDMySQL.h"
#include "database/ServeurIndisponible.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace {

constexpr int RequeteInconnue = 1957; // KILL QUERY ID of a statement that ended meanwhile
constexpr int SessionInconnue = 1094;

std::atomic<int> delaiOrdre{SessionServeur::DelaiOrdreS};
// One count for every kind of order: a count of each (a static of the template) named two orders
// given at once alike, and the second took the first's connection from under it.
std::atomic<int> ordres{0};

} // namespace

SessionServeur::SessionServeur(const QSqlDatabase& connexion)
{
    if (connexion.driverName() != QLatin1String("QMYSQL"))
        return;
    m_id = SGBDMySQL::IdentifiantSession(connexion);
    m_hote = connexion.hostName();
    m_port = connexion.port();
    m_utilisateur = connexion.userName();
    m_motDePasse = connexion.password();
}

void SessionServeur::AbregerOrdres(bool finSession)
{
    delaiOrdre = finSession ? DelaiOrdreFinSessionS : DelaiOrdreS;
}

template <class Travail> bool SessionServeur::SurConnexionOrdre(QString* raison, Travail&& travail) const
{
    // At the session's end, a server found away takes no order: a paused one cannot even greet,
    // and each order would wait its time-out in turn.
    if (ServeurIndisponible::Abandonne()) {
        if (raison)
            *raison = QStringLiteral("the server was found away at the session's end: no order is tried.");
        return false;
    }
    const QString nom = QStringLiteral("ordre-session-%1").arg(++ordres);
    bool fait = false;
    {
        QSqlDatabase ordre = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), nom);
        ordre.setHostName(m_hote);
        ordre.setPort(m_port);
        ordre.setUserName(m_utilisateur);
        ordre.setPassword(m_motDePasse);
        SGBDMySQL::DefinirDelais(ordre, delaiOrdre.load());
        if (!ordre.open()) {
            const ErreurBaseDeDonnees erreur(ordre.lastError());
            // As for a statement that met it so: the server is away.
            if (SGBD::EstCodeConnexionPerdue(ordre.driverName(), erreur.CodeNatif()))
                ServeurIndisponible::Noter();
            if (raison)
                *raison = erreur.Message();
        } else {
            QSqlQuery requete(ordre);
            fait = travail(requete);
            if (!fait && raison)
                *raison = ErreurBaseDeDonnees(requete.lastError()).Message();
        }
        ordre.close();
    }
    QSqlDatabase::removeDatabase(nom);
    return fait;
}

SessionServeur::Arret SessionServeur::ArreterRequete(QString* raison) const
{
    if (!Valide())
        return Arret::RienEnCours;
    Arret issue = Arret::RienEnCours;
    const bool joint = SurConnexionOrdre(raison, [&](QSqlQuery& requete) {
        if (!requete.exec(QStringLiteral("SELECT QUERY_ID FROM information_schema.PROCESSLIST WHERE ID = %1 "
                                         "AND COMMAND IN ('Query', 'Execute')")
                              .arg(m_id)))
            return false;
        if (!requete.next())
            return true;
        const QString numero = requete.value(0).toString();
        if (requete.exec(QStringLiteral("KILL QUERY ID %1").arg(numero))) {
            issue = Arret::Arrete;
            return true;
        }
        return requete.lastError().nativeErrorCode().toInt() == RequeteInconnue;
    });
    return joint ? issue : Arret::Injoignable;
}

bool SessionServeur::Terminer(QString* raison) const
{
    if (!Valide())
        return true;
    return SurConnexionOrdre(raison, [&](QSqlQuery& requete) {
        return requete.exec(QStringLiteral("KILL CONNECTION %1").arg(m_id)) ||
               requete.lastError().nativeErrorCode().toInt() == SessionInconnue;
    });
}

std::optional<bool> SessionServeur::Existe(QString* raison) const
{
    if (!Valide())
        return false;
    bool existe = false;
    const bool joint = SurConnexionOrdre(raison, [&](QSqlQuery& requete) {
        if (!requete.exec(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1")
                              .arg(m_id)) ||
            !requete.next())
            return false;
        existe = requete.value(0).toInt() > 0;
        return true;
    });
    return joint ? std::optional<bool>(existe) : std::nullopt;
}
