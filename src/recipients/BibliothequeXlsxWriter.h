/*
 * Types a table of libxlsxwriter function pointers from the library's own header, enough to create
 * a workbook, write cells of three kinds and close it.
 */
#pragma once

#include "core/ChargeurBibliotheque.h"

#include <xlsxwriter.h>

// libxlsxwriter, loaded by the first .xlsx workbook written.
struct BibliothequeXlsxWriter : Bibliotheque<BibliothequeXlsxWriter>
{
    static constexpr const char* Nom = "xlsxwriter";
    static constexpr int Version = 4;
    static void Resoudre(ChargeurBibliotheque& chargeur, BibliothequeXlsxWriter& f);

    // As the member has the function's own name, `::` is what designates the header's declaration.
    decltype(&::workbook_new_opt) workbook_new_opt;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet;
    decltype(&::workbook_close) workbook_close;
    decltype(&::worksheet_write_string) worksheet_write_string;
    decltype(&::worksheet_write_number) worksheet_write_number;
    decltype(&::worksheet_write_boolean) worksheet_write_boolean;
    decltype(&::lxw_strerror) lxw_strerror;
};
