#include "core/BaseRegistreAppli.h"

#include "core/StockRegistre.h"

#include <optional>

void LireEntierRegistre(const QString& nom, int& valeur)
{
    if (const std::optional<qint32> lu = StockRegistre().lireEntier(nom))
        valeur = *lu;
}

void EcrireEntierRegistre(const QString& nom, int valeur)
{
    // Failures are deliberately ignored: a store that cannot be written never stops the program.
    StockRegistre().ecrireEntier(nom, valeur);
}

void LireBooleenRegistre(const QString& nom, bool& valeur)
{
    if (const std::optional<qint32> lu = StockRegistre().lireEntier(nom))
        valeur = *lu != 0;
}

void EcrireBooleenRegistre(const QString& nom, bool valeur)
{
    StockRegistre().ecrireEntier(nom, valeur ? 1 : 0);
}
