#include "core/VeilleFil.h"

#include <QByteArray>
#include <QGuiApplication>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

qint64 MaintenantNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int Ouvrir(pid_t fil, const char* fichier)
{
    const QByteArray chemin = "/proc/self/task/" + QByteArray::number(fil) + '/' + fichier;
    return open(chemin.constData(), O_RDONLY | O_CLOEXEC);
}

QByteArray Lire(int fd)
{
    char texte[256];
    const ssize_t lus = fd < 0 ? -1 : pread(fd, texte, sizeof texte - 1, 0);
    return lus > 0 ? QByteArray(texte, lus) : QByteArray();
}

void Fermer(int fd)
{
    if (fd >= 0)
        close(fd);
}

// The process at the other end of a local socket; -1 for anything else.
pid_t PairDuDescripteur(int fd)
{
    ucred pair{};
    socklen_t taille = sizeof pair;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &pair, &taille) == 0 && pair.pid > 0 ? pair.pid : -1;
}

// The display server's process, from the application's own connection to it (libxcb is loaded by
// the display plugin; it is looked up rather than linked).
pid_t ServeurAffichage()
{
#if QT_CONFIG(xcb)
    // A plain core application has no display.
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return -1;
    void* xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!xcb)
        return -1;
    using Descripteur = int (*)(xcb_connection_t*);
    const auto descripteur = reinterpret_cast<Descripteur>(dlsym(xcb, "xcb_get_file_descriptor"));
    const pid_t serveur = descripteur ? PairDuDescripteur(descripteur(x11->connection())) : -1;
    dlclose(xcb);
    return serveur;
#else
    return -1;
#endif
}

} // namespace

VeilleFil::VeilleFil(pid_t fil)
    : m_fil(fil), m_serveurAffichage(ServeurAffichage()), m_schedstat(Ouvrir(fil, "schedstat")),
      m_stat(Ouvrir(fil, "stat")), m_wchan(Ouvrir(fil, "wchan")), m_syscall(Ouvrir(fil, "syscall"))
{
    if (m_schedstat >= 0 && m_stat >= 0 && m_wchan >= 0)
        m_boucle = std::thread([this] { Boucle(); });
}

VeilleFil::~VeilleFil()
{
    m_fin = true;
    if (m_boucle.joinable())
        m_boucle.join();
    for (const auto& [fil, pair] : m_pairs) {
        Fermer(pair.schedstat);
        Fermer(pair.wchan);
    }
    for (int fd : {m_schedstat, m_stat, m_wchan, m_syscall})
        Fermer(fd);
}

qint64 VeilleFil::ExcuseNs()
{
    std::lock_guard verrou(m_verrou);
    return m_excuseNs;
}

void VeilleFil::Boucle()
{
    m_veilleur = gettid();
    Releve avant;
    bool bloqueAvant = false;
    qint64 instantAvant = 0;
    while (!m_fin) {
        const timespec pas{0, 1000000};
        clock_nanosleep(CLOCK_MONOTONIC, 0, &pas, nullptr);
        // Read before the state: the thread did not run between the two looks if its counts match.
        Releve releve;
        const QList<QByteArray> champs = Lire(m_schedstat).trimmed().split(' ');
        releve.execution = champs.value(0).toLongLong();
        releve.attente = champs.value(1).toLongLong();
        releve.passages = champs.value(2).toLongLong();
        const QByteArray stat = Lire(m_stat);
        const qsizetype fin = stat.lastIndexOf(')');
        const char etat = fin >= 0 && fin + 2 < stat.size() ? stat.at(fin + 2) : '?';
        const qint64 instant = MaintenantNs();
        const bool bloque = etat == 'S' || etat == 'D';
        if (bloque) {
            const qint64 intervalle = instant - instantAvant;
            const qint64 travail = TravailDesAutres(intervalle);
            if (bloqueAvant && releve == avant && AttenteExterieure(etat)) {
                std::lock_guard verrou(m_verrou);
                m_excuseNs += intervalle - std::min(intervalle, travail);
            }
        } else {
            for (auto& [fil, pair] : m_pairs)
                pair.execution = -1;
        }
        avant = releve;
        bloqueAvant = bloque;
        instantAvant = instant;
    }
}

bool VeilleFil::AttenteExterieure(char etat)
{
    if (etat == 'D')
        return true;
    const QByteArray ou = Lire(m_wchan);
    if (ou.startsWith("futex"))
        return true;
    return ou.contains("poll") && SurAffichage();
}

bool VeilleFil::SurAffichage()
{
    if (m_serveurAffichage < 0)
        return false;
    // "7 <fds> <count> ..." for poll, "271 ..." for ppoll: the descriptors are read from the
    // waiting thread's memory, which stays put while it waits.
    const QList<QByteArray> champs = Lire(m_syscall).split(' ');
    const int appel = champs.value(0).toInt();
    if (appel != 7 && appel != 271)
        return false;
    bool ok = false;
    const quintptr adresse = champs.value(1).toULongLong(&ok, 16);
    const qsizetype nombre = champs.value(2).toLongLong(nullptr, 16);
    pollfd descripteurs[4];
    if (!ok || nombre < 1 || nombre > qsizetype(std::size(descripteurs)))
        return false;
    iovec local{descripteurs, sizeof(pollfd) * size_t(nombre)};
    iovec distant{reinterpret_cast<void*>(adresse), local.iov_len};
    if (process_vm_readv(getpid(), &local, 1, &distant, 1, 0) != ssize_t(local.iov_len))
        return false;
    return std::all_of(descripteurs, descripteurs + nombre,
                       [this](const pollfd& d) { return PairDuDescripteur(d.fd) == m_serveurAffichage; });
}

qint64 VeilleFil::TravailDesAutres(qint64 intervalle)
{
    const qint64 maintenant = MaintenantNs();
    if (m_recensementNs < 0 || maintenant - m_recensementNs > 2000000) {
        RecenserPairs();
        m_recensementNs = maintenant;
    }
    qint64 plusLong = 0;
    for (auto& [fil, pair] : m_pairs) {
        const qint64 execution = Lire(pair.schedstat).split(' ').value(0).toLongLong();
        if (pair.execution >= 0)
            plusLong = std::max(plusLong, execution - pair.execution);
        pair.execution = execution;
        if (Lire(pair.wchan).contains("nanosleep"))
            plusLong = intervalle;
    }
    return plusLong;
}

void VeilleFil::RecenserPairs()
{
    std::map<pid_t, Pair> pairs;
    if (DIR* dossier = opendir("/proc/self/task")) {
        while (const dirent* entree = readdir(dossier)) {
            const pid_t fil = static_cast<pid_t>(std::atoi(entree->d_name));
            if (fil <= 0 || fil == m_fil || fil == m_veilleur)
                continue;
            if (const auto connu = m_pairs.find(fil); connu != m_pairs.end()) {
                pairs[fil] = connu->second;
                m_pairs.erase(connu);
            } else {
                pairs[fil] = Pair{Ouvrir(fil, "schedstat"), Ouvrir(fil, "wchan"), -1};
            }
        }
        closedir(dossier);
    }
    for (const auto& [fil, pair] : m_pairs) {
        Fermer(pair.schedstat);
        Fermer(pair.wchan);
    }
    m_pairs = std::move(pairs);
}
