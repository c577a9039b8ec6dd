/*
 * Types a table of shapelib's DBF function pointers from shapefil.h, so that a change of prototype
 * in the header shows at compile time.
 */
#pragma once

#include "core/ChargeurBibliotheque.h"

#include <shapefil.h>

// The dBase reader of shapelib, loaded by the first dBase file read.
struct BibliothequeShp : Bibliotheque<BibliothequeShp>
{
    static constexpr const char* Nom = "shp";
    static constexpr int Version = 2;
    static void Resoudre(ChargeurBibliotheque& chargeur, BibliothequeShp& f);

    // These members have no initial value here: a call through one is valid only once Resoudre has
    // filled it.
    decltype(&::DBFOpen) DBFOpen;
    decltype(&::DBFClose) DBFClose;
    decltype(&::DBFGetRecordCount) DBFGetRecordCount;
    decltype(&::DBFGetCodePage) DBFGetCodePage;
    decltype(&::DBFGetFieldCount) DBFGetFieldCount;
    decltype(&::DBFGetFieldInfo) DBFGetFieldInfo;
    decltype(&::DBFGetNativeFieldType) DBFGetNativeFieldType;
    decltype(&::DBFIsRecordDeleted) DBFIsRecordDeleted;
    decltype(&::DBFIsAttributeNULL) DBFIsAttributeNULL;
    decltype(&::DBFReadStringAttribute) DBFReadStringAttribute;
};
