#pragma once

#include <QString>

class QIODevice;

// Gzip unpacking (zlib) of the program update.

// Unpacks the gzip file into the target, which is replaced only once the whole content was
// written; true then. The source is deleted in every case.
bool DecompresserGzip(const QString& source, const QString& cible);
// Copies the open gzip reader (a gzFile) into the open target, 16384 bytes at a time; false on
// a read error or a short write.
bool CopierFluxGzip(void* lecteur, QIODevice& cible);
