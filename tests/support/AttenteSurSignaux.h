#pragma once

#include <QObject>
#include <QTestEventLoop>

#include <functional>
#include <utility>

// Waits for a condition, looked at again each time one of the given signals fires or Regarder()
// is called: the wait ends on the event itself, with no sleep between looks, which a stall
// measure would count as the window's (QTest::qWaitFor sleeps 10 ms between its looks).
class AttenteSurSignaux
{
public:
    explicit AttenteSurSignaux(std::function<bool()> condition) : m_condition(std::move(condition)) {}

    template <typename Emetteur, typename Signal>
    AttenteSurSignaux& Sur(const Emetteur* emetteur, Signal signal)
    {
        QObject::connect(emetteur, signal, &m_boucle, [this] { Regarder(); });
        return *this;
    }
    // For an answer that comes as a callback rather than a signal.
    void Regarder()
    {
        if (m_condition())
            m_boucle.exitLoop();
    }
    bool Attendre(int ms = 10000)
    {
        if (!m_condition())
            m_boucle.enterLoopMSecs(ms);
        return m_condition();
    }

private:
    std::function<bool()> m_condition;
    QTestEventLoop m_boucle;
};
