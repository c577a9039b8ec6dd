#pragma once

#include <QString>

// The script module (libemail_script.so, beside the program): the JavaScript engine of proxy
// auto-config scripts and of report templates. It is not linked: the program would map and
// initialise the engine's libraries before its window shows. The first script loads it, once
// (Bibliotheque): the structs that resolve its entry points derive from this too.
struct ModuleScript
{
    static constexpr const char* Nom = "email_script";
    static QString Dossier();
};

// The module's entry point for proxy auto-config scripts (EvaluerScriptProxy), found by this name.
#define EMAIL_EVALUER_SCRIPT_PROXY "email_evaluer_script_proxy"
using EvaluationScriptProxy = QString (*)(const QString& script, const QString& adresse);
