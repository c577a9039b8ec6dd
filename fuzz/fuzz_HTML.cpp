// The HTML scanner (links, meta attributes) and charset detection over any page.
#include "Verifier.h"
#include "core/Encodage.h"
#include "core/HTML.h"

static int executer(const uint8_t* donnees, size_t taille)
{
    const QString texte = QString::fromUtf8(reinterpret_cast<const char*>(donnees), qsizetype(taille));
    const HTML scanner(texte);
    // Positions count from 1, so a hit may equal the length.
    int position = 1;
    for (;;) {
        const int attribut = scanner.ChercherAttributLien(u"href", position);
        if (attribut < 0)
            break;
        VERIFIER(attribut >= position && attribut <= scanner.DonnerLongueur());
        // Past the four letters of "href" and one more: a hit at 10 resumes at 15. With the check
        // above, the position grows at each turn, so the loop cannot stay on one hit.
        position = attribut + 5;
    }
    scanner.LireAttributMeta(u"charset", 1);
    scanner.LireAttributMeta(u"content", 1);
    DetecterEncodage(texte);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    return VerifierLineaire([&] { return executer(donnees, taille); });
}
