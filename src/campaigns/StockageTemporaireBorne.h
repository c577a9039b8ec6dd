#pragma once

#include <QtGlobal>

// SQLite's temporary files (sorts, transient tables and indexes, subjournals), counted together
// and bounded, as a process's memory is bounded by its heap limit: a write that would take them
// past the bound fails with SQLITE_FULL. A VFS over the default one; the connections that open
// with its name are counted, the others are not.
class StockageTemporaireBorne
{
public:
    // Registers the VFS (once per process) with this bound, and returns its name.
    static const char* Installer(qint64 octetsMax);

    static qint64 OctetsMax();
    // Whether a write was refused for the bound since the VFS was installed.
    static bool Depasse();
};
