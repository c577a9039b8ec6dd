#pragma once

#include <QHostAddress>
#include <QTcpSocket>

// A loopback port on which nothing listens, held for the object's life: the socket is bound but not
// listening, so connections are refused and no other process can take the port meanwhile.
class PortFerme
{
public:
    PortFerme() { m_socket.bind(QHostAddress::LocalHost, 0); }

    quint16 port() const { return m_socket.localPort(); }

private:
    QTcpSocket m_socket;
};
