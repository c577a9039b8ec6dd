#pragma once

class SGBD;

// Which installation sends a campaign. The launch records its own IdNumber in the campaign row
// (ColonneSuiviInstallation) right after inserting it; the sending client of that installation only
// takes rows that carry its number, so that two workstations whose users share a name never send
// each other's campaigns (nor through each other's SMTP settings).

// Records the installation on a campaign still waiting for its client (Status -2). True when the row
// was such a campaign; a failing statement throws ErreurBaseDeDonnees.
bool EnregistrerInstallationCampagne(SGBD& sgbd, int indiceSuivi, int idNumber);
