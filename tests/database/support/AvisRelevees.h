#pragma once

#include "database/AttenteServeur.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// Records the notices the watcher hands over (a change of text as one more), and lets the test
// wait for a text or for the last to go.
class AvisRelevees : public AttenteServeur::Avis
{
public:
    // `quandMontre` runs on the watcher's thread once a notice is recorded.
    explicit AvisRelevees(std::function<void()> quandMontre = {}) : m_quandMontre(std::move(quandMontre)) {}
    void Montrer(const QString& texte) override
    {
        Noter(texte);
        if (m_quandMontre)
            m_quandMontre();
    }
    void Changer(const QString& texte) override { Noter(texte); }
    void Masquer() override
    {
        {
            std::lock_guard verrou(m_mutex);
            m_visible = false;
        }
        m_changement.notify_all();
    }
    QStringList Textes()
    {
        std::lock_guard verrou(m_mutex);
        return m_textes;
    }
    bool Visible()
    {
        std::lock_guard verrou(m_mutex);
        return m_visible;
    }
    bool AttendreMasque()
    {
        std::unique_lock verrou(m_mutex);
        return m_changement.wait_for(verrou, std::chrono::seconds(60), [&] { return !m_visible; });
    }
    // Until the notice shown says a text beginning with `debut`.
    bool AttendreTexte(const QString& debut)
    {
        std::unique_lock verrou(m_mutex);
        return m_changement.wait_for(verrou, std::chrono::seconds(60), [&] {
            return m_visible && !m_textes.isEmpty() && m_textes.constLast().startsWith(debut);
        });
    }

private:
    void Noter(const QString& texte)
    {
        {
            std::lock_guard verrou(m_mutex);
            m_textes.append(texte);
            m_visible = true;
        }
        m_changement.notify_all();
    }

    std::function<void()> m_quandMontre;
    std::mutex m_mutex;
    std::condition_variable m_changement;
    QStringList m_textes;
    bool m_visible = false;
};
