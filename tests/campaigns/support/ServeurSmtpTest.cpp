#include "support/ServeurSmtpTest.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

constexpr const char* Python = "/usr/bin/python3";

QString sortie(QProcess& processus)
{
    return QString::fromUtf8(processus.readAllStandardError()).trimmed();
}

} // namespace

ServeurSmtpTest::ServeurSmtpTest() = default;

ServeurSmtpTest::~ServeurSmtpTest()
{
    arreter();
}

void ServeurSmtpTest::arreter()
{
    if (m_processus.state() == QProcess::NotRunning)
        return;
    m_processus.terminate();
    if (!m_processus.waitForFinished(5000)) {
        m_processus.kill();
        m_processus.waitForFinished(5000);
    }
}

int ServeurSmtpTest::PortLibre()
{
    QTcpServer serveur;
    serveur.listen(QHostAddress::LocalHost, 0);
    return serveur.serverPort();
}

bool ServeurSmtpTest::demarrerStandard(QString* erreur)
{
    if (!m_dossier.isValid()) {
        *erreur = QStringLiteral("No temporary folder for the Maildir");
        return false;
    }
    m_port = PortLibre();
    m_processus.start(QLatin1String(Python),
                      {QStringLiteral("-m"), QStringLiteral("aiosmtpd"), QStringLiteral("-n"),
                       QStringLiteral("-l"), QStringLiteral("127.0.0.1:%1").arg(m_port), QStringLiteral("-c"),
                       QStringLiteral("aiosmtpd.handlers.Mailbox"), dossierMaildir()});
    if (!m_processus.waitForStarted(10000)) {
        *erreur = QStringLiteral("aiosmtpd did not start: ") + m_processus.errorString();
        return false;
    }
    const QDeadlineTimer limite(15000);
    while (!limite.hasExpired()) {
        if (m_processus.state() == QProcess::NotRunning) {
            *erreur = QStringLiteral("aiosmtpd ended: ") + sortie(m_processus);
            return false;
        }
        QTcpSocket essai;
        essai.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
        if (essai.waitForConnected(200))
            return true;
        QThread::msleep(100);
    }
    *erreur = QStringLiteral("aiosmtpd does not listen on port %1: %2").arg(m_port).arg(sortie(m_processus));
    return false;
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
                          arguments);
    if (!m_processus.waitForStarted(10000)) {
        *erreur = QStringLiteral("The SMTP test server did not start: ") + m_processus.errorString();
        return false;
    }
    const QDeadlineTimer limite(15000);
    while (!m_processus.canReadLine() && m_processus.state() == QProcess::Running && !limite.hasExpired())
        m_processus.waitForReadyRead(200);
    const QByteArray ligne = m_processus.readLine().trimmed();
    bool ok = false;
    m_port = ligne.startsWith("PORT ") ? ligne.mid(5).toInt(&ok) : 0;
    if (!ok) {
        *erreur = QStringLiteral("The SMTP test server did not start: ") + sortie(m_processus);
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
    for (const QFileInfo& fichier : fichiers) {
        QFile f(fichier.filePath());
        if (f.open(QIODevice::ReadOnly))
            messages.append(f.readAll());
    }
    return messages;
}

bool ServeurSmtpTest::attendreMessages(int n, int delaiMs) const
{
    const QDeadlineTimer limite(delaiMs);
    while (messagesRecus().size() < n) {
        if (limite.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}
