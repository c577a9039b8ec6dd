#include "shell/web/VueWeb.h"

#include <QWebEngineProfile>

// The module's entry points, found by name once the module is loaded (ModuleWeb).
extern "C" Q_DECL_EXPORT NavigateurHtml* email_creer_navigateur(QWidget* parent)
{
    return new VueWeb(parent);
}

// The engine's own start (its browser process's threads, the zygote when there is one), which
// the first browser would otherwise run inside its making.
extern "C" Q_DECL_EXPORT void email_demarrer_moteur()
{
    QWebEngineProfile::defaultProfile();
}
