#include "shell/SignauxFin.h"

#include "database/TdmProg.h"
#include "shell/FinSession.h"
#include "shell/TfApplication.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(journalSignaux, "email.signaux")

constexpr int SignauxGeres[] = {SIGTERM, SIGHUP, SIGINT};

// The write ends of the pipes, for the handler (async-signal-safe: ints and write()): the window's
// and the announcing thread's.
std::atomic<int> tubeEcriture{-1};
std::atomic<int> tubeAnnonceEcriture{-1};

void Ecrire(const std::atomic<int>& tube, int signal)
{
    const int fd = tube.load();
    if (fd >= 0) {
        const unsigned char octet = static_cast<unsigned char>(signal);
        // A full pipe already holds an end to come: the byte may be dropped.
        [[maybe_unused]] const ssize_t ecrits = ::write(fd, &octet, 1);
    }
}

void Gestionnaire(int signal)
{
    const int sauve = errno;
    Ecrire(tubeAnnonceEcriture, signal);
    Ecrire(tubeEcriture, signal);
    errno = sauve;
}

// Never destroyed: the exit handler may run after the static objects made later are gone.
std::function<void()>& FinImprevue()
{
    static auto* action = new std::function<void()>;
    return *action;
}

bool SurLeFilDeLaFenetre()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void ExecuterFinImprevue()
{
    // Elsewhere the window cannot be touched.
    if (!SurLeFilDeLaFenetre())
        return;
    // Taken first: a second exit() from the action itself must not run it again.
    const std::function<void()> action = std::exchange(FinImprevue(), {});
    if (!action)
        return;
    action();
    // The static objects' destruction that exit() goes on with meets a window, its web engine and
    // threads that still run: the process ends here, with the code Qt gave.
    std::fflush(nullptr);
    ::_exit(1);
}

// Xlib's end for a lost display is exit(1), from whichever thread met the loss first (the web
// engine's among them). Only the window's thread may commit what the window holds: another thread
// waits here for good, while the window's thread meets the loss and ends here, before exit() has
// destroyed the static objects made after the exit handler's registration (the save needs some).
int ErreurEntreesSortiesAffichage(void*)
{
    if (!SurLeFilDeLaFenetre())
        for (;;)
            ::pause();
    ExecuterFinImprevue();
    return 0;
}

// The X platform plugin's own end for a broken connection is a warning, then exit(1), on the
// window's thread: the warning is where the end can still run whole.
QtMessageHandler journalPrecedent = nullptr;

bool ConnexionAffichageRompue()
{
    using Verificateur = int (*)(void*);
    static const auto aErreur =
        reinterpret_cast<Verificateur>(::dlsym(RTLD_DEFAULT, "xcb_connection_has_error"));
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return aErreur && x11 && x11->connection() && aErreur(x11->connection()) != 0;
}

void JournalAvantSortie(QtMsgType genre, const QMessageLogContext& contexte, const QString& texte)
{
    if (journalPrecedent)
        journalPrecedent(genre, contexte, texte);
    if (genre == QtWarningMsg && SurLeFilDeLaFenetre() && FinImprevue() && ConnexionAffichageRompue())
        ExecuterFinImprevue();
}

// Xlib and xcb are there only when the X platform plugin loaded them: looked up, never linked.
void InstallerGestionErreurAffichage()
{
    using Gestionnaire = int (*)(void*);
    using Installeur = Gestionnaire (*)(Gestionnaire);
    if (auto installer = reinterpret_cast<Installeur>(::dlsym(RTLD_DEFAULT, "XSetIOErrorHandler")))
        installer(ErreurEntreesSortiesAffichage);
    static const bool journalInstalle = [] {
        journalPrecedent = qInstallMessageHandler(JournalAvantSortie);
        return true;
    }();
    Q_UNUSED(journalInstalle);
}

} // namespace

SignauxFin::SignauxFin(QObject* parent, std::function<void()> annonce)
    : QObject(parent), m_annonce(std::move(annonce))
{
    if (::pipe2(m_tube, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(journalSignaux) << "No pipe for the end signals:" << std::strerror(errno);
        m_tube[0] = m_tube[1] = -1;
        return;
    }
    tubeEcriture.store(m_tube[1]);
    // Its thread blocks in read(); the handler's end never does.
    if (m_annonce && ::pipe2(m_tubeAnnonce, O_CLOEXEC) == 0 &&
        ::fcntl(m_tubeAnnonce[1], F_SETFL, O_NONBLOCK) == 0) {
        tubeAnnonceEcriture.store(m_tubeAnnonce[1]);
        m_filAnnonce = std::thread([this] { Annoncer(); });
    } else if (m_annonce) {
        qCWarning(journalSignaux) << "No early notice of the end signals:" << std::strerror(errno);
    }
    struct sigaction action
    {
    };
    action.sa_handler = Gestionnaire;
    sigemptyset(&action.sa_mask);
    // A system call the signal interrupts goes on: the window's thread is told through the pipe.
    action.sa_flags = SA_RESTART;
    for (const int signal : SignauxGeres)
        if (::sigaction(signal, &action, nullptr) != 0)
            qCWarning(journalSignaux) << "No handler for signal" << signal << ":" << std::strerror(errno);
    m_notificateur = new QSocketNotifier(m_tube[0], QSocketNotifier::Read, this);
    connect(m_notificateur, &QSocketNotifier::activated, this, &SignauxFin::Lire);
}

SignauxFin::~SignauxFin()
{
    FinImprevue() = {};
    struct sigaction action
    {
    };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    if (m_notificateur)
        for (const int signal : SignauxGeres)
            ::sigaction(signal, &action, nullptr);
    tubeEcriture.store(-1);
    tubeAnnonceEcriture.store(-1);
    delete m_notificateur;
    for (const int fd : m_tube)
        if (fd >= 0)
            ::close(fd);
    // The write end closed, its thread reads the end of the pipe and returns.
    if (m_tubeAnnonce[1] >= 0)
        ::close(m_tubeAnnonce[1]);
    if (m_filAnnonce.joinable())
        m_filAnnonce.join();
    if (m_tubeAnnonce[0] >= 0)
        ::close(m_tubeAnnonce[0]);
}

void SignauxFin::Annoncer()
{
    bool annoncee = false;
    for (;;) {
        unsigned char octet = 0;
        const ssize_t lus = ::read(m_tubeAnnonce[0], &octet, 1);
        if (lus < 0 && errno == EINTR)
            continue;
        if (lus <= 0)
            return;
        if (!std::exchange(annoncee, true))
            m_annonce();
    }
}

void SignauxFin::Lire()
{
    unsigned char octets[16];
    for (;;) {
        const ssize_t lus = ::read(m_tube[0], octets, sizeof octets);
        if (lus <= 0)
            return;
        for (ssize_t i = 0; i < lus; ++i) {
            qCInfo(journalSignaux) << "Signal" << int(octets[i]) << "received: the program ends.";
            Q_EMIT finDemandee(octets[i]);
        }
    }
}

void SignauxFin::DefinirFinImprevue(std::function<void()> action)
{
    static const bool inscrite = std::atexit(ExecuterFinImprevue) == 0;
    if (!inscrite)
        qCWarning(journalSignaux) << "No exit handler: an unforeseen exit saves nothing.";
    if (action)
        InstallerGestionErreurAffichage();
    FinImprevue() = std::move(action);
}

std::unique_ptr<SignauxFin> BrancherFinSession(TfApplication& fenetre, TdmProg& module)
{
    auto signaux = std::make_unique<SignauxFin>(nullptr, [] {
        FinSession::Annoncer();
        TdmProg::AnnoncerFinSession();
    });
    QObject::connect(signaux.get(), &SignauxFin::finDemandee, &fenetre,
                     [&fenetre] { fenetre.TerminerSession(); });
    SignauxFin::DefinirFinImprevue([&fenetre, &module] {
        fenetre.TerminerSansAffichage();
        module.LibererInstanceUnique();
    });
    return signaux;
}
