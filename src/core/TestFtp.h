#pragma once

#include <QString>

// The web-copy settings tested end to end: connects to the FTP server, goes to the address's
// folder, uploads a small test file, fetches it back through the web address and deletes it. A
// failure is shown in a plain box ("Unable to connect to FTP", "Invalid FTP directory", "Unable to
// write file to FTP", "Web URL or FTP URL is invalid"); success shows "FTP server is validated"
// when asked. True when every step succeeded. Blocks for at most a few seconds per step.
bool TesterFtp(const QString& adresseFtp, int port, const QString& utilisateur, const QString& motDePasse,
               const QString& adresseWeb, bool afficherSucces);
