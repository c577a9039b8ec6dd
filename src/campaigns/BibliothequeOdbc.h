#pragma once

#include "core/ChargeurBibliotheque.h"

#include <sql.h>

// The ODBC driver manager (the one Qt's driver loaded): a report's statement gets its time limit and
// its cancel through the driver's handle.
struct BibliothequeOdbc : Bibliotheque<BibliothequeOdbc>
{
    static constexpr const char* Nom = "odbc";
    static constexpr int Version = 2;
    static void Resoudre(ChargeurBibliotheque& chargeur, BibliothequeOdbc& f);

    decltype(&::SQLCancel) SQLCancel;
    decltype(&::SQLSetStmtAttr) SQLSetStmtAttr;
};
