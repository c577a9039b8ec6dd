/*
 * Relays loopback TCP connections to a server's port and can cut one just as the server answers a
 * chosen request, so that the client never gets that answer. Ecouter opens the socket and starts
 * the thread running Relayer, which alone owns the connection pairs. CouperApresReponse arms the
 * cut from another thread, under m_mutex; a pipe wakes the loop when the destructor wants it to
 * end.
 */
#include "support/MandataireTcp.h"

#include <QList>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Both ends are open or both are -1: Fermer closes them together, and the relay drops a pair whose
// client is -1.
struct Paire
{
    int client = -1;
    int serveur = -1;
    bool marqueVue = false;
};

int ConnecterLoopback(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons(static_cast<uint16_t>(port));
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s >= 0 && ::connect(s, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

bool ToutEcrire(int s, const char* octets, ssize_t taille)
{
    while (taille > 0) {
        // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
        // peer into an error instead of a SIGPIPE that would end the test program.
        const ssize_t ecrits = ::send(s, octets, static_cast<size_t>(taille), MSG_NOSIGNAL);
        if (ecrits <= 0)
            return false;
        octets += ecrits;
        taille -= ecrits;
    }
    return true;
}

void Fermer(Paire& paire)
{
    for (int* s : {&paire.client, &paire.serveur})
        if (*s >= 0) {
            ::close(*s);
            *s = -1;
        }
}

} // namespace

MandataireTcp::MandataireTcp(int portServeur) : m_portServeur(portServeur) {}

MandataireTcp::~MandataireTcp()
{
    if (m_reveil[1] >= 0) {
        const char fin = 0;
        [[maybe_unused]] const ssize_t ecrit = ::write(m_reveil[1], &fin, 1);
    }
    // The thread must be over before the descriptors it polls are closed.
    if (m_thread.joinable())
        m_thread.join();
    for (int s : {m_ecoute, m_reveil[0], m_reveil[1]})
        if (s >= 0)
            ::close(s);
}

bool MandataireTcp::Ecouter()
{
    m_ecoute = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the system picks a free one, which getsockname then reads back into
    // adresse.
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t taille = sizeof adresse;
    if (m_ecoute < 0 || ::bind(m_ecoute, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse) != 0 ||
        ::listen(m_ecoute, 16) != 0 ||
        ::getsockname(m_ecoute, reinterpret_cast<sockaddr*>(&adresse), &taille) != 0 ||
        ::pipe2(m_reveil, O_CLOEXEC) != 0)
        return false;
    m_port = ntohs(adresse.sin_port);
    // Started last, once the socket, the pipe and the port are ready.
    m_thread = std::thread([this] { Relayer(); });
    return true;
}

void MandataireTcp::CouperApresReponse(const QByteArray& marque, std::function<void()> action)
{
    std::lock_guard verrou(m_mutex);
    m_marque = marque;
    m_action = std::move(action);
}

void MandataireTcp::Relayer()
{
    QList<Paire> paires;
    char tampon[65536];
    for (;;) {
        QList<pollfd> attentes{{m_reveil[0], POLLIN, 0}, {m_ecoute, POLLIN, 0}};
        for (const Paire& paire : paires) {
            attentes.append({paire.client, POLLIN, 0});
            attentes.append({paire.serveur, POLLIN, 0});
        }
        // No time-out: only a connection, traffic or the wake-up pipe ends the wait.
        if (::poll(attentes.data(), static_cast<nfds_t>(attentes.size()), -1) < 0)
            break;
        if (attentes[0].revents)
            break;
        // Only the pairs this round polled have revents: one accepted below waits for the next round.
        const qsizetype interroges = paires.size();
        if (attentes[1].revents & POLLIN) {
            const int client = ::accept4(m_ecoute, nullptr, nullptr, SOCK_CLOEXEC);
            const int serveur = client >= 0 ? ConnecterLoopback(m_portServeur) : -1;
            if (serveur >= 0)
                paires.append({client, serveur, false});
            else if (client >= 0)
                ::close(client);
        }
        for (qsizetype i = 0; i < interroges; ++i) {
            Paire& paire = paires[i];
            // Two fixed entries come first, then two for each pair: pair 1 has its client at 4 and
            // its server at 5.
            const pollfd& cote = attentes[2 + 2 * i];
            const pollfd& autre = attentes[3 + 2 * i];
            if (paire.client >= 0 && (cote.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t lus = ::recv(paire.client, tampon, sizeof tampon, 0);
                // End of stream or an error on one side closes both.
                if (lus <= 0 || !ToutEcrire(paire.serveur, tampon, lus)) {
                    Fermer(paire);
                    continue;
                }
                std::lock_guard verrou(m_mutex);
                // The mark counts when it lies whole within one chunk read. The request has
                // already gone to the server, but its answer cannot slip past, since this same
                // thread reads it below.
                if (!m_marque.isEmpty() && QByteArrayView(tampon, lus).contains(m_marque))
                    paire.marqueVue = true;
            }
            if (paire.serveur >= 0 && (autre.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t lus = ::recv(paire.serveur, tampon, sizeof tampon, 0);
                // The server's first move after the marked request, an answer or a close, triggers
                // the cut; what was read is dropped.
                if (paire.marqueVue) {
                    std::function<void()> action;
                    {
                        std::lock_guard verrou(m_mutex);
                        // Taken out under the lock but run outside it, so that the action may
                        // itself call CouperApresReponse without deadlock. Clearing the mark makes
                        // the cut happen once per arming.
                        action = std::move(m_action);
                        m_marque.clear();
                    }
                    if (action)
                        action();
                    // Set before the close, so that it already holds when the client notices the
                    // cut.
                    m_coupe = true;
                    Fermer(paire);
                    continue;
                }
                if (lus <= 0 || !ToutEcrire(paire.client, tampon, lus))
                    Fermer(paire);
            }
        }
        // Removed only after the loop, as removing earlier would shift the pairs against their
        // poll entries.
        paires.removeIf([](const Paire& paire) { return paire.client < 0; });
    }
    for (Paire& paire : paires)
        Fermer(paire);
}
