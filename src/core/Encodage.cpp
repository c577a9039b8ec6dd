#include "core/Encodage.h"

#include "core/Encodages.h"
#include "core/HTML.h"

Encodage::Encodage(const QString& code, const QString& libelle, int pageCode)
    : Code(code), Libelle(libelle), PageCode(pageCode)
{
}

Encodage::Encodage(const QString& code) : Code(code)
{
    const Encodages catalogue;
    Libelle = catalogue.DonnerLibelleParCode(Code);
    if (Libelle.isEmpty()) {
        Code = QStringLiteral("utf-8");
        Libelle = catalogue.DonnerLibelleParCode(Code);
    }
    PageCode = catalogue.DonnerPageCode(Code);
}

Encodage DetecterEncodage(const QString& html)
{
    const HTML scanner(html);
    const QString valeur = scanner.LireAttributMeta(QStringLiteral("charset"), 1);
    return Encodage(valeur.isEmpty() ? QStringLiteral("utf-8") : valeur);
}
