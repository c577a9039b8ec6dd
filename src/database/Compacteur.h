#pragma once

#include <QString>

// What turns a copy of the database file into a compacted file (the engine of the file kind).
// Called on the compaction's worker thread.
class Compacteur
{
public:
    virtual ~Compacteur() = default;
    // Writes the compacted form of `source` to `destination`. False, with *erreur in plain
    // English, when it could not; a partly written destination is then not used.
    virtual bool Compacter(const QString& source, const QString& destination, QString* erreur) = 0;
};
