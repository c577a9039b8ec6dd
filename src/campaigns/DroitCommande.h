#pragma once

#include <QString>

class DataSet;

// What a screen tells a user who may not command a campaign.
inline const QString TexteCommandeNonAutorisee = QStringLiteral("Unauthorized instruction");

// Whether this user may command or delete the dataset's current campaign: its Poste is the user's
// name, or administrator mode is on.
bool VerifierDroitCommande(const DataSet& dataset);
