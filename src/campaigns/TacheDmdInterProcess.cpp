/*
 * Polls the DmdInterProcess table from a low-priority thread for notices addressed to one number,
 * and answers them with refresh callbacks. Each pass works on a database clone of the thread's own
 * and runs the callbacks in the main thread through a blocking call; a pause follows, and a failed
 * pass drops the clone so that the next makes another. The mutex guards the connection name, which
 * the stopping thread reads, and also serves the pause. Whoever stops the thread must go on
 * serving its blocking calls until it has ended.
 */
#include "campaigns/TacheDmdInterProcess.h"

#include "core/Horloge.h"
#include "core/PassageEntreFils.h"
#include "database/BorneRequete.h"
#include "database/ContratClientEnvoi.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"

#include <QDateTime>
#include <QEventLoop>
#include <QList>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QSqlDatabase>

#include <stdexcept>

namespace {

Q_LOGGING_CATEGORY(journalDemandes, "email.campaigns.demandes")

// requestInterruption() does not wake the pause: it is looked at this often.
constexpr qint64 TrancheAttenteMs = 50;

struct Avis
{
    int dmd = 0;
    int idAuto = 0;
    QString infos;
};

} // namespace

TacheDmdInterProcess::TacheDmdInterProcess(const SGBD& source, int idNumber,
                                           RafraichissementsDemandes rafraichissements, QObject* parent)
    : QThread(parent), m_source(source), m_idNumber(idNumber),
      m_rafraichissements(std::move(rafraichissements))
{
    setObjectName(QStringLiteral("TacheDmdInterProcess"));
    PassageEntreFils::SuivreFin(*this);
}

// The thread uses this object's members until run returns, so they may be destroyed only after the
// wait.
TacheDmdInterProcess::~TacheDmdInterProcess()
{
    ArreterEtAttendre();
}

void TacheDmdInterProcess::Demarrer()
{
    start(QThread::LowPriority);
}

void TacheDmdInterProcess::DemanderArret()
{
    m_arret = true;
    requestInterruption();
    const QMutexLocker verrou(&m_mutex);
    // An empty name means that no connection is held, so there is no statement to stop.
    if (!m_nomConnexion.isEmpty())
        BorneRequete::Abandonner(m_nomConnexion);
    // Done under the mutex: Patienter holds it from its test of the stop until it waits, so the
    // wake cannot fall between the two and be lost.
    m_reveil.wakeAll();
}

void TacheDmdInterProcess::RetenirConnexion()
{
    const QSqlDatabase connexion = m_sgbdTache->Connexion();
    // Made stoppable before the name is published, since DemanderArret may use the name as soon as
    // the mutex is free.
    BorneRequete::DefinirArretable(connexion, true);
    // Known before the stop is looked at: a stop asked meanwhile either sees it or is seen.
    const QMutexLocker verrou(&m_mutex);
    m_nomConnexion = connexion.connectionName();
    if (m_arret)
        BorneRequete::Abandonner(m_nomConnexion);
}

void TacheDmdInterProcess::OublierConnexion()
{
    // There may be no clone here, for instance when Cloner itself threw.
    if (m_sgbdTache)
        BorneRequete::DefinirArretable(m_sgbdTache->Connexion(), false);
    m_sgbdTache.reset();
    const QMutexLocker verrou(&m_mutex);
    m_nomConnexion.clear();
}

void TacheDmdInterProcess::ArreterEtAttendre()
{
    DemanderArret();
    if (isRunning()) {
        // A plain wait() here would deadlock with a pass blocked in a synchronised call: the
        // local loop serves that call until the thread has ended.
        QEventLoop attente;
        // Queued because `finished` is emitted from the ending thread, while the loop belongs to
        // this one.
        connect(this, &QThread::finished, &attente, &QEventLoop::quit, Qt::QueuedConnection);
        // Tested again once connected: a thread that ended just before the connection has already
        // sent its signal, and the loop would never quit.
        if (!isFinished())
            attente.exec(QEventLoop::ExcludeUserInputEvents);
    }
    PassageEntreFils::Attendre(*this);
}

bool TacheDmdInterProcess::ArretDemande() const
{
    // Qt's own interruption request counts too, so a caller that knows only QThread can also end
    // the loop.
    return m_arret.load() || isInterruptionRequested();
}

// Returns true when the interval has run out and false when a stop cut it short. The deadline is
// fixed on entry, so an early wake leads only to another look at the clock and does not lengthen
// the pause.
bool TacheDmdInterProcess::Patienter()
{
    const Horloge& horloge = Horloge::Courante();
    const qint64 echeance = horloge.MaintenantMs() + m_intervalleMs;
    QMutexLocker verrou(&m_mutex);
    while (!ArretDemande()) {
        if (horloge.MaintenantMs() >= echeance)
            return true;
        horloge.AttendreCondition(m_reveil, m_mutex, echeance, TrancheAttenteMs);
    }
    return false;
}

void TacheDmdInterProcess::run()
{
    while (!ArretDemande()) {
        bool reussie = false;
        try {
            Passe();
            reussie = true;
        } catch (const ErreurBaseDeDonnees& erreur) {
            // A statement stopped by the stop is no failure to report.
            if (!ArretDemande())
                Signaler(erreur.Message().isEmpty() ? QStringLiteral("database error") : erreur.Message());
        } catch (const std::exception& erreur) {
            Signaler(QString::fromUtf8(erreur.what()));
        }
        if (reussie) {
            // Forgotten after a good pass, so that the same error coming back later is reported
            // again.
            m_derniereErreur.clear();
            ++m_passesReussies;
        } else {
            // The next pass starts over on a connection of its own.
            OublierConnexion();
            ++m_passesEchouees;
        }
        // A pass that a stop ends between two notices returns normally, and so is announced as
        // successful.
        Q_EMIT passeTerminee(reussie);
        if (!Patienter())
            break;
    }
    // The clone was made in this thread and is released in it, as Qt ties a database connection to
    // the thread that created it.
    OublierConnexion();
}

void TacheDmdInterProcess::Passe()
{
    if (!m_sgbdTache) {
        m_sgbdTache = m_source.Cloner();
        RetenirConnexion();
    }
    SGBD& base = *m_sgbdTache;
    // The flag is set only after the delete has succeeded, so a failed purge is tried again at the
    // next pass; a new connection does not repeat a purge already done.
    if (!m_purgeFaite) {
        base.ExecuterRequeteFormat(
            QStringLiteral("delete From DmdInterProcess where Date < %s"),
            base.FormaterDateHeureSQL(QDateTime::currentDateTime().addDays(-AgeMaxDemandesJours)));
        m_purgeFaite = true;
    }

    // Read whole before any delete runs on the same connection.
    QList<Avis> avis;
    {
        RequeteLiberee requete(base.OuvrirRequeteFormat(
            QStringLiteral("select * from DmdInterProcess where Destination=2 and IdNumber =%d"),
            m_idNumber));
        for (; !requete->Eof(); requete->Suivant())
            avis.append({requete->Valeur(QStringLiteral("Dmd")).toInt(),
                         requete->Valeur(QStringLiteral("IdAuto")).toInt(),
                         requete->Texte(QStringLiteral("Infos"))});
    }

    // Refresh notices are deleted by code, not by row: three AvisHistorique in the list cause one
    // delete and one refresh, and the other two are skipped.
    QList<int> codesFaits;
    for (const Avis& a : std::as_const(avis)) {
        // Notices not handled yet stay in the table for the next start.
        if (ArretDemande())
            return;
        const std::function<void()>* rafraichir = nullptr;
        switch (a.dmd) {
        case AvisListeRouge:
            rafraichir = &m_rafraichissements.listeRouge;
            break;
        case AvisListeRougeDossier:
            rafraichir = &m_rafraichissements.listeRougeDossier;
            break;
        case AvisHardBounces:
            rafraichir = &m_rafraichissements.hardBounces;
            break;
        case AvisHistorique:
            rafraichir = &m_rafraichissements.historique;
            break;
        case AvisFileEnvoi:
            rafraichir = &m_rafraichissements.fileEnvoi;
            break;
        case AvisParametresPoste:
            rafraichir = &m_rafraichissements.parametresPoste;
            break;
        case AvisLigneLog:
            m_infosCourantes = a.infos;
            // Each log line has its own text, so each is shown and then deleted by its IdAuto. If
            // the callback throws, the row is still there for the next pass. The main thread can
            // read m_infosCourantes without a lock because this thread is blocked meanwhile.
            Synchroniser([this] {
                if (m_rafraichissements.ajouterLigneLog)
                    m_rafraichissements.ajouterLigneLog(m_infosCourantes);
            });
            base.ExecuterRequeteFormat(QStringLiteral("Delete from DmdInterProcess where IdAuto = %d"),
                                       a.idAuto);
            continue;
        // A code not listed above stays in the table, until the purge by age of a later start
        // removes it.
        default:
            continue;
        }
        if (codesFaits.contains(a.dmd))
            continue;
        // Deleted before the refresh: a notice that comes meanwhile is handled at the next pass.
        base.ExecuterRequeteFormat(
            QStringLiteral("Delete from DmdInterProcess where Destination=2 and dmd=%d and IdNumber=%d"),
            a.dmd, m_idNumber);
        codesFaits.append(a.dmd);
        // A callback left unset is skipped, but its notices have been deleted all the same.
        if (*rafraichir)
            Synchroniser(*rafraichir);
    }
}

// Blocks until `action` has run in the main thread, which is why the lambda may hold references to
// locals. An exception must not pass through Qt's event loop, so it is carried back as text and
// thrown again in this thread.
void TacheDmdInterProcess::Synchroniser(const std::function<void()>& action)
{
    QString erreur;
    const bool appele = PassageEntreFils::Appeler(
        this,
        [&action, &erreur] {
            try {
                action();
            } catch (const ErreurBaseDeDonnees& e) {
                erreur = e.Message().isEmpty() ? QStringLiteral("database error") : e.Message();
            } catch (const std::exception& e) {
                erreur = QString::fromUtf8(e.what());
            }
        },
        Qt::BlockingQueuedConnection);
    if (!appele)
        throw std::runtime_error("the main thread could not be reached");
    if (!erreur.isEmpty())
        throw std::runtime_error(erreur.toStdString());
}

void TacheDmdInterProcess::Signaler(const QString& erreur)
{
    // While the same error repeats pass after pass, only the first is written.
    if (erreur == m_derniereErreur)
        return;
    m_derniereErreur = erreur;
    const QString ligne = QStringLiteral("Demand listener: ") + erreur;
    qCWarning(journalDemandes).noquote() << ligne;
    if (!m_rafraichissements.ajouterLigneLog || ArretDemande())
        return;
    // run calls this from its catch blocks, so an exception leaving here would escape the thread's
    // function and end the program.
    try {
        Synchroniser([this, &ligne] { m_rafraichissements.ajouterLigneLog(ligne); });
    } catch (const std::exception&) {
        // Already in the program's own log above.
    }
}
