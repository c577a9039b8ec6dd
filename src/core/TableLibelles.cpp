/*
 * Links codes to labels through positions: a code maps to an index, which picks the label from a
 * list.
 */
#include "core/TableLibelles.h"

void TableLibelles::Ajouter(qint32 code, const QString& libelle)
{
    Indices.insert(code, static_cast<qint32>(Libelles.size()));
    Libelles.append(libelle);
}

QString TableLibelles::DonnerLibelle(qint32 code) const
{
    const int indice = DonnerIndice(code);
    return indice >= 0 && indice < Libelles.size() ? Libelles.at(indice) : QString();
}

std::optional<qint32> TableLibelles::DonnerCode(int indice) const
{
    // After code 5 is added twice, only position 1 maps back to it.
    for (auto it = Indices.cbegin(); it != Indices.cend(); ++it) {
        if (it.value() == indice)
            return it.key();
    }
    return std::nullopt;
}
