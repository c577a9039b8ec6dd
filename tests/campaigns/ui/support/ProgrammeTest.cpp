/*
 * Starts the program over a database of the given kind and stops it, reporting a failed start as
 * text.
 */
#include "support/ProgrammeTest.h"

#include "core/VarGlob.h"
#include "database/TdmProg.h"

ProgrammeTest::ProgrammeTest() = default;

ProgrammeTest::~ProgrammeTest()
{
    // Harmless after an explicit Arreter: resetting an empty pointer does nothing.
    Arreter();
}

QString ProgrammeTest::Demarrer(InstallationClient::Genre genre, const QString& utilisateur)
{
    VarGlob::Installer(std::make_unique<VarGlob>());
    varGlob().NomUtilisateur = utilisateur;
    m_installation = std::make_unique<InstallationClient>(genre);
    // Without a database no module is started.
    if (!m_installation->Erreur().isEmpty())
        return m_installation->Erreur();
    QString erreur;
    m_module = m_installation->DemarrerProgramme(&erreur);
    return erreur;
}

void ProgrammeTest::Arreter()
{
    m_module.reset();
    m_installation.reset();
}
