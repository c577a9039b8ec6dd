/*
 * Creates the one shared announcer on the first call.
 */
#include "campaigns/ui/AnnonceLancements.h"

AnnonceLancements& AnnonceLancements::Instance()
{
    static AnnonceLancements annonce;
    return annonce;
}
