#include "core/ModuleScript.h"
#include "script/ScriptProxy.h"
#include "script/ScriptRapportJs.h"

// The module's entry points, found by name once the module is loaded.
extern "C" Q_DECL_EXPORT ScriptRapport* email_creer_script_rapport()
{
    return new ScriptRapportJs;
}

extern "C" Q_DECL_EXPORT QString email_evaluer_script_proxy(const QString& script, const QString& adresse)
{
    return EvaluerScriptProxyJs(script, adresse);
}
