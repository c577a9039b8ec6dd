/*
 * Hands the loader one pointer slot and one symbol name per freexl function the program calls; a
 * pointer added to the struct needs its own line here.
 */
#include "recipients/BibliothequeFreexl.h"

void BibliothequeFreexl::Resoudre(ChargeurBibliotheque& c, BibliothequeFreexl& f)
{
    c.Resoudre(f.freexl_open, "freexl_open");
    c.Resoudre(f.freexl_close, "freexl_close");
    c.Resoudre(f.freexl_get_info, "freexl_get_info");
    c.Resoudre(f.freexl_get_worksheet_name, "freexl_get_worksheet_name");
    c.Resoudre(f.freexl_select_active_worksheet, "freexl_select_active_worksheet");
    c.Resoudre(f.freexl_worksheet_dimensions, "freexl_worksheet_dimensions");
    c.Resoudre(f.freexl_get_cell_value, "freexl_get_cell_value");
}
