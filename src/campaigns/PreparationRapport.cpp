/*
 * Runs one report on a worker thread and hands the answer back to the thread that asked. Lancer
 * fills an Etat shared with the worker, Preparer writes the document and layout or the error into
 * it, and Repondre emits them after the thread has finished. While the worker runs, `arrete` and
 * `moteur` are the fields both sides use, so they are the ones under the mutex.
 */
#include "campaigns/PreparationRapport.h"

#include "campaigns/FonctionsRapport.h"
#include "campaigns/RequetesRapport.h"
#include "core/PassageEntreFils.h"
#include "database/SGBD.h"

#include <QScopeGuard>
#include <QTextDocument>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>

struct PreparationRapport::Etat
{
    Demande demande;
    QThread* cible = nullptr; // where the document goes
    std::mutex mutex;
    // Remembers a stop that comes before `moteur` is set.
    bool arrete = false;
    MoteurRapport* moteur = nullptr; // while it prepares
    // The answer, read once the thread has ended.
    std::unique_ptr<QTextDocument> document;
    QPageLayout miseEnPage;
    QString erreur;
};

PreparationRapport::PreparationRapport(std::shared_ptr<Etat> etat) : m_etat(std::move(etat)) {}

PreparationRapport* PreparationRapport::Lancer(const SGBD& sgbd, Demande demande)
{
    auto etat = std::make_shared<Etat>();
    etat->demande = std::move(demande);
    etat->cible = QThread::currentThread();
    auto* preparation = new PreparationRapport(etat);
    // The lambda holds its own share of the Etat, which therefore lives as long as the worker
    // needs it.
    preparation->m_fil = QThread::create([&sgbd, etat] { Preparer(sgbd, *etat); });
    // Connected before the start, so a quick end is not missed. The signal comes from the worker,
    // so Repondre is queued to this object's thread, which needs a running event loop.
    connect(preparation->m_fil, &QThread::finished, preparation, &PreparationRapport::Repondre);
    PassageEntreFils::SuivreFin(*preparation->m_fil);
    preparation->m_fil->start();
    return preparation;
}

void PreparationRapport::Preparer(const SGBD& sgbd, Etat& etat)
{
    const Demande& d = etat.demande;
    // Background work: under a busy processor the window's thread goes first (Linux gives each
    // thread its own nice value).
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    try {
        // Both connections belong to this thread and close with it.
        const std::unique_ptr<SGBD> base = sgbd.Cloner();
        RequetesRapport requetes(*base);
        // Declared after `base` and `requetes`, which its callbacks use, so it is destroyed before
        // them.
        MoteurRapport moteur;
        for (const QString& declaration : FonctionsRapport::Declarations())
            moteur.AjouterFonction(declaration);
        moteur.DefinirFonctionUtilisateur([&base](const QString& nom, const QVariantList& arguments) {
            return FonctionsRapport::Appeler(*base, nom, arguments);
        });
        moteur.DefinirRequetes(&requetes);
        moteur.DefinirLimites(d.limites);
        if (!d.nomLigne.isEmpty())
            moteur.DefinirLigne(d.nomLigne, d.ligne);
        for (const auto& [nom, sql] : d.requetes)
            moteur.DefinirRequete(nom, sql);
        {
            const std::lock_guard verrou(etat.mutex);
            // Tested and published under one lock: an earlier stop is seen here, a later one finds
            // the engine and calls Abandonner.
            if (etat.arrete)
                throw std::runtime_error("The report was stopped.");
            etat.moteur = &moteur;
        }
        // Declared after the engine, so on return or exception the pointer is withdrawn before the
        // engine is destroyed.
        const auto oublier = qScopeGuard([&etat] {
            const std::lock_guard verrou(etat.mutex);
            etat.moteur = nullptr;
        });
        std::unique_ptr<QTextDocument> document;
        if (moteur.ChargerDepuisFichier(d.chemin))
            document = moteur.Preparer();
        // Null after a failed load as well as a failed preparation; the reason is copied before
        // the engine goes.
        if (!document) {
            etat.erreur = moteur.Erreur();
            return;
        }
        // Only the thread an object belongs to can move it to another, so this is done here,
        // before the worker ends.
        document->moveToThread(etat.cible);
        etat.document = std::move(document);
        etat.miseEnPage = moteur.Gabarit().MiseEnPage();
    } catch (const std::exception& e) {
        etat.erreur = QStringLiteral("The report \"%1\" cannot be shown.\n%2")
                          .arg(d.chemin, QString::fromStdString(e.what()));
    }
}

void PreparationRapport::Arreter()
{
    const std::lock_guard verrou(m_etat->mutex);
    m_etat->arrete = true;
    // Called with the mutex held, which keeps the worker from destroying the engine during the
    // call.
    if (m_etat->moteur)
        m_etat->moteur->Abandonner();
}

void PreparationRapport::Repondre()
{
    PassageEntreFils::Recevoir(m_fil);
    // Ownership passes to the signal's shared pointer, empty on failure; the last receiver to drop
    // its copy deletes the document.
    Q_EMIT Terminee(std::shared_ptr<QTextDocument>(m_etat->document.release()), m_etat->miseEnPage,
                    m_etat->erreur);
    m_fil->deleteLater();
    deleteLater();
}
