#pragma once

#include "support/InstallationClient.h"

// The end-to-end scenarios, run against SQLite and MariaDB by their own suites. Each reports through
// the QTest macros of the running test function.

// A campaign of a message with merge tags, an embedded picture and an attachment, queued as the
// launch queues it, sent by the client program to a real SMTP server; then the quit demand.
void ScenarioCampagneComplete(InstallationClient::Genre genre);
// Pause, resume and cancel demands while a campaign is being sent.
void ScenarioCommandesCampagne(InstallationClient::Genre genre);
// kill -9 of the client at random points of a 2000-recipient campaign, each followed by a restart:
// no recipient reaches the server twice, and none is lost but those reported as interrupted.
void ScenarioArretsBrutaux(InstallationClient::Genre genre);
