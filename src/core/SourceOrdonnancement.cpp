/*
 * Reads what the Linux kernel tells about this process's threads, mostly from /proc, and supplies
 * a steady clock and a periodic call. Ouvrir hands out a FilNoyau, which keeps its files open and
 * reads them afresh at each look; Cadencer hands out an object whose thread makes the periodic
 * calls until it is destroyed. Courante picks the source set by Installer, or a built-in one.
 */
#include "core/SourceOrdonnancement.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

// Not owned: an installed source must outlive its use. Atomic, so that Courante can be called on
// one thread while another installs.
std::atomic<SourceOrdonnancement*> sourceInstallee{nullptr};

int Ouvrir(pid_t fil, const char* fichier)
{
    const QByteArray chemin = "/proc/self/task/" + QByteArray::number(fil) + '/' + fichier;
    return open(chemin.constData(), O_RDONLY | O_CLOEXEC);
}

QByteArray Lire(int fd)
{
    char texte[256];
    // Reading from offset 0 each time gets fresh text from a /proc file without reopening it. A
    // descriptor of -1, a failed read and an empty file all give an empty result.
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
// the display plugin; it is looked up rather than linked). Asked on the application's thread only.
pid_t ServeurAffichage()
{
#if QT_CONFIG(xcb)
    // A plain core application has no display.
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!gui || gui->thread() != QThread::currentThread())
        return -1;
    auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return -1;
    // RTLD_NOLOAD finds the library only if the process already has it. A successful call still
    // takes a reference, which dlclose gives back once the function has been used.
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

// A thread's files under /proc, those read at every look opened at once.
class FilNoyau : public SourceOrdonnancement::Fil
{
public:
    // The display server is looked up only when a thread opens its own figures. Opened for another
    // thread, the object keeps -1 and AttendAffichage answers false.
    explicit FilNoyau(pid_t fil)
        : m_fil(fil), m_schedstat(Ouvrir(fil, "schedstat")), m_wchan(Ouvrir(fil, "wchan")),
          m_serveurAffichage(fil == gettid() ? ServeurAffichage() : -1)
    {
    }
    ~FilNoyau() override
    {
        for (int fd : {m_schedstat, m_wchan, m_stat, m_syscall})
            Fermer(fd);
    }
    FilNoyau(const FilNoyau&) = delete;
    FilNoyau& operator=(const FilNoyau&) = delete;

    // These two files are required; the other two are opened when first needed and may fail
    // without making the object unusable.
    bool Lisible() const { return m_schedstat >= 0 && m_wchan >= 0; }

    SourceOrdonnancement::Compteurs LireCompteurs() override
    {
        SourceOrdonnancement::Compteurs compteurs;
        const QList<QByteArray> champs = Lire(m_schedstat).trimmed().split(' ');
        if (champs.size() < 3)
            return compteurs;
        bool ok[3] = {};
        const qint64 valeurs[3] = {champs.at(0).toLongLong(&ok[0]), champs.at(1).toLongLong(&ok[1]),
                                   champs.at(2).toLongLong(&ok[2])};
        // All three numbers or none: "5000 300 12" is taken whole, while "5000 x 12" leaves the
        // default figures.
        if (ok[0] && ok[1] && ok[2])
            compteurs = {valeurs[0], valeurs[1], valeurs[2]};
        return compteurs;
    }

    char Etat() override
    {
        if (m_stat < 0)
            m_stat = Ouvrir(m_fil, "stat");
        const QByteArray stat = Lire(m_stat);
        // The thread's name stands in brackets and may hold spaces or brackets itself, so the last
        // ")" is the one to trust: "42 (a) b) S 1" gives 'S'.
        const qsizetype fin = stat.lastIndexOf(')');
        return fin >= 0 && fin + 2 < stat.size() ? stat.at(fin + 2) : '?';
    }

    QByteArray PointAttente() override
    {
        const QByteArray ou = Lire(m_wchan).trimmed();
        if (!ou.isEmpty() && ou != "0")
            return ou;
        // The kernel names the wait point of a thread off its run queue only, and the scheduler may
        // leave one that went to sleep there a while: its system call tells the same.
        switch (AppelSysteme().value(0).toInt()) {
        // These are the x86-64 call numbers, and another architecture has its own. The text
        // "running" converts to 0, which falls to the default and keeps what wchan said.
        case 202:
            return "futex";
        case 35:
        case 230:
            return "nanosleep";
        case 7:
        case 271:
            return "poll";
        default:
            return ou;
        }
    }

    bool AttendAffichage() override
    {
        if (m_serveurAffichage < 0)
            return false;
        // "7 <fds> <count> ..." for poll, "271 ..." for ppoll: the descriptors are read from the
        // waiting thread's memory, which stays put while it waits.
        const QList<QByteArray> champs = AppelSysteme();
        const int appel = champs.value(0).toInt();
        if (appel != 7 && appel != 271)
            return false;
        bool ok = false;
        const quintptr adresse = champs.value(1).toULongLong(&ok, 16);
        // The arguments are printed in hexadecimal, so "0x2" means two descriptors. A count
        // outside 1 to 4 is answered with false, since the local array holds four.
        const qsizetype nombre = champs.value(2).toLongLong(nullptr, 16);
        pollfd descripteurs[4];
        if (!ok || nombre < 1 || nombre > qsizetype(std::size(descripteurs)))
            return false;
        // The copy goes through the kernel, so an address that can no longer be read gives an
        // error instead of a crash. Anything short of the full length is refused too.
        iovec local{descripteurs, sizeof(pollfd) * size_t(nombre)};
        iovec distant{reinterpret_cast<void*>(adresse), local.iov_len};
        if (process_vm_readv(getpid(), &local, 1, &distant, 1, 0) != ssize_t(local.iov_len))
            return false;
        // Every descriptor must lead to the display server: a poll that also watches a pipe could
        // be woken by something else and does not count.
        return std::all_of(descripteurs, descripteurs + nombre,
                           [this](const pollfd& d) { return PairDuDescripteur(d.fd) == m_serveurAffichage; });
    }

private:
    // The system call the thread is blocked in, its number first; "running" while it runs.
    QList<QByteArray> AppelSysteme()
    {
        // Opened at the first need; while opening fails, each call tries again.
        if (m_syscall < 0)
            m_syscall = Ouvrir(m_fil, "syscall");
        return Lire(m_syscall).trimmed().split(' ');
    }

    pid_t m_fil;
    int m_schedstat;
    int m_wchan;
    int m_stat = -1;
    int m_syscall = -1;
    pid_t m_serveurAffichage;
};

// Calls regard on a thread of its own until destroyed. The object cannot be copied, because the
// loop holds its address.
class CadenceFil : public SourceOrdonnancement::Cadence
{
public:
    explicit CadenceFil(std::function<void()> regard)
        : m_boucle([this, regard = std::move(regard)] {
              while (!m_fin) {
                  // The pause is relative and comes first, so the calls are 1 ms plus the length
                  // of regard apart: a look that takes 2 ms gives one about every 3 ms.
                  const timespec pas{0, 1000000};
                  clock_nanosleep(CLOCK_MONOTONIC, 0, &pas, nullptr);
                  regard();
              }
          })
    {
    }
    ~CadenceFil() override
    {
        // The flag must be set before the join, or the loop would not end. The join waits for a
        // look under way, so regard is not called after destruction; regard must therefore not
        // destroy this object itself.
        m_fin = true;
        m_boucle.join();
    }
    CadenceFil(const CadenceFil&) = delete;
    CadenceFil& operator=(const CadenceFil&) = delete;

private:
    // Declared before the thread so that it is initialised before the loop first reads it.
    std::atomic_bool m_fin = false;
    std::thread m_boucle;
};

} // namespace

SourceOrdonnancement& SourceOrdonnancement::Courante()
{
    static SourceOrdonnancement noyau;
    SourceOrdonnancement* installee = sourceInstallee.load();
    return installee ? *installee : noyau;
}

void SourceOrdonnancement::Installer(SourceOrdonnancement* source)
{
    sourceInstallee.store(source);
}

qint64 SourceOrdonnancement::MaintenantNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Seconds are widened before the multiplication: 3 s and 5 ns give 3000000005.
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

pid_t SourceOrdonnancement::FilCourant()
{
    return gettid();
}

std::unique_ptr<SourceOrdonnancement::Fil> SourceOrdonnancement::Ouvrir(pid_t fil)
{
    auto lu = std::make_unique<FilNoyau>(fil);
    // The thread may have ended, or the kernel may not offer these files; callers must expect a
    // null pointer.
    if (!lu->Lisible())
        return nullptr;
    return lu;
}

QList<pid_t> SourceOrdonnancement::AutresFils()
{
    QList<pid_t> fils;
    const pid_t moi = gettid();
    if (DIR* dossier = opendir("/proc/self/task")) {
        while (const dirent* entree = readdir(dossier)) {
            // "." and ".." convert to 0 and drop out below.
            const pid_t fil = static_cast<pid_t>(std::atoi(entree->d_name));
            if (fil > 0 && fil != moi)
                fils.append(fil);
        }
        closedir(dossier);
    }
    // A snapshot: a listed thread may end before it is opened. The list is empty when the folder
    // cannot be read.
    return fils;
}

std::unique_ptr<SourceOrdonnancement::Cadence> SourceOrdonnancement::Cadencer(std::function<void()> regard)
{
    return std::make_unique<CadenceFil>(std::move(regard));
}
