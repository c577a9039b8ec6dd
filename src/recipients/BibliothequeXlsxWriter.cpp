/*
 * Hands the loader one pointer slot and one symbol name per libxlsxwriter function used; a pointer
 * added to the struct needs its own line here.
 */
#include "recipients/BibliothequeXlsxWriter.h"

void BibliothequeXlsxWriter::Resoudre(ChargeurBibliotheque& c, BibliothequeXlsxWriter& f)
{
    c.Resoudre(f.workbook_new_opt, "workbook_new_opt");
    c.Resoudre(f.workbook_add_worksheet, "workbook_add_worksheet");
    c.Resoudre(f.workbook_close, "workbook_close");
    c.Resoudre(f.worksheet_write_string, "worksheet_write_string");
    c.Resoudre(f.worksheet_write_number, "worksheet_write_number");
    c.Resoudre(f.worksheet_write_boolean, "worksheet_write_boolean");
    c.Resoudre(f.lxw_strerror, "lxw_strerror");
}
