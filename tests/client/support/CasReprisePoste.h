#pragma once

#include "support/ScenariosClient.h"

#include <QObject>

// A second client, with the data and settings folders of another login, takes the workstation over
// from a stopped first one; it finishes the campaign, or it is ended while it sends and a new
// client of the first's login finishes it. A suite derives from it and names the kind of database.
class CasReprisePoste : public QObject
{
    Q_OBJECT

protected:
    virtual InstallationClient::Genre genre() const = 0;

private Q_SLOTS:
    void secondClientAvecSesDossiers_data();
    void secondClientAvecSesDossiers();
};
