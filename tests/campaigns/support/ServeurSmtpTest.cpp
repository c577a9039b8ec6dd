/*
 * Runs a Python SMTP server as a child process and reads back the mails it stores in a Maildir
 * under a temporary folder. A start launches the script and then waits for the port it announces,
 * so port() has a meaning only after a start that returned true. Received mails are read from the
 * Maildir's "new" folder, without asking the process anything.
 */
#include "support/ServeurSmtpTest.h"

#include "support/PortAnnonce.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

namespace {

constexpr const char* Python = "/usr/bin/python3";

} // namespace

ServeurSmtpTest::ServeurSmtpTest() = default;

ServeurSmtpTest::~ServeurSmtpTest()
{
    // Runs before the members are destroyed, so the server is stopped before its temporary folder
    // is removed.
    arreter();
}

void ServeurSmtpTest::arreter()
{
    if (m_processus.state() == QProcess::NotRunning)
        return;
    m_processus.terminate();
    // A server still running 5 s after the polite request is killed, which bounds the stop at
    // about 10 s.
    if (!m_processus.waitForFinished(5000)) {
        m_processus.kill();
        m_processus.waitForFinished(5000);
    }
}

bool ServeurSmtpTest::demarrerStandard(QString* erreur)
{
    return demarrerScript({}, erreur);
}

namespace {

QStringList& argumentsCommuns()
{
    // Built at first use and shared by all the server objects of this process.
    static QStringList arguments;
    return arguments;
}

} // namespace

void ServeurSmtpTest::definirArgumentsCommuns(const QStringList& arguments)
{
    argumentsCommuns() = arguments;
}

bool ServeurSmtpTest::demarrerScript(const QStringList& arguments, QString* erreur)
{
    if (!m_dossier.isValid()) {
        *erreur = QStringLiteral("No temporary folder for the Maildir");
        return false;
    }
    m_processus.start(QLatin1String(Python),
                      QStringList{QStringLiteral(EMAIL_SOURCE_DIR "/tests/campaigns/serveur_smtp_test.py"),
                                  QStringLiteral("--maildir"), dossierMaildir()} +
                          arguments + argumentsCommuns());
    if (!m_processus.waitForStarted(10000)) {
        *erreur = QStringLiteral("The SMTP test server did not start: ") + m_processus.errorString();
        return false;
    }
    QString detail;
    m_port = LirePortAnnonce(m_processus, &detail);
    if (m_port == 0) {
        *erreur = QStringLiteral("The SMTP test server did not start: ") + detail;
        return false;
    }
    return true;
}

QList<QByteArray> ServeurSmtpTest::messagesRecus() const
{
    QDir nouveaux(dossierMaildir() + QStringLiteral("/new"));
    QList<QByteArray> messages;
    // Maildir names begin with the time of arrival; the sequence number breaks ties.
    QFileInfoList fichiers = nouveaux.entryInfoList(QDir::Files);
    std::sort(fichiers.begin(), fichiers.end(), [](const QFileInfo& a, const QFileInfo& b) {
        if (a.lastModified() != b.lastModified())
            return a.lastModified() < b.lastModified();
        return a.fileName() < b.fileName();
    });
    // A file that cannot be opened is left out of the list.
    for (const QFileInfo& fichier : fichiers) {
        QFile f(fichier.filePath());
        if (f.open(QIODevice::ReadOnly))
            messages.append(f.readAll());
    }
    return messages;
}

bool ServeurSmtpTest::attendreMessages(int n, int delaiMs) const
{
    // The count is checked before the deadline, so mails already stored succeed even with a delay
    // of 0.
    const QDeadlineTimer limite(delaiMs);
    while (messagesRecus().size() < n) {
        if (limite.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}
