/*
 * Runs a pyftpdlib server on a free loopback port, serving a temporary folder, for the lifetime of
 * the object. Demarrer returns an empty string once the server accepts connections, and an error
 * text otherwise.
 */
#include "support/ServeurFtpTest.h"

#include "support/PortLibre.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>

ServeurFtpTest::~ServeurFtpTest()
{
    // Asks the process to end and kills it only if it is still there after five seconds.
    if (m_processus.state() != QProcess::NotRunning) {
        m_processus.terminate();
        if (!m_processus.waitForFinished(5000)) {
            m_processus.kill();
            m_processus.waitForFinished(5000);
        }
    }
}

QString ServeurFtpTest::Demarrer()
{
    if (!m_dossier.isValid())
        return QStringLiteral("no temporary folder");
    m_port = PortLibreLoopback();
    if (m_port == 0)
        return QStringLiteral("no free port");
    m_processus.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    m_processus.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"),
                       QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_port),
                       QStringLiteral("-w"), QStringLiteral("-d"), m_dossier.path(), QStringLiteral("-u"),
                       QStringLiteral("depot"), QStringLiteral("-P"), QStringLiteral("secret")});
    if (!m_processus.waitForStarted(10000))
        return QStringLiteral("the FTP server did not start: ") + m_processus.errorString();
    QElapsedTimer chrono;
    chrono.start();
    // A started process may not be listening yet, so a connection is tried every 100 ms or so, for
    // about 15 seconds. Checking the process state ends the wait early if the server has died.
    while (chrono.elapsed() < 15000) {
        QTcpSocket sonde;
        sonde.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
        if (sonde.waitForConnected(500))
            return {};
        if (m_processus.state() != QProcess::Running)
            return QStringLiteral("the FTP server ended at once");
        QThread::msleep(100);
    }
    return QStringLiteral("the FTP server does not answer on port %1").arg(m_port);
}
