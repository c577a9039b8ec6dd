#pragma once

#include "support/EnvironnementTemporaire.h"

#include <QByteArray>

#include <time.h>

// TZ set (a null value unsets it) for the life of the object, the C library and Qt's system zone
// following at once; then as it was.
class FuseauTemporaire
{
public:
    explicit FuseauTemporaire(const QByteArray& tz) : m_tz("TZ", tz) { tzset(); }

private:
    // Destroyed last: the zone is read again once TZ is given back.
    struct Relire
    {
        ~Relire() { tzset(); }
    } m_relire;
    EnvironnementTemporaire m_tz;
};
