#include "database/CompteursIdentifiants.h"

#include "core/Horloge.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/SGBDSQLite.h"

#include <QDir>
#include <QScopeGuard>
#include <QSqlError>
#include <QStringList>

#include <chrono>
#include <mutex>

#include <sqlite3.h>

namespace {

const QStringList& ColonnesCompteurs()
{
    static const QStringList colonnes = {
        QStringLiteral("Indice Dossier"),      QStringLiteral("Indice Message"),
        QStringLiteral("Indice Destinataire"), QStringLiteral("Indice Import"),
        QStringLiteral("Indice Suivi"),        QStringLiteral("Indice Structure Table"),
        QStringLiteral("Indice Objet"),        QStringLiteral("Indice Liste Rouge"),
        QStringLiteral("Indice Filtre Dest"),  QStringLiteral("Indice Suivi Lien"),
        QStringLiteral("IndicePoste"),
    };
    return colonnes;
}

// A draw given up because the SQLite file stayed busy, in plain words.
void ExpliquerFichierOccupe(ErreurBaseDeDonnees& erreur, const QSqlDatabase& connexion,
                            const QString& colonne, int attenteMs)
{
    erreur.Reformuler(
        QStringLiteral("No new number could be drawn from the counter \"%1\": another workstation or program "
                       "kept the database file %2 busy for %3 seconds. Nothing was changed; wait until the "
                       "other work ends, then try again.")
            .arg(colonne, QDir::toNativeSeparators(connexion.databaseName()))
            .arg(attenteMs / 1000.0));
}

bool EstMySQL(const QSqlDatabase& connexion)
{
    return connexion.driverName() == QLatin1String("QMYSQL");
}

// The server-side lock that a live draw holds with the flag (one per database). It ends with its
// session: a flag set while nobody holds it was left by a draw that died, or whose statements the
// program gave up and the server ran later, and is taken over at once.
const QString VerrouServeur = QStringLiteral("CONCAT('email.Compteurs.', MD5(DATABASE()))");

} // namespace

CompteursIdentifiants::CompteursIdentifiants(SGBD& sgbd)
    : m_sgbd(sgbd), m_attenteFichierMs(SGBDSQLite::DelaiEcritureCourteMs)
{
}

bool CompteursIdentifiants::EstColonneCompteur(const QString& colonne)
{
    return ColonnesCompteurs().contains(colonne, Qt::CaseInsensitive);
}

void CompteursIdentifiants::DefinirAttenteVerrou(int tentatives, int attenteMs)
{
    m_tentatives = qMax(1, tentatives);
    m_attenteMs = qMax(0, attenteMs);
}

bool CompteursIdentifiants::VerrouillerCompteurs(const QSqlDatabase& connexion)
{
    if (EstMySQL(connexion))
        return VerrouillerCompteursServeur(connexion);
    // Bounded in time too: on a loaded machine a try can take far longer than its pause.
    const int tentatives = m_tentatives;
    const Horloge& horloge = Horloge::Courante();
    const qint64 echeance = horloge.MaintenantMs() + qint64(tentatives) * m_attenteMs.load();
    for (int i = 0; i < tentatives && (i == 0 || horloge.MaintenantMs() < echeance); ++i) {
        if (m_sgbd.ExecuterRequeteConnexion(
                connexion, QStringLiteral("update Compteurs set Verrou=1 where Verrou = 0")) > 0)
            return true;
        horloge.Dormir(m_attenteMs.load());
    }
    // No draw holds the flag for seconds: one left set is taken over, so that it is cleared after
    // this draw instead of delaying every later one.
    return m_sgbd.ExecuterRequeteConnexion(connexion, QStringLiteral("update Compteurs set Verrou=1")) > 0;
}

bool CompteursIdentifiants::VerrouillerCompteursServeur(const QSqlDatabase& connexion)
{
    // Tried without waiting on the server, which would hold the SGBD object's lock that a live draw
    // of this program needs to end: between tries it is free. Past the whole wait, the flag is taken
    // over as on the other kinds.
    const int tentatives = m_tentatives;
    const Horloge& horloge = Horloge::Courante();
    const qint64 echeance = horloge.MaintenantMs() + qint64(tentatives) * m_attenteMs.load();
    for (int i = 0; i < tentatives && (i == 0 || horloge.MaintenantMs() < echeance); ++i) {
        int obtenu = 0;
        {
            RequeteLiberee prise(m_sgbd.OuvrirRequeteConnexion(
                connexion, QStringLiteral("SELECT GET_LOCK(%1, 0)").arg(VerrouServeur)));
            obtenu = prise->Eof() ? 0 : prise->Valeur(0).toInt();
        }
        if (obtenu == 1)
            break;
        horloge.Dormir(m_attenteMs.load());
    }
    try {
        // MySQL counts changed rows only: a flag already set (taken over) counts none.
        m_sgbd.ExecuterRequeteConnexion(connexion, QStringLiteral("update Compteurs set Verrou=1"));
        return true;
    } catch (const ErreurBaseDeDonnees&) {
        LibererVerrouServeur(connexion);
        throw;
    }
}

void CompteursIdentifiants::LibererVerrouServeur(const QSqlDatabase& connexion)
{
    try {
        m_sgbd.ExecuterRequeteConnexion(connexion, QStringLiteral("DO RELEASE_LOCK(%1)").arg(VerrouServeur));
    } catch (const ErreurBaseDeDonnees&) {
        // A lost session has freed it with its end.
    }
}

void CompteursIdentifiants::DeverrouillerCompteurs(const QSqlDatabase& connexion)
{
    if (!EstMySQL(connexion)) {
        m_sgbd.ExecuterRequeteConnexion(connexion, QStringLiteral("update Compteurs set Verrou=0"));
        return;
    }
    // The lock goes even when the flag could not be cleared: the next draw takes a flag nobody
    // holds over at once.
    const auto liberer = qScopeGuard([&] { LibererVerrouServeur(connexion); });
    m_sgbd.ExecuterRequeteConnexion(connexion, QStringLiteral("update Compteurs set Verrou=0"));
}

int CompteursIdentifiants::ObtenirNouvelIndice(const QString& colonne, const QSqlDatabase& connexion,
                                               int increment)
{
    if (!EstColonneCompteur(colonne))
        throw ErreurBaseDeDonnees(QStringLiteral("\"%1\" is not an identifier counter.").arg(colonne));
    if (increment < 1)
        throw ErreurBaseDeDonnees(
            QStringLiteral("An identifier draw needs at least one number (asked: %1).").arg(increment));

    const QSqlDatabase base = Ouvrir(connexion);
    // A draw is a short write: on a busy SQLite file it waits for the other writers' commits.
    const int attenteMs = m_attenteFichierMs;
    const SGBDSQLite::AttenteEcritureCourte attente(base, attenteMs);
    try {
        return TirerSousVerrou(colonne, base, increment);
    } catch (ErreurBaseDeDonnees& erreur) {
        if (SGBDSQLite::EstOccupe(erreur))
            ExpliquerFichierOccupe(erreur, base, colonne, attenteMs);
        throw;
    }
}

int CompteursIdentifiants::TirerSousVerrou(const QString& colonne, const QSqlDatabase& connexion,
                                           int increment)
{
    // Threads of this program queue here rather than poll the flag against each other: a thread
    // that just released it takes it again before a polling one wakes, which starved the others
    // into the whole wait and its take-over. Bounded, so that a caller holding the SGBD object's
    // lock (which a draw under way needs) cannot stall it: past the bound the flag decides alone.
    bool tourPris = false;
    if (m_verrouPosteActif) {
        std::unique_lock garde(m_gardeTour);
        tourPris = m_tourLibre.wait_for(
            garde, std::chrono::milliseconds(qint64(m_tentatives.load()) * m_attenteMs.load()),
            [this] { return !m_tourPris; });
        if (tourPris)
            m_tourPris = true;
    }
    const auto rendreTour = qScopeGuard([this, tourPris] {
        if (!tourPris)
            return;
        {
            const std::lock_guard garde(m_gardeTour);
            m_tourPris = false;
        }
        m_tourLibre.notify_one();
    });
    const bool verrouPris = m_verrouPosteActif && VerrouillerCompteurs(connexion);
    try {
        const int valeur = Tirer(colonne, connexion, increment);
        if (verrouPris)
            DeverrouillerCompteurs(connexion);
        return valeur;
    } catch (...) {
        if (verrouPris) {
            try {
                DeverrouillerCompteurs(connexion);
            } catch (const ErreurBaseDeDonnees&) {
                // The draw's own error is the one the caller must see.
            }
        }
        throw;
    }
}

QSqlDatabase CompteursIdentifiants::Ouvrir(const QSqlDatabase& connexion)
{
    QSqlDatabase base = connexion;
    SGBD::ReprendreConnexionFermee(base);
    if (!base.isOpen()) {
        // Opening through the object gives the connection the kind's settings (WAL, busy timeout).
        m_sgbd.OuvrirRequeteConnexion(base, QStringLiteral("select Verrou from Compteurs where 0=1"));
    }
    return base;
}

int CompteursIdentifiants::Tirer(const QString& colonne, const QSqlDatabase& connexion, int increment)
{
    QSqlDatabase base = connexion;
    // The object's lock is held for the whole transaction: a statement waiting under that lock for
    // the database's write lock must never find it held by a transaction of this program that
    // needs the object's lock to finish (on SQLite that would stall both until the busy timeout).
    std::lock_guard<std::recursive_mutex> verrou(m_sgbd.Verrou());
    // Inside a transaction of the caller, BEGIN is refused; the caller's transaction then makes
    // the update and the read-back one unit all the same.
    const bool transactionPropre = Commencer(base);
    try {
        const int modifiees = m_sgbd.ExecuterRequeteConnexion(
            base, QStringLiteral("update Compteurs Set [%1] = COALESCE([%1], 0) + %2")
                      .arg(colonne, QString::number(increment)));
        if (modifiees < 1)
            throw ErreurBaseDeDonnees(
                QStringLiteral("The identifier counters row is missing from the table Compteurs."));
        int valeur = 0;
        {
            RequeteLiberee requete(m_sgbd.OuvrirRequeteConnexion(
                base, QStringLiteral("select [%1] from Compteurs").arg(colonne)));
            if (requete->Eof())
                throw ErreurBaseDeDonnees(
                    QStringLiteral("The identifier counters row is missing from the table Compteurs."));
            valeur = requete->Valeur(0).toInt();
        }
        if (transactionPropre && !base.commit())
            throw ErreurBaseDeDonnees(base.lastError());
        return valeur;
    } catch (...) {
        if (transactionPropre)
            base.rollback();
        throw;
    }
}

bool CompteursIdentifiants::Commencer(QSqlDatabase& connexion)
{
    sqlite3* base = SGBDSQLite::Poignee(connexion);
    if (!base)
        return connexion.transaction();
    if (!sqlite3_get_autocommit(base))
        return false;
    // The write lock first: the wait for another writer then comes before this transaction reads,
    // where it can always end (a reader that writes later may find its snapshot outdated).
    m_sgbd.ExecuterRequeteConnexion(connexion, QStringLiteral("BEGIN IMMEDIATE"));
    return true;
}
