#include "campaigns/ProcessusLecteurRapport.h"

#include "campaigns/LecteurRapportSQLite.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBDSQLite.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QtEndian>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

enum Genre : quint8
{
    Ligne = 1,
    Fin = 2,
    Erreur = 3,
};

constexpr QDataStream::Version VersionFlux = QDataStream::Qt_6_0;

// What a demand may hold (the statement, the file's path).
constexpr qint64 OctetsMaxDemande = 16 * 1024 * 1024;

bool EcrireTout(int descripteur, const char* octets, qsizetype nombre)
{
    while (nombre > 0) {
        // The other end may be gone: an error, not SIGPIPE.
        const ssize_t ecrits = ::send(descripteur, octets, size_t(nombre), MSG_NOSIGNAL);
        if (ecrits < 0 && errno == EINTR)
            continue;
        if (ecrits <= 0)
            return false;
        octets += ecrits;
        nombre -= ecrits;
    }
    return true;
}

bool LireTout(int descripteur, char* octets, qsizetype nombre)
{
    while (nombre > 0) {
        const ssize_t lus = ::recv(descripteur, octets, size_t(nombre), 0);
        if (lus < 0 && errno == EINTR)
            continue;
        if (lus <= 0)
            return false;
        octets += lus;
        nombre -= lus;
    }
    return true;
}

// A frame: its length (4 bytes, big-endian), then what a QDataStream wrote.
bool EcrireTrame(int descripteur, const QByteArray& contenu)
{
    const quint32 taille = qToBigEndian(quint32(contenu.size()));
    return EcrireTout(descripteur, reinterpret_cast<const char*>(&taille), sizeof taille) &&
           EcrireTout(descripteur, contenu.constData(), contenu.size());
}

// Empty at the end of the stream, or past `octetsMax`.
std::optional<QByteArray> LireTrame(int descripteur, qint64 octetsMax)
{
    quint32 taille = 0;
    if (!LireTout(descripteur, reinterpret_cast<char*>(&taille), sizeof taille))
        return std::nullopt;
    taille = qFromBigEndian(taille);
    if (taille > octetsMax)
        return std::nullopt;
    QByteArray contenu(qsizetype(taille), Qt::Uninitialized);
    if (!LireTout(descripteur, contenu.data(), contenu.size()))
        return std::nullopt;
    return contenu;
}

template <typename... T> QByteArray Trame(const T&... valeurs)
{
    QByteArray contenu;
    QDataStream flux(&contenu, QIODevice::WriteOnly);
    flux.setVersion(VersionFlux);
    (flux << ... << valeurs);
    return contenu;
}

// The process that asked has gone: nothing more to send.
struct DemandeurParti
{
};

ErreurBaseDeDonnees Arret(const QString& sql)
{
    return ErreurBaseDeDonnees(QStringLiteral("The report query was stopped."), sql);
}

void Ouvrir(const ProcessusLecteurRapport::Demande& d, sqlite3*& base)
{
    // Read-write, as the program's own connections, so that a database in WAL mode opens;
    // query_only and the authorizer keep this connection reading.
    if (sqlite3_open_v2(QFile::encodeName(d.base).constData(), &base, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        throw ErreurBaseDeDonnees(QStringLiteral("The database %1 cannot be opened for the report: %2")
                                      .arg(d.base, QString::fromUtf8(sqlite3_errmsg(base))));
    sqlite3_busy_timeout(base, SGBDSQLite::DelaiOccupeMs);
    // As the program's connections: a name in double quotes is never a text.
    sqlite3_db_config(base, SQLITE_DBCONFIG_DQS_DML, 0, static_cast<int*>(nullptr));
    sqlite3_db_config(base, SQLITE_DBCONFIG_DQS_DDL, 0, static_cast<int*>(nullptr));
    if (sqlite3_exec(base, "PRAGMA query_only = ON", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw ErreurBaseDeDonnees(QString::fromUtf8(sqlite3_errmsg(base)));
    LecteurRapportSQLite::Borner(base, d.octetsValeur);
}

} // namespace

QString ProcessusLecteurRapport::Programme()
{
    return QCoreApplication::applicationDirPath() + u'/' + QLatin1String(NomProgramme);
}

int ProcessusLecteurRapport::Lire(const Demande& demande,
                                  const std::function<void(const QVariantMap&)>& ligne)
{
    const QString programme = Programme();
    if (!QFileInfo(programme).isExecutable())
        throw ErreurBaseDeDonnees(
            QStringLiteral("Reports cannot read the database: the program %1 is missing.").arg(programme),
            demande.sql);
    int paire[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, paire) != 0)
        throw ErreurBaseDeDonnees(QStringLiteral("Reports cannot read the database: %1")
                                      .arg(QString::fromLocal8Bit(strerror(errno))),
                                  demande.sql);
    const auto fermer = qScopeGuard([&] { ::close(paire[0]); });
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, paire[1], STDIN_FILENO);
    const QByteArray chemin = QFile::encodeName(programme);
    char* arguments[] = {const_cast<char*>(chemin.constData()), nullptr};
    pid_t enfant = 0;
    int erreur = 0;
    bool arrete = false;
    {
        const std::lock_guard verrou(m_mutex);
        arrete = std::exchange(m_enAttente, false);
        if (!arrete)
            erreur = posix_spawn(&enfant, chemin.constData(), &actions, nullptr, arguments, environ);
        if (!arrete && erreur == 0) {
            m_enfant = enfant;
            m_tue = false;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(paire[1]);
    if (arrete)
        throw Arret(demande.sql);
    if (erreur != 0)
        throw ErreurBaseDeDonnees(QStringLiteral("Reports cannot start %1: %2")
                                      .arg(programme, QString::fromLocal8Bit(strerror(erreur))),
                                  demande.sql);
    // Killed whatever happened (it may still be writing its last frame), then reaped: its id is
    // never killed once it may belong to another process.
    const auto finir = qScopeGuard([&] {
        {
            const std::lock_guard verrou(m_mutex);
            ::kill(enfant, SIGKILL);
            m_enfant = 0;
        }
        while (::waitpid(enfant, nullptr, 0) < 0 && errno == EINTR) {
        }
    });
    const auto perdu = [&] {
        const std::lock_guard verrou(m_mutex);
        if (m_tue)
            return Arret(demande.sql);
        return ErreurBaseDeDonnees(
            QStringLiteral("The process reading the report query ended before its end."), demande.sql);
    };
    if (!EcrireTrame(paire[0],
                     Trame(demande.base, demande.sql, qint32(demande.colonnesMax),
                           qint32(demande.octetsValeur), demande.octetsLigne, demande.octetsMemoire)))
        throw perdu();
    // A row's texts as UTF-16, its names and types.
    const qint64 octetsMaxTrame = 2 * demande.octetsLigne + 1024 * 1024;
    int lignes = 0;
    for (;;) {
        const std::optional<QByteArray> trame = LireTrame(paire[0], octetsMaxTrame);
        if (!trame)
            throw perdu();
        QDataStream flux(*trame);
        flux.setVersion(VersionFlux);
        quint8 genre = 0;
        flux >> genre;
        if (genre == Ligne) {
            QVariantMap valeurs;
            flux >> valeurs;
            ligne(valeurs);
            ++lignes;
        } else if (genre == Fin) {
            return lignes;
        } else {
            QString message;
            flux >> message;
            throw ErreurBaseDeDonnees(message, demande.sql);
        }
    }
}

void ProcessusLecteurRapport::Interrompre()
{
    const std::lock_guard verrou(m_mutex);
    if (m_enfant == 0) {
        m_enAttente = true;
        return;
    }
    ::kill(m_enfant, SIGKILL);
    m_tue = true;
}

void ProcessusLecteurRapport::Rearmer()
{
    const std::lock_guard verrou(m_mutex);
    m_enAttente = false;
}

int ProcessusLecteurRapport::Servir(int descripteur)
{
    // Ends with the thread that started it, whatever becomes of that thread.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const std::optional<QByteArray> trame = LireTrame(descripteur, OctetsMaxDemande);
    if (!trame)
        return 1;
    Demande d;
    QDataStream flux(*trame);
    flux.setVersion(VersionFlux);
    qint32 colonnesMax = 0;
    qint32 octetsValeur = 0;
    flux >> d.base >> d.sql >> colonnesMax >> octetsValeur >> d.octetsLigne >> d.octetsMemoire;
    if (flux.status() != QDataStream::Ok)
        return 1;
    d.colonnesMax = colonnesMax;
    d.octetsValeur = octetsValeur;
    sqlite3_hard_heap_limit64(d.octetsMemoire);
    sqlite3* base = nullptr;
    const auto fermer = qScopeGuard([&] { sqlite3_close(base); });
    try {
        Ouvrir(d, base);
        const int lignes = LecteurRapportSQLite::Lire(
            base, d.sql, d.colonnesMax, d.octetsLigne, [&](const QVariantMap& valeurs) {
                if (!EcrireTrame(descripteur, Trame(Ligne, valeurs)))
                    throw DemandeurParti();
            });
        return EcrireTrame(descripteur, Trame(Fin, qint32(lignes))) ? 0 : 1;
    } catch (const ErreurBaseDeDonnees& e) {
        return EcrireTrame(descripteur, Trame(Erreur, e.Message())) ? 0 : 1;
    } catch (const DemandeurParti&) {
        return 1;
    }
}
