/*
 * Runs a Python FTP server as a child process serving the temporary folder. Demarrer starts it and
 * blocks until its first output line gives the port; the destructor ends it before the folder is
 * removed.
 */
#include "support/ServeurFtpTest.h"

#include "support/PortAnnonce.h"

ServeurFtpTest::~ServeurFtpTest()
{
    // SIGTERM comes first; SIGKILL follows if the server is still there after 5 s.
    if (m_processus.state() != QProcess::NotRunning) {
        m_processus.terminate();
        if (!m_processus.waitForFinished(5000)) {
            m_processus.kill();
            m_processus.waitForFinished(5000);
        }
    }
}

QString ServeurFtpTest::Demarrer(const QString& permissions)
{
    if (!m_dossier.isValid())
        return QStringLiteral("no temporary folder");
    // The server binds a port of its choosing and announces it: no port is guessed.
    m_processus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Standard output stays piped because LirePortAnnonce reads it. Empty permissions add no
    // argument, which leaves the script its default.
    m_processus.start(QStringLiteral("/usr/bin/python3"),
                      QStringList{QStringLiteral(EMAIL_SOURCE_DIR "/tests/client/serveur_ftp_test.py"),
                                  m_dossier.path(), QStringLiteral("depot"), QStringLiteral("secret")} +
                          (permissions.isEmpty() ? QStringList() : QStringList{permissions}));
    if (!m_processus.waitForStarted(10000))
        return QStringLiteral("the FTP server did not start: ") + m_processus.errorString();
    QString erreur;
    m_port = LirePortAnnonce(m_processus, &erreur);
    return m_port > 0 ? QString() : QStringLiteral("the FTP server did not start: ") + erreur;
}
