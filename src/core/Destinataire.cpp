#include "core/Destinataire.h"

QString Destinataire::ObtenirEmail() const
{
    return ObtenirValeur(QStringLiteral("Email"));
}
