#pragma once

#include <memory>

class JournalSuivi;
class TfApplication;

// The program's main window as `email` runs it: its services (this installation's sending client,
// the demand listener feeding `journal`) and its four pages with the real editor and the folder
// chooser. The data module must have started; `journal` outlives the window.
std::unique_ptr<TfApplication> CreerFenetreProgramme(JournalSuivi& journal);
