/*
 * Turns a type code into a default-constructed SGBD subclass; a code no case lists falls to the
 * SQLite branch, so the result is never null.
 */
#include "support/SGBDSansConnexion.h"

#include "database/SGBDAccess.h"
#include "database/SGBDMySQL.h"
#include "database/SGBDSQLServer.h"
#include "database/SGBDSQLite.h"

std::unique_ptr<SGBD> SGBDSansConnexion(int code)
{
    switch (code) {
    case SGBD::CodeAccess:
        return std::make_unique<SGBDAccess>();
    case SGBD::CodeMySQL:
        return std::make_unique<SGBDMySQL>();
    case SGBD::CodeSQLServer:
        return std::make_unique<SGBDSQLServer>();
    default:
        return std::make_unique<SGBDSQLite>();
    }
}
