/*
 * Serves a folder over plain HTTP with Python's http.server module. Demarrer chooses the port
 * itself, starts the server on it and returns once a connection succeeds; Adresse builds on that
 * same port, so it is of use only after that.
 */
#include "support/ServeurWebDossierTest.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

ServeurWebDossierTest::~ServeurWebDossierTest()
{
    if (m_processus.state() != QProcess::NotRunning) {
        m_processus.terminate();
        if (!m_processus.waitForFinished(5000)) {
            m_processus.kill();
            m_processus.waitForFinished(5000);
        }
    }
}

QString ServeurWebDossierTest::Demarrer(const QString& dossier)
{
    {
        // Port 0 lets the system pick a free one. The block closes this socket before Python
        // starts, which could not bind the port otherwise.
        QTcpServer libre;
        if (!libre.listen(QHostAddress::LocalHost, 0))
            return QStringLiteral("no free port");
        m_port = libre.serverPort();
    }
    m_processus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_processus.setStandardOutputFile(QProcess::nullDevice());
    m_processus.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(m_port),
                       QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                       dossier});
    if (!m_processus.waitForStarted(10000))
        return QStringLiteral("the HTTP server did not start: ") + m_processus.errorString();
    QElapsedTimer chrono;
    chrono.start();
    // The port is known beforehand, so nothing is read from the server: a connection that succeeds
    // shows that it listens.
    while (chrono.elapsed() < 15000) {
        QTcpSocket sonde;
        sonde.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
        if (sonde.waitForConnected(500))
            return {};
        if (m_processus.state() != QProcess::Running)
            return QStringLiteral("the HTTP server ended at once");
        QThread::msleep(100);
    }
    return QStringLiteral("the HTTP server does not answer on port %1").arg(m_port);
}

QString ServeurWebDossierTest::Adresse(const QString& chemin) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(chemin);
}
