#pragma once

#include <QString>

class Compacteur;

// Names of the files of a compaction in the data folder.
inline constexpr char FichierBaseAccess[] = "email.mdb";
inline constexpr char FichierCompacteTemporaire[] = "tmp.mdb";
inline constexpr char FichierSauvegardeCompactage[] = "backup.mdb";

// Compacts "email.mdb" of the data folder: a copy is taken as "backup.mdb" (kept afterwards), the
// compactor writes "tmp.mdb" from it, and "tmp.mdb" takes the place of "email.mdb" in one atomic
// rename, so that at every moment "email.mdb" is either the old file or the compacted one, even
// when the program stops half-way. A "tmp.mdb" left by an earlier run is deleted first. When
// "email.mdb" is missing but "backup.mdb" exists, the backup is put back and the compaction is
// not done. True when "email.mdb" was replaced; false with *erreur (plain English) otherwise,
// "email.mdb" then being as it was. Any thread; the database must not be open meanwhile.
bool CompacterFichierBase(const QString& dossierData, Compacteur& compacteur, QString* erreur = nullptr);
