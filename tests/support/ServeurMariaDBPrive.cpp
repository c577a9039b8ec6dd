/*
 * Runs a private MariaDB server as a child process and drives it through its life. Demarrer picks
 * the port, builds the data folder, calls Lancer, then creates the test user; Relancer goes
 * through Lancer alone, so data, port and password carry over. Lancer returns success once the
 * server has reported itself ready on a datagram socket. Administration goes through the mariadb
 * client on the Unix socket in the private folder, while AjouterConnexion and Connecter use TCP
 * with the user Demarrer created, so Demarrer has to succeed before them.
 */
#include "support/ServeurMariaDBPrive.h"

#include "support/PortLibre.h"

#include "database/SGBDMySQL.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QRandomGenerator>

#include <algorithm>
#include <csignal>

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Value for the --user option of both server programs. Where USER is unset, as in some containers,
// the numeric id stands in, such as "1000".
QString utilisateurSysteme()
{
    const QString nom = qEnvironmentVariable("USER");
    return nom.isEmpty() ? QString::number(::getuid()) : nom;
}

// The datagram socket on which a service started with NOTIFY_SOCKET says "READY=1".
class SocketAnnonce
{
public:
    // bind refuses a path that already exists, and the file of an earlier Lancer stays in the
    // folder after its socket is closed: without the unlink, Relancer would fail here.
    explicit SocketAnnonce(const QString& chemin)
    {
        ::unlink(qPrintable(chemin));
        m_socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un adresse{};
        adresse.sun_family = AF_UNIX;
        const QByteArray octets = chemin.toLocal8Bit();
        if (m_socket >= 0 && octets.size() < static_cast<qsizetype>(sizeof adresse.sun_path)) {
            std::copy(octets.begin(), octets.end(), adresse.sun_path);
            if (::bind(m_socket, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse) != 0) {
                ::close(m_socket);
                // Valide tests for -1, so a failed bind is reported before the server is started.
                m_socket = -1;
            }
        }
    }
    ~SocketAnnonce()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    SocketAnnonce(const SocketAnnonce&) = delete;
    SocketAnnonce& operator=(const SocketAnnonce&) = delete;
    bool Valide() const { return m_socket >= 0; }

    // Waits for "READY=1", or for the process to end: true when it is ready.
    bool AttendrePret(qint64 pid, int delaiMs)
    {
        // A pidfd becomes readable when its process ends, so one poll covers both the notice and a
        // server that dies early. Where the call fails, only the socket is polled and
        // attentes[1].revents keeps its 0.
        const int finProcessus = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
        bool pret = false;
        while (!pret) {
            pollfd attentes[2] = {{m_socket, POLLIN, 0}, {finProcessus, POLLIN, 0}};
            // Zero is a timeout and a negative value an error; both give false, as does the end of
            // the process. delaiMs bounds each wait and not their sum: a notice without READY=1
            // starts a new one.
            if (::poll(attentes, finProcessus >= 0 ? 2 : 1, delaiMs) <= 0 || (attentes[1].revents & POLLIN))
                break;
            char message[4096];
            const ssize_t lus = ::recv(m_socket, message, sizeof message - 1, 0);
            // One datagram may carry several lines, such as a STATUS line beside READY=1, so it is
            // split and whole lines are compared. A notice with STATUS alone keeps the loop going.
            if (lus > 0)
                pret = QByteArray(message, lus).split('\n').contains("READY=1");
        }
        if (finProcessus >= 0)
            ::close(finProcessus);
        return pret;
    }

private:
    int m_socket = -1;
};

} // namespace

ServeurMariaDBPrive::ServeurMariaDBPrive() = default;

ServeurMariaDBPrive::~ServeurMariaDBPrive()
{
    // The server must be dead before m_dossier is destroyed and removes the data folder.
    Tuer();
}

QString ServeurMariaDBPrive::Demarrer()
{
    if (!m_dossier.isValid())
        return QStringLiteral("no temporary folder");
    // Chosen once and kept in m_port, so that Relancer brings the server back where clients knew
    // it.
    m_port = PortLibreLoopback();
    if (m_port == 0)
        return QStringLiteral("no free port");
    // Its own folder for temporary tables: servers made at the same time in the shared /tmp lost
    // each other's bootstrap files.
    if (!QDir().mkpath(m_dossier.filePath(QStringLiteral("tmp"))))
        return QStringLiteral("no folder for the server's temporary files");
    QProcess installation;
    installation.setProcessChannelMode(QProcess::MergedChannels);
    installation.start(QStringLiteral("mariadb-install-db"),
                       {QStringLiteral("--no-defaults"),
                        QStringLiteral("--datadir=") + m_dossier.filePath(QStringLiteral("data")),
                        QStringLiteral("--user=") + utilisateurSysteme(),
                        // No host name look-up: a busy or fresh machine's name may resolve nowhere.
                        QStringLiteral("--cross-bootstrap"),
                        QStringLiteral("--auth-root-authentication-method=socket"),
                        QStringLiteral("--skip-test-db"),
                        QStringLiteral("--tmpdir=") + m_dossier.filePath(QStringLiteral("tmp"))});
    if (!installation.waitForFinished(120000) || installation.exitCode() != 0)
        return QStringLiteral("mariadb-install-db failed: ") + QString::fromLocal8Bit(installation.readAll());
    const QString erreur = Lancer();
    if (!erreur.isEmpty())
        return erreur;
    // Base 36 gives digits and lower-case letters, so the password fits between the SQL quotes
    // without escaping.
    m_motDePasse = QString::number(QRandomGenerator::global()->generate64(), 36);
    return ExecuterRoot(QStringLiteral("CREATE USER 'email'@'127.0.0.1' IDENTIFIED BY '%1'; GRANT ALL "
                                       "PRIVILEGES ON *.* TO 'email'@'127.0.0.1' WITH GRANT OPTION;")
                            .arg(m_motDePasse));
}

QString ServeurMariaDBPrive::Lancer()
{
    // Bound before the server starts, since a notice sent while nothing is bound to the path is
    // lost.
    SocketAnnonce annonce(m_dossier.filePath(QStringLiteral("notify.sock")));
    if (!annonce.Valide())
        return QStringLiteral("no socket for the server's readiness notice");
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    environnement.insert(QStringLiteral("NOTIFY_SOCKET"), m_dossier.filePath(QStringLiteral("notify.sock")));
    m_serveur.setProcessEnvironment(environnement);
    m_serveur.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_serveur.setStandardOutputFile(QProcess::nullDevice());
    m_serveur.start(QStringLiteral("mariadbd"),
                    {QStringLiteral("--no-defaults"),
                     QStringLiteral("--datadir=") + m_dossier.filePath(QStringLiteral("data")),
                     QStringLiteral("--user=") + utilisateurSysteme(),
                     QStringLiteral("--bind-address=127.0.0.1"), QStringLiteral("--port=%1").arg(m_port),
                     QStringLiteral("--socket=") + m_dossier.filePath(QStringLiteral("s.sock")),
                     QStringLiteral("--pid-file=") + m_dossier.filePath(QStringLiteral("mariadb.pid")),
                     QStringLiteral("--tmpdir=") + m_dossier.filePath(QStringLiteral("tmp")),
                     QStringLiteral("--log-error=") + m_dossier.filePath(QStringLiteral("mariadb.err")),
                     QStringLiteral("--skip-name-resolve"), QStringLiteral("--innodb-buffer-pool-size=32M"),
                     QStringLiteral("--skip-log-bin"), QStringLiteral("--character-set-server=utf8mb4"),
                     QStringLiteral("--collation-server=utf8mb4_general_ci")});
    if (!m_serveur.waitForStarted(10000))
        return QStringLiteral("mariadbd did not start: ") + m_serveur.errorString();
    if (annonce.AttendrePret(m_serveur.processId(), 120000))
        return {};
    return m_serveur.state() != QProcess::Running
               ? QStringLiteral("mariadbd ended at once (see %1)")
                     .arg(m_dossier.filePath(QStringLiteral("mariadb.err")))
               : QStringLiteral("mariadbd does not answer");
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

void ServeurMariaDBPrive::Arreter()
{
    if (m_serveur.state() == QProcess::NotRunning)
        return;
    // SIGTERM stays pending while the server is paused, so a stop asked then runs out the 60 s and
    // ends in Tuer, whose SIGKILL works on a paused process too.
    m_serveur.terminate();
    if (!m_serveur.waitForFinished(60000))
        Tuer();
}

void ServeurMariaDBPrive::Suspendre()
{
    const auto pid = static_cast<pid_t>(m_serveur.processId());
    // processId is 0 when no server runs, and kill with 0 would signal the whole process group,
    // the test included.
    if (pid <= 0 || ::kill(pid, SIGSTOP) != 0)
        return;
    // WNOWAIT leaves the state to be collected by whoever reaps the process.
    siginfo_t etat{};
    ::waitid(P_PID, static_cast<id_t>(pid), &etat, WSTOPPED | WNOWAIT);
}

void ServeurMariaDBPrive::Reprendre()
{
    const auto pid = static_cast<pid_t>(m_serveur.processId());
    if (pid <= 0 || ::kill(pid, SIGCONT) != 0)
        return;
    // WCONTINUED is met by a change from stopped to running, so this call belongs after Suspendre:
    // a server that was never paused has no such change to report.
    siginfo_t etat{};
    ::waitid(P_PID, static_cast<id_t>(pid), &etat, WCONTINUED | WNOWAIT);
}

QString ServeurMariaDBPrive::Relancer()
{
    // The old process must be gone first: it holds the port and the locks on the data files.
    Tuer();
    return Lancer();
}

QString ServeurMariaDBPrive::CreerBase(const QString& base)
{
    return ExecuterRoot(QStringLiteral("CREATE DATABASE `%1`").arg(base));
}

QSqlDatabase ServeurMariaDBPrive::AjouterConnexion(const QString& nom, const QString& base) const
{
    // The connection stays registered under nom until the caller removes it; a second call with
    // the same name replaces the first.
    QSqlDatabase connexion = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), nom);
    connexion.setHostName(Hote());
    connexion.setPort(m_port);
    connexion.setUserName(Utilisateur());
    connexion.setPassword(m_motDePasse);
    connexion.setDatabaseName(base);
    return connexion;
}

std::unique_ptr<SGBDMySQL> ServeurMariaDBPrive::Connecter(const QString& base) const
{
    auto sgbd = std::make_unique<SGBDMySQL>();
    if (!sgbd->Connecter(QStringLiteral("%1:%2").arg(Hote()).arg(m_port), base, Utilisateur(), m_motDePasse))
        return nullptr;
    return sgbd;
}
