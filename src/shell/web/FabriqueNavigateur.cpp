#include "shell/web/VueWeb.h"

// The module's entry point, found by name once the module is loaded (ModuleWeb).
extern "C" Q_DECL_EXPORT NavigateurHtml* email_creer_navigateur(QWidget* parent)
{
    return new VueWeb(parent);
}
