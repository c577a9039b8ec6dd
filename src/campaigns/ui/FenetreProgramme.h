#pragma once

#include <memory>

class CadreApplication;
class JournalSuivi;
class ServicesApplication;

// The program's main window as `email` runs it, in two halves the entry function gives the frame:
// its services (this installation's sending client, the demand listener feeding `journal`) and
// its four pages with the real editor and the folder chooser. The data module must have started;
// `journal` outlives the window.
std::unique_ptr<ServicesApplication> CreerServicesProgramme(JournalSuivi& journal);
void InscrirePagesProgramme(CadreApplication& cadre, JournalSuivi& journal);
