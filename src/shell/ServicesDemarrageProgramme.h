#pragma once

#include "database/TdmProg.h"

// What the program's data module starts with: the administrator prompt, the database-server
// dialog on the module's settings file, the download of missing runtime files, and the boxes that
// tell why a step failed. A test overrides the members it drives.
ServicesDemarrage ServicesDemarrageProgramme();
