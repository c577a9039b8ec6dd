#pragma once

#include "core/Encodage.h"

#include <QString>
#include <QStringList>

#include <vector>

// The fixed catalogue of the 16 charsets a message body may be written in, always in the same
// order. Codes are compared ignoring the case of ASCII letters, display names exactly.
class Encodages
{
public:
    static constexpr int PageCodeUtf8 = 65001;

    Encodages();

    int Nombre() const { return static_cast<int>(Entrees.size()); }
    // Entry by 0-based position in catalogue order.
    const Encodage& DonnerEncodage(int indice) const { return Entrees.at(static_cast<size_t>(indice)); }

    // Null when the catalogue has no entry of that code; the entry stays owned by the catalogue.
    const Encodage* ChercherParCode(const QString& code) const;
    // Replaces the list's contents by the display names in catalogue order; returns how many.
    int ListerLibelles(QStringList& liste) const;
    // "utf-8" when no entry has exactly that display name.
    QString DonnerCodeParLibelle(const QString& libelle) const;
    // Empty when the code is unknown.
    QString DonnerLibelleParCode(const QString& code) const;
    // 65001 when the code is unknown.
    int DonnerPageCode(const QString& code) const;

    // Code comparison of the catalogue: ASCII letters without regard to case, all else exactly.
    static bool CodesEgaux(const QString& a, const QString& b);

private:
    std::vector<Encodage> Entrees;
};
