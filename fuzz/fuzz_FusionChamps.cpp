// Merge, tag listing and attachment paths over any body.
#include "Verifier.h"
#include "messages/EnregistrementFusion.h"
#include "messages/FusionChamps.h"
#include "messages/ListerBalises.h"

#include <QDir>

static int executer(const uint8_t* donnees, size_t taille)
{
    const QString texte = QString::fromUtf8(reinterpret_cast<const char*>(donnees), qsizetype(taille));
    // Values that could build a parent folder: "[A][A]" would give "..", and so would "[B]" if a
    // merged value were merged again.
    const EnregistrementFusion enr{{QStringLiteral("A"), QStringLiteral(".")},
                                   {QStringLiteral("First Name"), QStringLiteral("Ann [A]")},
                                   {QStringLiteral("B"), QStringLiteral(".[A]")},
                                   {QStringLiteral("Email"), QStringLiteral("")}};
    QStringList balises;
    ListerBalisesTexte(texte, balises);
    QString fusionne = texte;
    FusionnerChampsWide(enr, fusionne);
    // The path property: what is not refused stays under the template's fixed folder.
    const QString modele = QStringLiteral("/data/") + texte.left(200);
    bool refuse = false;
    const QString chemin = FusionnerCheminPieceJointe(enr, modele, refuse);
    // A template that holds ".." or a backslash itself is left out, so the check is about what the
    // record's values add to the path.
    if (!refuse && !modele.contains(QLatin1String("..")) && !modele.contains(QLatin1Char('\\'))) {
        // cleanPath resolves the ".." parts and drops a final slash. With the slash put back,
        // "/data" passes as "/data/", while "/database" does not.
        const QString net = QDir::cleanPath(chemin) + QLatin1Char('/');
        VERIFIER(net.startsWith(QLatin1String("/data/")));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    return VerifierLineaire([&] { return executer(donnees, taille); });
}
