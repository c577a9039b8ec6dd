/*
 * Types a table of freexl function pointers from the library's own header, so that calls through
 * it are checked against the real prototypes.
 */
#pragma once

#include "core/ChargeurBibliotheque.h"

#include <freexl.h>

// libfreexl, loaded by the first .xls workbook read.
struct BibliothequeFreexl : Bibliotheque<BibliothequeFreexl>
{
    static constexpr const char* Nom = "freexl";
    static constexpr int Version = 1;
    static void Resoudre(ChargeurBibliotheque& chargeur, BibliothequeFreexl& f);

    // The leading `::` picks the header's global function, since the member declared here bears
    // the same name.
    decltype(&::freexl_open) freexl_open;
    decltype(&::freexl_close) freexl_close;
    decltype(&::freexl_get_info) freexl_get_info;
    decltype(&::freexl_get_worksheet_name) freexl_get_worksheet_name;
    decltype(&::freexl_select_active_worksheet) freexl_select_active_worksheet;
    decltype(&::freexl_worksheet_dimensions) freexl_worksheet_dimensions;
    decltype(&::freexl_get_cell_value) freexl_get_cell_value;
};
