#include "campaigns/ProcessusLecteurRapport.h"

#include "campaigns/LecteurRapportSQLite.h"
#include "campaigns/LigneRapport.h"
#include "campaigns/StockageTemporaireBorne.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBDSQLite.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QtEndian>

#include <sqlite3.h>

#include <algorithm>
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

// After the demand, the reader sends the columns' names once, then the rows in blocks, then the end
// or an error.
enum Genre : quint8
{
    Lignes = 1,
    Fin = 2,
    Erreur = 3,
    Colonnes = 4,
};

// A block of rows is sent once it holds this much: few writes and reads, and the program works on
// one block while the reader makes the next.
constexpr qsizetype OctetsBloc = 64 * 1024;

// In a block, each value: its SQLite type (one byte), then for an integer or a real its 8 bytes,
// for a text or a blob its length (4 bytes) and its bytes; a null has nothing more. Both ends run
// on the same machine: numbers go in its own byte order.
constexpr qsizetype OctetsEnteteValeur = 1 + 4;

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

// A frame: its length (4 bytes, big-endian), then its kind and contents.
bool EcrireTrame(int descripteur, const QByteArray& contenu)
{
    const quint32 taille = qToBigEndian(quint32(contenu.size()));
    return EcrireTout(descripteur, reinterpret_cast<const char*>(&taille), sizeof taille) &&
           EcrireTout(descripteur, contenu.constData(), contenu.size());
}

enum class Reception
{
    Trame,
    Coupure,    // the stream ended
    TropGrande, // past the size given
};

// Reads a frame into `contenu` (whose memory serves again from frame to frame).
Reception LireTrame(int descripteur, qint64 octetsMax, QByteArray& contenu)
{
    quint32 taille = 0;
    if (!LireTout(descripteur, reinterpret_cast<char*>(&taille), sizeof taille))
        return Reception::Coupure;
    taille = qFromBigEndian(taille);
    if (taille > octetsMax)
        return Reception::TropGrande;
    contenu.resize(qsizetype(taille));
    if (!LireTout(descripteur, contenu.data(), contenu.size()))
        return Reception::Coupure;
    return Reception::Trame;
}

std::optional<QByteArray> LireTrame(int descripteur, qint64 octetsMax)
{
    QByteArray contenu;
    if (LireTrame(descripteur, octetsMax, contenu) != Reception::Trame)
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

// The reader's side: rows in blocks, each written straight from SQLite's values.
class EnvoiLignes
{
public:
    explicit EnvoiLignes(int descripteur) : m_descripteur(descripteur) { Recommencer(); }

    void Ligne(sqlite3_value* const* valeurs, int colonnes)
    {
        qsizetype taille = 0;
        for (int i = 0; i < colonnes; ++i) {
            const int type = sqlite3_value_type(valeurs[i]);
            taille += type == SQLITE_TEXT || type == SQLITE_BLOB
                          ? OctetsEnteteValeur + sqlite3_value_bytes(valeurs[i])
                      : type == SQLITE_NULL ? 1
                                            : 1 + 8;
        }
        const qsizetype debut = m_bloc.size();
        m_bloc.resize(debut + taille);
        char* p = m_bloc.data() + debut;
        for (int i = 0; i < colonnes; ++i) {
            sqlite3_value* v = valeurs[i];
            const int type = sqlite3_value_type(v);
            *p++ = char(type);
            if (type == SQLITE_INTEGER) {
                const qint64 entier = sqlite3_value_int64(v);
                std::memcpy(p, &entier, 8);
                p += 8;
            } else if (type == SQLITE_FLOAT) {
                const double reel = sqlite3_value_double(v);
                std::memcpy(p, &reel, 8);
                p += 8;
            } else if (type != SQLITE_NULL) {
                const void* octets = type == SQLITE_TEXT ? sqlite3_value_text(v) : sqlite3_value_blob(v);
                const quint32 nombre = quint32(sqlite3_value_bytes(v));
                std::memcpy(p, &nombre, 4);
                if (nombre > 0)
                    std::memcpy(p + 4, octets, nombre);
                p += 4 + nombre;
            }
        }
        ++m_lignes;
        if (m_bloc.size() >= OctetsBloc)
            Vider();
    }

    void Vider()
    {
        if (m_lignes == 0)
            return;
        const quint32 taille = qToBigEndian(quint32(m_bloc.size() - 4));
        std::memcpy(m_bloc.data(), &taille, 4);
        std::memcpy(m_bloc.data() + 5, &m_lignes, 4);
        if (!EcrireTout(m_descripteur, m_bloc.constData(), m_bloc.size()))
            throw DemandeurParti();
        Recommencer();
    }

private:
    // The frame's length, its kind and its number of rows come first.
    void Recommencer()
    {
        m_bloc.reserve(2 * OctetsBloc);
        m_bloc.resize(9);
        m_bloc[4] = char(Lignes);
        m_lignes = 0;
    }

    int m_descripteur;
    QByteArray m_bloc;
    quint32 m_lignes = 0;
};

// The program's side: reads a block's values, for want of a well-formed one `ok` turns false.
struct Curseur
{
    const char* p;
    const char* fin;
    bool ok = true;

    template <typename T> T Lire()
    {
        T valeur{};
        if (fin - p < qsizetype(sizeof valeur)) {
            ok = false;
            return valeur;
        }
        std::memcpy(&valeur, p, sizeof valeur);
        p += sizeof valeur;
        return valeur;
    }

    const char* Octets(quint32 nombre)
    {
        if (quint64(fin - p) < nombre) {
            ok = false;
            return nullptr;
        }
        const char* debut = p;
        p += nombre;
        return debut;
    }
};

// One row of a block into `ligne`.
bool LireLigne(Curseur& c, LigneRapport& ligne)
{
    ligne.Commencer();
    for (int i = 0; i < ligne.Colonnes() && c.ok; ++i) {
        switch (c.Lire<quint8>()) {
        case SQLITE_INTEGER:
            ligne.DefinirEntier(i, c.Lire<qint64>());
            break;
        case SQLITE_FLOAT:
            ligne.DefinirReel(i, c.Lire<double>());
            break;
        case SQLITE_TEXT: {
            const quint32 nombre = c.Lire<quint32>();
            if (const char* octets = c.Octets(nombre))
                ligne.DefinirTexte(i, octets, nombre);
            break;
        }
        case SQLITE_BLOB: {
            const quint32 nombre = c.Lire<quint32>();
            if (const char* octets = c.Octets(nombre))
                ligne.DefinirBlob(i, octets, nombre);
            break;
        }
        case SQLITE_NULL:
            ligne.DefinirNul(i);
            break;
        default:
            c.ok = false;
            break;
        }
    }
    return c.ok;
}

ErreurBaseDeDonnees Arret(const QString& sql)
{
    return ErreurBaseDeDonnees(QStringLiteral("The report query was stopped."), sql);
}

void Ouvrir(const ProcessusLecteurRapport::Demande& d, sqlite3*& base)
{
    const char* vfs =
        d.octetsTemporaires > 0 ? StockageTemporaireBorne::Installer(d.octetsTemporaires) : nullptr;
    // Read-write, as the program's own connections, so that a database in WAL mode opens;
    // query_only and the authorizer keep this connection reading. One thread uses it: no lock.
    if (sqlite3_open_v2(QFile::encodeName(d.base).constData(), &base,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, vfs) != SQLITE_OK)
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

ProcessusLecteurRapport::~ProcessusLecteurRapport()
{
    {
        const std::lock_guard verrou(m_mutex);
        m_fin = true;
    }
    m_condition.notify_all();
    if (m_fil.joinable())
        m_fil.join();
    if (m_reserve)
        Finir(*m_reserve);
    for (const pid_t pid : m_aRecueillir)
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
}

// Starts the reading program with one end of a new socket as its standard input; returns the
// reason (errno) when it cannot.
int ProcessusLecteurRapport::Demarrer(const QByteArray& programme, Lecteur& lecteur)
{
    int paire[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, paire) != 0)
        return errno;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, paire[1], STDIN_FILENO);
    char* arguments[] = {const_cast<char*>(programme.constData()), nullptr};
    pid_t pid = 0;
    const int erreur = posix_spawn(&pid, programme.constData(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(paire[1]);
    if (erreur != 0) {
        ::close(paire[0]);
        return erreur;
    }
    lecteur = {pid, paire[0]};
    return 0;
}

// Killed, then reaped: its id is never killed once it may belong to another process.
void ProcessusLecteurRapport::Finir(Lecteur& lecteur)
{
    if (lecteur.pid > 0) {
        ::kill(lecteur.pid, SIGKILL);
        while (::waitpid(lecteur.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (lecteur.socket >= 0)
        ::close(lecteur.socket);
    lecteur = {};
}

// Under m_mutex: the reader kept ahead while it waits, else a new one.
ProcessusLecteurRapport::Lecteur ProcessusLecteurRapport::Prendre(const QByteArray& programme, int& erreur)
{
    if (m_reserve) {
        Lecteur lecteur = *std::exchange(m_reserve, std::nullopt);
        m_voulu = false;
        if (::waitpid(lecteur.pid, nullptr, WNOHANG) == 0)
            return lecteur;
        lecteur.pid = 0; // ended (reaped just now)
        Finir(lecteur);
    }
    Lecteur lecteur;
    erreur = Demarrer(programme, lecteur);
    return lecteur;
}

void ProcessusLecteurRapport::Entretenir()
{
    const QByteArray programme = QFile::encodeName(Programme());
    std::unique_lock verrou(m_mutex);
    for (;;) {
        m_condition.wait(verrou,
                         [this] { return m_fin || !m_aRecueillir.empty() || (m_voulu && !m_reserve); });
        if (m_fin)
            return;
        const std::vector<pid_t> finis = std::exchange(m_aRecueillir, {});
        const bool demarrer = m_voulu && !m_reserve;
        m_occupe = true;
        verrou.unlock();
        for (const pid_t pid : finis)
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        Lecteur lecteur;
        const int erreur = demarrer ? Demarrer(programme, lecteur) : 0;
        verrou.lock();
        m_occupe = false;
        // When none can start, a query starts its own and says why.
        if (demarrer && erreur == 0)
            m_reserve = lecteur;
        else if (demarrer)
            m_voulu = false;
        m_condition.notify_all();
    }
}

void ProcessusLecteurRapport::Preparer()
{
    {
        const std::lock_guard verrou(m_mutex);
        if (!m_fil.joinable())
            m_fil = std::thread([this] { Entretenir(); });
        m_voulu = true;
    }
    m_condition.notify_all();
}

pid_t ProcessusLecteurRapport::LecteurEnReserve()
{
    std::unique_lock verrou(m_mutex);
    m_condition.wait(verrou, [this] {
        return !m_occupe && m_aRecueillir.empty() && (m_reserve || !m_voulu || !m_fil.joinable());
    });
    return m_reserve ? m_reserve->pid : 0;
}

pid_t ProcessusLecteurRapport::DernierLecteur() const
{
    const std::lock_guard verrou(m_mutex);
    return m_dernier;
}

int ProcessusLecteurRapport::Lire(const Demande& demande,
                                  const std::function<void(const QVariantMap&)>& ligne)
{
    const QString programme = Programme();
    if (!QFileInfo(programme).isExecutable())
        throw ErreurBaseDeDonnees(
            QStringLiteral("Reports cannot read the database: the program %1 is missing.").arg(programme),
            demande.sql);
    Lecteur lecteur;
    int erreur = 0;
    bool arrete = false;
    {
        std::unique_lock verrou(m_mutex);
        // The reader kept ahead may be starting still.
        m_condition.wait(verrou, [this] { return m_enAttente || !m_voulu || m_reserve || m_fin; });
        arrete = std::exchange(m_enAttente, false);
        if (!arrete)
            lecteur = Prendre(QFile::encodeName(programme), erreur);
        if (lecteur.pid > 0) {
            m_enfant = lecteur.pid;
            m_tue = false;
        }
    }
    if (arrete)
        throw Arret(demande.sql);
    if (erreur != 0)
        throw ErreurBaseDeDonnees(QStringLiteral("Reports cannot start %1: %2")
                                      .arg(programme, QString::fromLocal8Bit(strerror(erreur))),
                                  demande.sql);
    // Killed whatever happened (it may still be writing its last frame); the thread above reaps it
    // and starts the next query's reader, once this one is done rather than beside its work.
    const auto finir = qScopeGuard([&] {
        {
            const std::lock_guard verrou(m_mutex);
            ::kill(lecteur.pid, SIGKILL);
            m_enfant = 0;
            if (m_fil.joinable() && !m_fin) {
                m_aRecueillir.push_back(lecteur.pid);
                m_voulu = true;
                lecteur.pid = 0;
            }
        }
        m_condition.notify_all();
        Finir(lecteur);
    });
    const int descripteur = lecteur.socket;
    const auto perdu = [&] {
        const std::lock_guard verrou(m_mutex);
        if (m_tue)
            return Arret(demande.sql);
        return ErreurBaseDeDonnees(
            QStringLiteral("The process reading the report query ended before its end."), demande.sql);
    };
    if (!EcrireTrame(descripteur, Trame(demande.base, demande.sql, qint32(demande.colonnesMax),
                                        qint32(demande.octetsValeur), demande.octetsLigne,
                                        demande.octetsMemoire, demande.octetsTemporaires)))
        throw perdu();
    // The names as UTF-16 (each at most as long as the statement); a block ends with its first row
    // past its size, which the reader bounds.
    const qint64 octetsMaxTrame =
        std::max(OctetsBloc + demande.octetsLigne, 2 * qint64(demande.octetsValeur)) +
        qint64(demande.colonnesMax) * 16 + 1024;
    std::optional<LigneRapport> valeurs;
    QByteArray trame;
    int lignes = 0;
    for (;;) {
        const Reception reception = LireTrame(descripteur, octetsMaxTrame, trame);
        if (reception == Reception::TropGrande)
            throw ErreurBaseDeDonnees(LecteurRapportSQLite::TropGrande(demande.octetsLigne), demande.sql);
        if (reception != Reception::Trame || trame.isEmpty())
            throw perdu();
        const quint8 genre = quint8(trame.at(0));
        if (genre == Lignes && valeurs) {
            Curseur curseur{trame.constData() + 1, trame.constData() + trame.size()};
            const quint32 nombre = curseur.Lire<quint32>();
            for (quint32 n = 0; n < nombre; ++n) {
                if (!LireLigne(curseur, *valeurs))
                    throw perdu();
                ligne(valeurs->Valeurs());
                ++lignes;
            }
            continue;
        }
        QDataStream flux(trame);
        flux.setVersion(VersionFlux);
        flux.skipRawData(1);
        if (genre == Colonnes && !valeurs) {
            QStringList noms;
            flux >> noms;
            if (flux.status() != QDataStream::Ok || noms.isEmpty() || noms.size() > demande.colonnesMax)
                throw perdu();
            valeurs.emplace(noms);
        } else if (genre == Fin) {
            qint32 total = 0;
            qint64 pid = 0;
            flux >> total >> pid;
            const std::lock_guard verrou(m_mutex);
            m_dernier = pid_t(pid);
            return lignes;
        } else if (genre == Erreur) {
            QString message;
            flux >> message;
            throw ErreurBaseDeDonnees(message, demande.sql);
        } else {
            throw perdu();
        }
    }
}

void ProcessusLecteurRapport::Interrompre()
{
    const std::lock_guard verrou(m_mutex);
    if (m_enfant == 0) {
        m_enAttente = true;
        m_condition.notify_all();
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
    flux >> d.base >> d.sql >> colonnesMax >> octetsValeur >> d.octetsLigne >> d.octetsMemoire >>
        d.octetsTemporaires;
    if (flux.status() != QDataStream::Ok)
        return 1;
    d.colonnesMax = colonnesMax;
    d.octetsValeur = octetsValeur;
    sqlite3_hard_heap_limit64(d.octetsMemoire);
    sqlite3* base = nullptr;
    const auto fermer = qScopeGuard([&] { sqlite3_close(base); });
    try {
        Ouvrir(d, base);
        EnvoiLignes envoi(descripteur);
        int colonnes = 0;
        const int lignes = LecteurRapportSQLite::Parcourir(
            base, d.sql, d.colonnesMax, d.octetsLigne,
            [&](const QStringList& noms) {
                colonnes = int(noms.size());
                if (!EcrireTrame(descripteur, Trame(Colonnes, noms)))
                    throw DemandeurParti();
            },
            [&](sqlite3_value* const* valeurs) { envoi.Ligne(valeurs, colonnes); });
        envoi.Vider();
        return EcrireTrame(descripteur, Trame(Fin, qint32(lignes), qint64(::getpid()))) ? 0 : 1;
    } catch (const ErreurBaseDeDonnees& e) {
        return EcrireTrame(descripteur, Trame(Erreur, e.Message())) ? 0 : 1;
    } catch (const DemandeurParti&) {
        return 1;
    }
}
