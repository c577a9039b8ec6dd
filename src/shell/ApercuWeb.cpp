/*
 * Shows an HTML file in a browser widget that exists only once the web module is ready. Until then
 * the requested path and link schemes are held in members, and the first request registers a
 * single wait; its end either builds the browser and replays them, or puts the module's error in a
 * label.
 */
#include "shell/ApercuWeb.h"

#include "shell/ModuleWeb.h"
#include "shell/NavigateurHtml.h"

#include <QLabel>
#include <QVBoxLayout>

ApercuWeb::ApercuWeb(QWidget* parent) : QWidget(parent)
{
    auto* disposition = new QVBoxLayout(this);
    disposition->setContentsMargins(0, 0, 0, 0);
}

void ApercuWeb::DefinirSchemasExternes(const QStringList& schemas)
{
    m_schemas = schemas;
    if (m_navigateur)
        m_navigateur->DefinirSchemasExternes(schemas);
}

void ApercuWeb::AfficherFichier(const QString& chemin)
{
    if (m_navigateur) {
        m_navigateur->AfficherFichier(chemin);
        return;
    }
    // Only the latest request survives the wait: a.html then b.html shows b.html alone.
    m_fichier = chemin;
    attendreModule();
}

void ApercuWeb::Arreter()
{
    if (m_navigateur)
        m_navigateur->Arreter();
}

void ApercuWeb::attendreModule()
{
    if (m_attendu)
        return;
    m_attendu = true;
    ModuleWeb::Instance().QuandTermine(this, [this] {
        if (ModuleWeb::Instance().Pret())
            creerNavigateur();
        else
            signalerAbsence();
    });
}

void ApercuWeb::creerNavigateur()
{
    m_navigateur = ModuleWeb::Instance().CreerNavigateur(this);
    m_navigateur->Widget().setObjectName(objectName() + QStringLiteral("Navigateur"));
    layout()->addWidget(&m_navigateur->Widget());
    // Schemes and the load handler go in before the file, so the first page already has both.
    m_navigateur->DefinirSchemasExternes(m_schemas);
    m_navigateur->SurChargementFini([this](bool ok) { Q_EMIT ChargementFini(ok); });
    if (const auto fichier = std::exchange(m_fichier, std::nullopt))
        m_navigateur->AfficherFichier(*fichier);
}

void ApercuWeb::signalerAbsence()
{
    m_fichier.reset();
    if (m_absence)
        return;
    m_absence = new QLabel(ModuleWeb::Instance().Erreur(), this);
    m_absence->setObjectName(QStringLiteral("absenceNavigateur"));
    m_absence->setWordWrap(true);
    m_absence->setAlignment(Qt::AlignCenter);
    layout()->addWidget(m_absence);
}
