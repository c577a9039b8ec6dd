/*
 * Runs a piece of database work on its own thread and connection so that it can be stopped midway,
 * then words how much of it stayed in the database. run() clones the source SGBD, opens the
 * clone's connection and hands the work a Contexte, which sends the work's SQL through m_arret,
 * where Arreter can stop it. With the transaction flag the whole work is one batch; without it,
 * the work groups statements with Lot or lets them stand alone. An outcome other than Faite leads
 * to a rollback, and TexteIssue builds its sentence from the outcome, m_horsLot and m_committees.
 */
#include "database/TacheInstructions.h"

#include "core/PassageEntreFils.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/SGBDMySQL.h"
#include "database/SGBDSQLite.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace {

TacheInstructions::Lanceur& LanceurEnregistre()
{
    static TacheInstructions::Lanceur lanceur;
    return lanceur;
}

bool EnTransaction(const QSqlDatabase& connexion)
{
    // SQLite leaves autocommit mode while a transaction is open, so 0 means there is something to
    // roll back.
    if (sqlite3* base = SGBDSQLite::Poignee(connexion))
        return sqlite3_get_autocommit(base) == 0;
    // MySQL is asked directly; for a driver that is neither, the answer is true, so that a
    // ROLLBACK is at least tried.
    return connexion.driverName() != QLatin1String("QMYSQL") || SGBDMySQL::TransactionEnCours(connexion);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Contexte

SGBD& TacheInstructions::Contexte::Sgbd() const
{
    return *m_tache.m_sgbd;
}

QSqlDatabase TacheInstructions::Contexte::Connexion() const
{
    return m_tache.m_sgbd->Connexion();
}

int TacheInstructions::Contexte::Executer(const QString& sql)
{
    int lignes = 0;
    m_tache.m_arret.Executer([&] { lignes = Sgbd().ExecuterRequeteConnexion(Connexion(), sql); });
    // Reached only when the statement succeeded: one that throws outside a batch leaves the flag
    // as it was, so a first statement that fails still counts as nothing changed.
    if (!m_tache.m_transaction && !m_lot)
        m_tache.m_horsLot = true;
    return lignes;
}

int TacheInstructions::Contexte::Compter(const QString& sql)
{
    int nombre = 0;
    m_tache.m_arret.Executer([&] { nombre = Sgbd().CompterLignesRequeteConnexion(Connexion(), sql); });
    return nombre;
}

QVariant TacheInstructions::Contexte::Lire(const QString& sql)
{
    const QVariantList ligne = LireLigne(sql);
    return ligne.isEmpty() ? QVariant() : ligne.constFirst();
}

QVariantList TacheInstructions::Contexte::LireLigne(const QString& sql)
{
    QVariantList ligne;
    // Only the first row is read, and its values are copied out while the query is still open. No
    // row gives an empty list, which Lire turns into an invalid QVariant.
    m_tache.m_arret.Executer([&] {
        RequeteLiberee requete(Sgbd().OuvrirRequeteConnexion(Connexion(), sql));
        if (!requete->Eof())
            for (int i = 0; i < requete->NombreChamps(); ++i)
                ligne << requete->Valeur(i);
    });
    return ligne;
}

// If the batch throws, the COMMIT is skipped and the transaction stays open until run() calls
// Annuler. Work started with the transaction flag already runs inside a Lot and must not open
// another: SQLite refuses a nested BEGIN, and MySQL would commit the first part implicitly.
void TacheInstructions::Contexte::Lot(const std::function<void()>& lot)
{
    const bool mysql = Connexion().driverName() == QLatin1String("QMYSQL");
    // Set before the opening statement, which goes through Executer and would otherwise be
    // recorded as work done outside a batch.
    m_lot = true;
    const auto fin = qScopeGuard([this] { m_lot = false; });
    // BEGIN IMMEDIATE takes SQLite's write lock at once, so a competing writer shows up here and
    // not halfway through the batch.
    Executer(mysql ? QStringLiteral("START TRANSACTION") : QStringLiteral("BEGIN IMMEDIATE"));
    lot();
    m_tache.Valider();
}

void TacheInstructions::Contexte::Progression(double faits, double total)
{
    if (!m_tache.m_affichage.progression || total <= 0)
        return;
    // The percentage is truncated and clamped: 2 of 3 gives 66, and 5 of 4 gives 100.
    m_tache.m_affichage.progression(qBound(0, static_cast<int>(faits / total * 100), 100));
}

void TacheInstructions::Contexte::AjouterCommittees(double lignes)
{
    // Lot does not count rows itself, so the work has to add them, and only once Lot has returned
    // and the COMMIT has passed.
    std::lock_guard verrou(m_tache.m_verrou);
    m_tache.m_committees += lignes;
}

// ---------------------------------------------------------------------------------------------
// Task

TacheInstructions::TacheInstructions(const SGBD& sgbd, Travail travail, bool transaction)
    : m_source(sgbd), m_travail(std::move(travail)), m_transaction(transaction)
{
    PassageEntreFils::SuivreFin(*this);
}

TacheInstructions::~TacheInstructions()
{
    // The thread uses this object's members until run() ends, so destruction asks for a stop and
    // then waits.
    Arreter();
    PassageEntreFils::Attendre(*this);
}

void TacheInstructions::DefinirLanceur(Lanceur lanceur)
{
    LanceurEnregistre() = std::move(lanceur);
}

bool TacheInstructions::LanceurDefini()
{
    // A worker (an import widening its columns) runs its statements itself, on its connection.
    const QCoreApplication* application = QCoreApplication::instance();
    return LanceurEnregistre() && application && QThread::currentThread() == application->thread();
}

void TacheInstructions::Lancer(const QString& titre)
{
    if (LanceurDefini()) {
        // The runner receives the task not yet started; without one, the caller blocks below until
        // the work ends.
        LanceurEnregistre()(*this, titre);
        return;
    }
    start();
    PassageEntreFils::Attendre(*this);
}

bool TacheInstructions::ArretDemande() const
{
    return m_arret.Demande();
}

void TacheInstructions::Arreter()
{
    m_arret.Arreter();
    requestInterruption();
}

void TacheInstructions::Valider()
{
    m_arret.Verifier();
    // A stop asked from here no longer reaches the server: the commit is not a stopped statement.
    m_sgbd->ExecuterRequeteConnexion(m_sgbd->Connexion(), QStringLiteral("COMMIT"));
}

void TacheInstructions::Annuler()
{
    // The connection must be idle before the rollback uses it. m_sgbd is still null when cloning
    // itself failed.
    m_arret.AttendreFin();
    if (!m_sgbd)
        return;
    QSqlDatabase connexion = m_sgbd->Connexion();
    if (!connexion.isOpen() || !EnTransaction(connexion))
        return;
    // A plain query, not Contexte::Executer: the rollback has to run even though a stop was
    // requested.
    QSqlQuery rollback(connexion);
    if (!rollback.exec(QStringLiteral("ROLLBACK"))) {
        // The server rolls back a transaction whose session ends.
        qInfo("ROLLBACK: %s", qUtf8Printable(rollback.lastError().text()));
        connexion.close();
    }
}

void TacheInstructions::run()
{
    Contexte contexte(*this);
    try {
        // Cloned here and not in the constructor because Qt ties a connection to the thread that
        // created it.
        m_sgbd = m_source.Cloner();
        QSqlDatabase connexion = m_sgbd->Connexion();
        m_sgbd->AssurerOuverture(connexion);
        m_arret.Preparer(connexion);
        if (m_transaction)
            contexte.Lot([&] { m_travail(contexte); });
        else
            m_travail(contexte);
        // In transaction mode this comes after the COMMIT, so a commit that fails is reported as
        // Echouee.
        m_issue = Issue::Faite;
    } catch (const Arret&) {
        m_issue = Issue::Annulee;
    } catch (const ErreurBaseDeDonnees& erreur) {
        m_issue = Issue::Echouee;
        m_erreur = erreur.Message();
        m_connexionPerdue = erreur.ConnexionPerdue();
    } catch (const std::exception& erreur) {
        m_issue = Issue::Echouee;
        m_erreur = QString::fromLocal8Bit(erreur.what());
    }
    // The rollback needs the connection, so it precedes the release of m_arret and of the clone;
    // the end is announced last, once both are gone.
    if (m_issue != Issue::Faite)
        Annuler();
    m_arret.Oublier();
    m_sgbd.reset();
    if (m_affichage.terminer)
        m_affichage.terminer(m_issue == Issue::Faite);
}

QString TacheInstructions::TexteIssue(const QString& quoi) const
{
    switch (m_issue) {
    case Issue::Faite:
        return QStringLiteral("%1 is done.").arg(quoi);
    case Issue::Annulee:
        if (m_horsLot)
            return QStringLiteral("%1 was cancelled: the statement under way was stopped and undone; those "
                                  "before it stay done.")
                .arg(quoi);
        // In transaction mode the rollback also undoes counted rows, so the count is ignored.
        // Otherwise, with two batches of 500 committed and the third stopped, the text below says
        // 1000 rows.
        if (m_transaction || m_committees <= 0)
            return QStringLiteral("%1 was cancelled: nothing was changed.").arg(quoi);
        return QStringLiteral("%1 was cancelled: %2 rows were already done and stay so; the rest was not "
                              "changed.")
            .arg(quoi)
            .arg(static_cast<qlonglong>(m_committees));
    case Issue::Echouee:
        // A connection lost during a statement or its commit leaves its outcome to the server.
        if (m_connexionPerdue)
            return QStringLiteral("%1 was cut off by the loss of the database server's connection, so "
                                  "whether the server finished it is not known yet: %2")
                .arg(quoi, m_erreur);
        if (m_horsLot)
            return QStringLiteral("%1 failed; the statements before the failure stay done: %2")
                .arg(quoi, m_erreur);
        if (m_transaction || m_committees <= 0)
            return QStringLiteral("%1 failed, nothing was changed: %2").arg(quoi, m_erreur);
        return QStringLiteral("%1 failed after %2 rows, which stay done; the rest was not changed: %3")
            .arg(quoi)
            .arg(static_cast<qlonglong>(m_committees))
            .arg(m_erreur);
    case Issue::EnCours:
        break;
    }
    return {};
}
