/*
 * Gives the running program's own folder as the script module's folder.
 */
#include "core/ModuleScript.h"

#include <QCoreApplication>

QString ModuleScript::Dossier()
{
    return QCoreApplication::applicationDirPath();
}
