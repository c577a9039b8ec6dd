/*
 * Runs a Python script as a child process and keeps its journal and TLS files in a temporary
 * folder. Demarrer makes the certificate first when TLS is asked, then returns once the script has
 * printed its port. The journal file is the only link afterwards: the script appends to it, while
 * Commandes and EffacerCommandes read and remove it from the test's side.
 */
#include "support/ServeurScriptTest.h"

#include <QFile>

ServeurScriptTest::~ServeurScriptTest()
{
    // Ended before the members go, so that the script no longer uses the temporary folder when it
    // is removed.
    if (m_processus.state() != QProcess::NotRunning) {
        m_processus.terminate();
        if (!m_processus.waitForFinished(5000)) {
            m_processus.kill();
            m_processus.waitForFinished(5000);
        }
    }
}

QString ServeurScriptTest::Demarrer(const QString& script, bool tls, const QStringList& options)
{
    if (!m_dossier.isValid())
        return QStringLiteral("no temporary folder");
    QStringList arguments = {QStringLiteral(EMAIL_SOURCE_DIR "/tests/shell/") + script,
                             QStringLiteral("--journal"), m_dossier.filePath(QStringLiteral("journal.txt"))};
    // The address goes into subjectAltName, where clients look for an IP host; -nodes leaves the
    // key without a passphrase to ask for.
    if (tls) {
        const QString cle = m_dossier.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                       QStringLiteral("-keyout"), cle, QStringLiteral("-out"), Certificat()});
        // Also false when openssl could not be started at all; the text after the colon is then
        // empty.
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return QStringLiteral("openssl could not make a certificate: ") +
                   QString::fromLocal8Bit(openssl.readAllStandardError());
        arguments << QStringLiteral("--tlscert") << Certificat() << QStringLiteral("--tlskey") << cle;
    }
    arguments << options;
    m_processus.setProcessChannelMode(QProcess::SeparateChannels);
    m_processus.setReadChannel(QProcess::StandardOutput);
    m_processus.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!m_processus.waitForStarted(10000))
        return QStringLiteral("the server did not start: ") + m_processus.errorString();
    // Waits for a whole line, so that a port arriving in two pieces ("80", then "25") is not read
    // as 80.
    while (!m_processus.canReadLine()) {
        if (!m_processus.waitForReadyRead(15000))
            return QStringLiteral("the server gave no port: ") +
                   QString::fromLocal8Bit(m_processus.readAllStandardError());
    }
    // toInt gives 0 for a line that is not a number, which the next line reports as a failure.
    m_port = m_processus.readLine().trimmed().toInt();
    return m_port > 0 ? QString() : QStringLiteral("the server gave no port");
}

QStringList ServeurScriptTest::Commandes() const
{
    QFile journal(m_dossier.filePath(QStringLiteral("journal.txt")));
    if (!journal.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(journal.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void ServeurScriptTest::EffacerCommandes()
{
    QFile::remove(m_dossier.filePath(QStringLiteral("journal.txt")));
}
