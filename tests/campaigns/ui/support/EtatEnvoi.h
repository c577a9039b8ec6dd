#pragma once

#include "campaigns/ui/TfStartEmailing.h"

#include <QSignalSpy>

// Waits for the start dialog's count of its problem recipients, which runs off the window's
// thread after each check and correction: until it ends the send button stays hidden. True once
// the dialog shows what the count allows.
inline bool AttendreEtatEnvoi(TfStartEmailing& dialogue, int delaiMs = 60000)
{
    if (!dialogue.DecompteEnCours())
        return true;
    QSignalSpy etat(&dialogue, &TfStartEmailing::etatEnvoi);
    return etat.wait(delaiMs) && !dialogue.DecompteEnCours();
}
