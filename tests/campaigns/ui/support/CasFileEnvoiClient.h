#pragma once

#include "support/InstallationClient.h"

#include <QObject>

// The sending queue's commands obeyed by the real client program, one table of cases for every
// database kind: a suite derives from it and names the kind. The page, the data module and the
// client share one database; a real SMTP server on loopback counts what goes out.
class CasFileEnvoiClient : public QObject
{
    Q_OBJECT

protected:
    virtual InstallationClient::Genre genre() const = 0;

private Q_SLOTS:
    void init();
    void cleanup();
    // Pause, resume and cancel from the queue while campaigns are being sent; the queue follows
    // the client's statuses and a finished campaign reaches the history as "Finished".
    void pauseRepriseAnnulation();
    void fileSuitLeClient();
};
