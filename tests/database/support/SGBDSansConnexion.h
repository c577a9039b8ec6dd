#pragma once

#include <memory>

class SGBD;

// An object of the kind of that code (CodeAccess, CodeMySQL, CodeSQLServer; SQLite otherwise) that
// is never connected: for the SQL it writes, which needs no server.
std::unique_ptr<SGBD> SGBDSansConnexion(int code);
