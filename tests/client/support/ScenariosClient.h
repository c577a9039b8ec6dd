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
// no recipient reaches the server twice, and none is lost; those reported as interrupted reached
// it. `optionsServeur` go to boite_smtp.py.
void ScenarioArretsBrutaux(InstallationClient::Genre genre, const QStringList& optionsServeur = {});
// kill -9 of the client while the server holds the mail to one recipient at `point` (boite_smtp.py's
// --stall-at), over a pipelined connection or through libcurl, on one connection or several; then a
// restart. Each recipient reaches the server once: the held mail is sent again when its end never
// left ("rcpt", "data"), and reported as interrupted when it did ("end").
void ScenarioArretAutourDeLaFin(InstallationClient::Genre genre, const QString& point, bool pipelining,
                                bool uneConnexion);
// The MariaDB server is killed (kill -9) and started again while a campaign is being sent (a private
// server of the test): the client says the database was lost and is back and finishes the campaign,
// no address twice and none lost beyond one reported hand-over; the program's demand listener and
// its own connection work again.
void ScenarioRedemarrageBase();
// A second client started for a workstation whose client runs refuses with a line naming the first;
// the campaign is sent and counted once; one quit demand ends the client.
void ScenarioDeuxClientsUnPoste(InstallationClient::Genre genre);
// How the second client of ScenarioRepriseDuPoste ends once it holds the workstation.
enum class FinSecondClient
{
    Campagne, // it finishes the campaign, then a quit demand ends it
    Sigterm,  // SIGTERM while it sends; a new client of the first's login finishes
    Kill,     // kill -9 while it sends; likewise
};
// A second client on the same installation while the first sends, each in a pid namespace of its
// own where this machine allows one (and, with `dossiersPropres`, its own data and settings
// folders, as another login has): refused while the first beats; once the first stops dead
// (SIGSTOP) it takes the workstation over, and the first, continued, ends without another mail;
// then the second ends as `fin` says. Every address gets one mail or is reported, "left out" counts
// the recipients without an outcome, the counters match the rows, and no SMTP session goes without
// a mail. EMAIL_REPRISE_DESTINATAIRES sets the number of recipients (2000) for a measured run.
void ScenarioRepriseDuPoste(InstallationClient::Genre genre, FinSecondClient fin, bool dossiersPropres);
// A server that closes each connection after a few mails (its options for boite_smtp.py): the client
// opens another and goes on, without a pause; every address gets one mail.
void ScenarioServeurQuiFerme(InstallationClient::Genre genre, const QStringList& optionsServeur);
// Two workstations whose users share a name: each campaign goes through the client and the SMTP
// server of the workstation that launched it.
void ScenarioDeuxPostesUnUtilisateur(InstallationClient::Genre genre);
