#include "core/Compress.h"

#include "core/FileFct.h"

#include <QFile>
#include <QSaveFile>

#include <zlib.h>

bool CopierFluxGzip(void* lecteur, QIODevice& cible)
{
    char tampon[16384];
    for (;;) {
        const int lus = gzread(static_cast<gzFile>(lecteur), tampon, sizeof(tampon));
        if (lus < 0)
            return false;
        // zlib would copy a file that is not gzip as it stands.
        if (gzdirect(static_cast<gzFile>(lecteur)))
            return false;
        if (lus == 0)
            return true;
        if (cible.write(tampon, lus) != lus)
            return false;
    }
}

bool DecompresserGzip(const QString& source, const QString& cible)
{
    bool reussi = false;
    if (gzFile lecteur = gzopen(QFile::encodeName(source).constData(), "rb")) {
        QSaveFile sortie(cible);
        if (sortie.open(QIODevice::WriteOnly)) {
            const bool copie = CopierFluxGzip(lecteur, sortie);
            // A truncated archive reads as a clean end: gzclose_r reports it.
            const bool fin = gzclose_r(lecteur) == Z_OK;
            lecteur = nullptr;
            reussi = copie && fin && ValiderFichier(sortie);
        }
        if (lecteur)
            gzclose_r(lecteur);
    }
    QFile::remove(source);
    return reussi;
}
