#pragma once

#include "core/DataObject.h"

#include <QString>

// A recipient row (the test recipients of a message).
class Destinataire : public DataObject
{
public:
    Destinataire() = default;

    QString ObtenirEmail() const;
};
