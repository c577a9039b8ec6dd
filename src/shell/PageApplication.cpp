/*
 * Default behaviour of a notebook page: the hooks do nothing, so a page overrides only those it
 * needs, and the page keeps a pointer to its frame.
 */
#include "shell/PageApplication.h"

PageApplication::PageApplication(QWidget* parent) : QWidget(parent) {}

PageApplication::~PageApplication() = default;

void PageApplication::AppliquerTextes() {}

void PageApplication::ConstruireBoutons(std::vector<std::unique_ptr<BpRollover>>&) {}

void PageApplication::Demarrer() {}

std::vector<std::function<void()>> PageApplication::ApresPremierAffichage()
{
    return {};
}

void PageApplication::Entrer() {}

void PageApplication::Quitter() {}

void PageApplication::ValiderSaisiesEnCours() {}

void PageApplication::ApresDernieresSaisies(RaisonFin, std::function<void(bool)> suite)
{
    // The answer comes before this call returns, not in a later turn.
    suite(true);
}

void PageApplication::RafraichirParSecurite() {}

void PageApplication::RelireParametresGeneraux() {}

void PageApplication::ParametresModifies() {}

void PageApplication::Arreter() {}

void PageApplication::DefinirCadre(CadreApplication* cadre)
{
    m_cadre = cadre;
    // The pointer is set first, so CadreDefini can already use Cadre(); null only clears it.
    if (cadre)
        CadreDefini(*cadre);
}

void PageApplication::CadreDefini(CadreApplication&) {}
