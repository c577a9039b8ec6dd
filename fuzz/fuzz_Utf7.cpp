// UTF-7: any bytes decode without harm; any text encodes and decodes back to itself.
#include "Verifier.h"
#include "core/Utf7.h"

static int executer(const uint8_t* donnees, size_t taille)
{
    const QByteArrayView octets(reinterpret_cast<const char*>(donnees), qsizetype(taille));
    bool valide = false;
    DecoderUtf7(octets, &valide);
    const QString texte = QString::fromUtf8(octets);
    for (const bool directs : {false, true}) {
        bool retour = false;
        VERIFIER(DecoderUtf7(EncoderUtf7(texte, directs), &retour) == texte);
        VERIFIER(retour);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    return VerifierLineaire([&] { return executer(donnees, taille); });
}
