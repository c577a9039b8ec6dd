#pragma once

#include <QByteArray>
#include <QString>

// Special folders and text files.

// The user's data folder (XDG data home), created when missing, without a final "/"; empty on failure.
QString DonnerDossierDonneesAppli();
// There is no program-files folder here: always empty ("not available").
QString DonnerDossierProgrammes();
// A private per-user temporary folder (mode 0700) with its final "/", created when missing:
// "$XDG_RUNTIME_DIR/email/" when that is set, otherwise "<temp>/email-<uid>/". Empty when it
// cannot be created or is not a folder of ours that only we can use.
QString DonnerDossierTemporaire();
