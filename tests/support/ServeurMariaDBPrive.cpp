#include "support/ServeurMariaDBPrive.h"

#include "support/PortLibre.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <unistd.h>

namespace {

QString utilisateurSysteme()
{
    const QString nom = qEnvironmentVariable("USER");
    return nom.isEmpty() ? QString::number(::getuid()) : nom;
}

} // namespace

ServeurMariaDBPrive::ServeurMariaDBPrive() = default;

ServeurMariaDBPrive::~ServeurMariaDBPrive()
{
    Tuer();
}

QString ServeurMariaDBPrive::Demarrer()
{
    if (!m_dossier.isValid())
        return QStringLiteral("no temporary folder");
    m_port = PortLibreLoopback();
    if (m_port == 0)
        return QStringLiteral("no free port");
    QProcess installation;
    installation.setProcessChannelMode(QProcess::MergedChannels);
    installation.start(QStringLiteral("mariadb-install-db"),
                       {QStringLiteral("--no-defaults"),
                        QStringLiteral("--datadir=") + m_dossier.filePath(QStringLiteral("data")),
                        QStringLiteral("--user=") + utilisateurSysteme(),
                        QStringLiteral("--auth-root-authentication-method=socket"),
                        QStringLiteral("--skip-test-db")});
    if (!installation.waitForFinished(120000) || installation.exitCode() != 0)
        return QStringLiteral("mariadb-install-db failed: ") + QString::fromLocal8Bit(installation.readAll());
    const QString erreur = Lancer();
    if (!erreur.isEmpty())
        return erreur;
    m_motDePasse = QString::number(QRandomGenerator::global()->generate64(), 36);
    return ExecuterRoot(QStringLiteral("CREATE USER 'email'@'127.0.0.1' IDENTIFIED BY '%1'; GRANT ALL "
                                       "PRIVILEGES ON *.* TO 'email'@'127.0.0.1' WITH GRANT OPTION;")
                            .arg(m_motDePasse));
}

QString ServeurMariaDBPrive::Lancer()
{
    m_serveur.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_serveur.setStandardOutputFile(QProcess::nullDevice());
    m_serveur.start(QStringLiteral("mariadbd"),
                    {QStringLiteral("--no-defaults"),
                     QStringLiteral("--datadir=") + m_dossier.filePath(QStringLiteral("data")),
                     QStringLiteral("--user=") + utilisateurSysteme(),
                     QStringLiteral("--bind-address=127.0.0.1"), QStringLiteral("--port=%1").arg(m_port),
                     QStringLiteral("--socket=") + m_dossier.filePath(QStringLiteral("s.sock")),
                     QStringLiteral("--pid-file=") + m_dossier.filePath(QStringLiteral("mariadb.pid")),
                     QStringLiteral("--log-error=") + m_dossier.filePath(QStringLiteral("mariadb.err")),
                     QStringLiteral("--innodb-buffer-pool-size=32M"), QStringLiteral("--skip-log-bin"),
                     QStringLiteral("--character-set-server=utf8mb4"),
                     QStringLiteral("--collation-server=utf8mb4_general_ci")});
    if (!m_serveur.waitForStarted(10000))
        return QStringLiteral("mariadbd did not start: ") + m_serveur.errorString();
    QElapsedTimer chrono;
    chrono.start();
    while (chrono.elapsed() < 60000) {
        if (m_serveur.state() != QProcess::Running)
            return QStringLiteral("mariadbd ended at once (see %1)")
                .arg(m_dossier.filePath(QStringLiteral("mariadb.err")));
        if (Repond())
            return {};
        QThread::msleep(200);
    }
    return QStringLiteral("mariadbd does not answer");
}

bool ServeurMariaDBPrive::Repond()
{
    QProcess ping;
    ping.start(QStringLiteral("mariadb-admin"),
               {QStringLiteral("--no-defaults"),
                QStringLiteral("--socket=") + m_dossier.filePath(QStringLiteral("s.sock")),
                QStringLiteral("-uroot"), QStringLiteral("ping")});
    return ping.waitForFinished(10000) && ping.exitStatus() == QProcess::NormalExit && ping.exitCode() == 0;
}

QString ServeurMariaDBPrive::ExecuterRoot(const QString& sql)
{
    QProcess client;
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral("mariadb"),
                 {QStringLiteral("--no-defaults"),
                  QStringLiteral("--socket=") + m_dossier.filePath(QStringLiteral("s.sock")),
                  QStringLiteral("-uroot"), QStringLiteral("-e"), sql});
    if (!client.waitForFinished(30000) || client.exitCode() != 0)
        return QStringLiteral("mariadb failed: ") + QString::fromLocal8Bit(client.readAll());
    return {};
}

void ServeurMariaDBPrive::Tuer()
{
    if (m_serveur.state() == QProcess::NotRunning)
        return;
    m_serveur.kill();
    m_serveur.waitForFinished(30000);
}

QString ServeurMariaDBPrive::Relancer()
{
    Tuer();
    return Lancer();
}
