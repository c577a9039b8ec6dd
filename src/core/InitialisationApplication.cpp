/*
 * Keeps a list of named steps, runs their start routines by priority and later their end routines
 * in reverse. Steps are known by their index in Etapes, which is never reordered or shortened, so
 * the indices held in Demarrees stay valid.
 */
#include "core/InitialisationApplication.h"

#include <QDebug>

#include <algorithm>
#include <numeric>

bool InitialisationApplication::Enregistrer(const QString& nom, int priorite, Routine initialisation,
                                            Routine sortie)
{
    if (nom.isEmpty() || priorite < 0 || priorite > 255) {
        qWarning().noquote() << "Initialisation step" << nom << "refused: its name is empty or its priority"
                             << priorite << "is outside 0 to 255";
        return false;
    }
    const bool existe =
        std::any_of(Etapes.begin(), Etapes.end(), [&](const Etape& e) { return e.nom == nom; });
    if (existe) {
        qWarning().noquote() << "Initialisation step" << nom << "is already registered";
        return false;
    }
    Etapes.push_back({nom, priorite, std::move(initialisation), std::move(sortie)});
    return true;
}

std::vector<size_t> InitialisationApplication::ordre() const
{
    std::vector<size_t> indices(Etapes.size());
    std::iota(indices.begin(), indices.end(), size_t{0});
    // The sort must be stable to keep registration order among equals: priorities 32, 30, 30 give
    // the indices 1, 2, 0.
    std::stable_sort(indices.begin(), indices.end(),
                     [this](size_t a, size_t b) { return Etapes[a].priorite < Etapes[b].priorite; });
    return indices;
}

void InitialisationApplication::Initialiser()
{
    for (const size_t i : ordre()) {
        Etape& etape = Etapes[i];
        if (etape.initialisee)
            continue;
        // Marked before the routine runs, so that a throwing routine is neither retried nor ended.
        etape.initialisee = true;
        if (etape.initialisation)
            etape.initialisation();
        // Recorded only after the routine has returned, so EstInitialise is still false while the
        // step's own start routine runs.
        Demarrees.push_back(i);
    }
}

void InitialisationApplication::Terminer()
{
    while (!Demarrees.empty()) {
        const Etape& etape = Etapes[Demarrees.back()];
        // Removed before its end routine runs: if that throws, the next Terminer goes on with the
        // step before it. The initialisee mark stays set, so Initialiser does not start an ended
        // step again.
        Demarrees.pop_back();
        if (etape.sortie)
            etape.sortie();
    }
}

bool InitialisationApplication::EstInitialise(const QString& nom) const
{
    return std::any_of(Demarrees.begin(), Demarrees.end(), [&](size_t i) { return Etapes[i].nom == nom; });
}

QStringList InitialisationApplication::DonnerOrdre() const
{
    QStringList noms;
    for (const size_t i : ordre())
        noms.append(Etapes[i].nom);
    return noms;
}

InitialisationApplication& initialisationApplication()
{
    static InitialisationApplication registre;
    return registre;
}
