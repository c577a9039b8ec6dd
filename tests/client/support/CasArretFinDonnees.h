#pragma once

#include "support/ScenariosClient.h"

#include <QObject>

// The client stopped around the end of a mail's data, for every point, way of sending and number
// of connections: a suite derives from it and names the kind.
class CasArretFinDonnees : public QObject
{
    Q_OBJECT

protected:
    virtual InstallationClient::Genre genre() const = 0;

private Q_SLOTS:
    void arretAutourDeLaFinDesDonnees_data();
    void arretAutourDeLaFinDesDonnees();
};
