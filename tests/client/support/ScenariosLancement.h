#pragma once

#include "support/InstallationClient.h"

// The program's own checks and launch (not a row written by the test) followed by the real client
// program and a loopback SMTP server. Each reports through the QTest macros of the running function.

// A message with merge tags, an embedded picture and an attachment passes the checks, is launched,
// and reaches the server merged; then a test send to three addresses.
void ScenarioLancementEtTest(InstallationClient::Genre genre);
// A message over 400 KB is refused for the hosted service with its message, and a merge tag naming
// no column is a fault of the checks.
void ScenarioRefusLancement(InstallationClient::Genre genre);
