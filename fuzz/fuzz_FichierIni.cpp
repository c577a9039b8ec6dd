// Settings files: any bytes load and save back byte for byte; every listed key reads by its name.
#include "Verifier.h"
#include "core/FichierIni.h"

#include <QFile>
#include <QTemporaryDir>

static int executer(const uint8_t* donnees, size_t taille)
{
    // One folder for the whole process; each input overwrites the same file in it.
    static QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("f.ini"));
    const QByteArray octets(reinterpret_cast<const char*>(donnees), qsizetype(taille));
    {
        // The block closes the file, which flushes it, before FichierIni reads the same path.
        QFile fichier(chemin);
        // A file that cannot be opened says nothing about the input, which is skipped and not
        // reported.
        if (!fichier.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        fichier.write(octets);
    }
    FichierIni ini(chemin);
    VERIFIER(ini.contenu() == octets);
    for (const QString& section : ini.sections()) {
        VERIFIER(ini.existeSection(section));
        for (const QString& cle : ini.cles(section))
            VERIFIER(ini.existeCle(section, cle));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    return VerifierLineaire([&] { return executer(donnees, taille); });
}
