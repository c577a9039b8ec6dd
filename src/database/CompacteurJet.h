#pragma once

#include "database/Compacteur.h"

// The compactor of Access database files. There is no such engine on this system: every call
// reports so and produces nothing.
class CompacteurJet : public Compacteur
{
public:
    bool Compacter(const QString& source, const QString& destination, QString* erreur) override;
};
