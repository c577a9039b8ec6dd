#pragma once

#include "campaigns/EnvoyeurSmtp.h"

// What one SMTP hand-over means for the campaign.
enum class IssueEnvoi
{
    Envoye,       // the server took the mail
    Refuse,       // this recipient failed; the campaign goes on
    PanneServeur, // the next mails would fail the same way: the campaign pauses, the recipient is retried
    // The server failed after the mail's content went out unanswered: it may have the mail, so the
    // campaign pauses and the recipient is reported like an interrupted hand-over, never resent.
    PanneServeurApresRemise,
    // The connection was closed (a 421, or no reply at all) or could not be opened before anything
    // of this mail left: the mail goes again on a new connection.
    ConnexionFermee,
    Interrompu, // stopped mid-transaction: the server may or may not have the mail
};

struct ClassementEnvoi
{
    IssueEnvoi issue = IssueEnvoi::Refuse;
    int statutDetail = 0; // the recipient's detail Status
};

ClassementEnvoi ClasserResultatEnvoi(const EnvoyeurSmtp::Resultat& resultat);
