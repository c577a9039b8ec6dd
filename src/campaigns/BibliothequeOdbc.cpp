/*
 * Looks up two ODBC functions by name and stores their pointers.
 */
#include "campaigns/BibliothequeOdbc.h"

void BibliothequeOdbc::Resoudre(ChargeurBibliotheque& c, BibliothequeOdbc& f)
{
    c.Resoudre(f.SQLCancel, "SQLCancel");
    c.Resoudre(f.SQLSetStmtAttr, "SQLSetStmtAttr");
}
