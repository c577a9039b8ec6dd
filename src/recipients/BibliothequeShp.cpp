/*
 * Hands the loader one pointer slot and one symbol name per shapelib function used; the names are
 * all of the DBF part, so shapes themselves are out of reach through this table.
 */
#include "recipients/BibliothequeShp.h"

void BibliothequeShp::Resoudre(ChargeurBibliotheque& c, BibliothequeShp& f)
{
    c.Resoudre(f.DBFOpen, "DBFOpen");
    c.Resoudre(f.DBFClose, "DBFClose");
    c.Resoudre(f.DBFGetRecordCount, "DBFGetRecordCount");
    c.Resoudre(f.DBFGetCodePage, "DBFGetCodePage");
    c.Resoudre(f.DBFGetFieldCount, "DBFGetFieldCount");
    c.Resoudre(f.DBFGetFieldInfo, "DBFGetFieldInfo");
    c.Resoudre(f.DBFGetNativeFieldType, "DBFGetNativeFieldType");
    c.Resoudre(f.DBFIsRecordDeleted, "DBFIsRecordDeleted");
    c.Resoudre(f.DBFIsAttributeNULL, "DBFIsAttributeNULL");
    c.Resoudre(f.DBFReadStringAttribute, "DBFReadStringAttribute");
}
