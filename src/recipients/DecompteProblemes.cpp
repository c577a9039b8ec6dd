/*
 * Runs the count in a TacheInstructions thread and hands its result back through a Bilan shared by
 * the worker and the finished handler. The worker fills the Bilan, and the handler reads it only
 * once the thread has ended. A replaced task moves to m_abandonnees and stays owned there until
 * its own finished signal removes it.
 */
#include "recipients/DecompteProblemes.h"

#include "core/PassageEntreFils.h"
#include "database/TacheInstructions.h"

#include <algorithm>

namespace {
std::function<void()>& AvantCompte()
{
    static std::function<void()> rappel;
    return rappel;
}
} // namespace

DecompteProblemes::DecompteProblemes(QObject* parent) : QObject(parent) {}

void DecompteProblemes::DefinirAvantCompte(std::function<void()> rappel)
{
    AvantCompte() = std::move(rappel);
}

DecompteProblemes::~DecompteProblemes() = default;

void DecompteProblemes::Compter(const SGBD& sgbd, const ProblemesDestinataires& problemes,
                                const QStringList& colonnes)
{
    // All statements are built before Abandonner, so a refused column name throws while the
    // current count is still running.
    const QString requeteDecompte = problemes.RequeteDecompte();
    QStringList requetesVides;
    for (const QString& colonne : colonnes)
        requetesVides << problemes.RequeteIncompletsSans(colonne);
    Abandonner();
    auto bilan = std::make_shared<Bilan>();
    auto travail = [bilan, requeteDecompte, requetesVides, colonnes,
                    avant = AvantCompte()](TacheInstructions::Contexte& contexte) {
        if (avant)
            avant();
        bilan->decompte = ProblemesDestinataires::LireDecompte(contexte.LireLigne(requeteDecompte));
        // With nobody incomplete, the per-column statements are not run and the list stays empty.
        if (bilan->decompte.incomplets <= 0)
            return;
        for (qsizetype i = 0; i < colonnes.size(); ++i)
            bilan->incompletsSans.append({colonnes.at(i), contexte.Lire(requetesVides.at(i)).toInt()});
    };
    m_tache = std::make_unique<TacheInstructions>(sgbd, std::move(travail), false);
    TacheInstructions* tache = m_tache.get();
    connect(tache, &QThread::finished, this, [this, tache, bilan] {
        PassageEntreFils::Recevoir(tache);
        Terminer(tache, *bilan);
    });
    tache->start();
}

void DecompteProblemes::Abandonner()
{
    if (!m_tache)
        return;
    m_tache->Arreter();
    m_abandonnees.push_back(std::move(m_tache));
}

void DecompteProblemes::Terminer(TacheInstructions* tache, const Bilan& bilan)
{
    // A task that is no longer the current one was dropped: it is deleted here without a signal.
    if (tache != m_tache.get()) {
        std::erase_if(m_abandonnees, [tache](const auto& abandonnee) { return abandonnee.get() == tache; });
        return;
    }
    // Moved out before emitting, so a slot sees EnCours() false and can start another count.
    const std::unique_ptr<TacheInstructions> finie = std::move(m_tache);
    if (finie->Resultat() == TacheInstructions::Issue::Faite)
        Q_EMIT compte(bilan);
    else if (finie->Resultat() == TacheInstructions::Issue::Echouee)
        Q_EMIT echec(finie->Erreur());
}
