#pragma once

#include "campaigns/RequetesRapport.h"

#include <QStringList>

// The first value of each row the report connection reads for `sql`, as text.
inline QStringList PremieresValeurs(const SGBD& sgbd, const QString& sql)
{
    RequetesRapport requetes(sgbd);
    QStringList lues;
    requetes.Lire(sql, [&](const QVariantMap& ligne) { lues << ligne.first().toString(); });
    return lues;
}
