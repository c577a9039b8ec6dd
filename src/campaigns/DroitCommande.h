#pragma once

class DataSet;

// Whether this user may command or delete the dataset's current campaign: its Poste is the user's
// name, or administrator mode is on. Otherwise, when asked, "Unauthorized instruction" is shown.
bool VerifierDroitCommande(const DataSet& dataset, bool afficherMessage);
