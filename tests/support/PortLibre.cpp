/*
 * Binds port 0, reads the number given, then releases it.
 */
#include "support/PortLibre.h"

#include <QHostAddress>
#include <QTcpServer>

int PortLibreLoopback()
{
    QTcpServer libre;
    if (!libre.listen(QHostAddress::LocalHost, 0))
        return 0;
    return libre.serverPort();
}
