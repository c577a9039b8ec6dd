/*
 * Offers the result labels and turns a chosen one into an SQL condition. Labels are compared
 * exactly, case included, so both functions must change together.
 */
#include "database/ConditionSuivi.h"

QStringList ResultatsSuivi()
{
    return {QStringLiteral("All"),           QStringLiteral("Delivered"),
            QStringLiteral("Undelivered"),   QStringLiteral("Bounces"),
            QStringLiteral("Reads"),         QStringLiteral("Unconfirmed read"),
            QStringLiteral("Links visited"), QStringLiteral("Unsubscribed")};
}

QString ConstruireConditionSuivi(const QString& resultat, const QString& alias)
{
    // Alias "s" gives "s.Status=0"; an empty alias gives "Status=0".
    const QString p = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    if (resultat == QLatin1String("Delivered"))
        return p + QStringLiteral("Status=0");
    if (resultat == QLatin1String("Undelivered"))
        return p + QStringLiteral("Status=7");
    // The parentheses keep the "or" whole when a caller joins other conditions with "and".
    if (resultat == QLatin1String("Bounces"))
        return QStringLiteral("(%1Status=2 or %1Status=3)").arg(p);
    if (resultat == QLatin1String("Unconfirmed read"))
        return p + QStringLiteral("[Read]=0");
    if (resultat == QLatin1String("Reads"))
        return p + QStringLiteral("[Read]<>0");
    if (resultat == QLatin1String("Unsubscribed"))
        return p + QStringLiteral("Remove<>0");
    if (resultat == QLatin1String("Links visited"))
        return p + QStringLiteral("NbClic>0");
    // "All" and unknown labels give an empty string, meaning no restriction.
    return {};
}
