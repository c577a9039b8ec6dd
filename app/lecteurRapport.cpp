// lecteurRapport
// Reads one report query on SQLite for the program, which starts it with a socket as its standard
// input, and kills it at the report's time limit or when the report is cancelled (see
// ProcessusLecteurRapport).

#include "campaigns/ProcessusLecteurRapport.h"

#include <unistd.h>

int main()
{
    return ProcessusLecteurRapport::Servir(STDIN_FILENO);
}
