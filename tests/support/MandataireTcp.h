#pragma once

#include <QByteArray>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// A loopback TCP relay to a server, on a thread of its own, that can cut one exchange at the worst
// moment: once a statement holding a mark has gone to the server, the server's reply is held back,
// an action runs (the test kills the server), and the client's connection is closed. The client
// then saw its statement leave and lost the connection without an answer, although the server did
// the work.
class MandataireTcp
{
public:
    explicit MandataireTcp(int portServeur);
    ~MandataireTcp();
    MandataireTcp(const MandataireTcp&) = delete;
    MandataireTcp& operator=(const MandataireTcp&) = delete;

    // Listens on a free loopback port; false when it cannot.
    bool Ecouter();
    int Port() const { return m_port; }
    // Arms the cut for the next exchange whose request holds `marque`; `action` runs on the relay's
    // thread before the client's connection is closed.
    void CouperApresReponse(const QByteArray& marque, std::function<void()> action);
    // The cut took place.
    bool Coupe() const { return m_coupe; }

private:
    void Relayer();

    int m_portServeur;
    int m_port = 0;
    int m_ecoute = -1;
    int m_reveil[2] = {-1, -1};
    std::thread m_thread;
    std::mutex m_mutex;
    QByteArray m_marque;
    std::function<void()> m_action;
    std::atomic<bool> m_coupe{false};
};
