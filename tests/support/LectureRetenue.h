#pragma once

#include "database/dataset/ChargeurLignes.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// Holds the first loader that comes to a statement `retenue` picks (by default the first that
// reads rows in order), before it, until released (or a while, so that a case that never releases
// it still ends).
class LectureRetenue
{
public:
    using Choix = std::function<bool(const QString& sqlAccess)>;
    static bool LectureOrdonnee(const QString& sql)
    {
        return sql.contains(QLatin1String("ORDER BY"), Qt::CaseInsensitive) &&
               !sql.contains(QLatin1String("COUNT("), Qt::CaseInsensitive);
    }
    // A statement that reads whole rows (a page's first row by key, the rows around it), not only
    // the order's columns.
    static bool LectureDeLignes(const QString& sql)
    {
        return sql.startsWith(QLatin1String("SELECT * FROM ("), Qt::CaseInsensitive);
    }

    explicit LectureRetenue(Choix retenue = LectureOrdonnee)
    {
        // Shared with the loader's call, which may still be waking when the case ends.
        ChargeurLignes::DefinirAvantInstruction(
            [etat = m_etat, retenue = std::move(retenue)](const QString& sql) {
                if (!retenue(sql))
                    return;
                std::unique_lock<std::mutex> attente(etat->garde);
                if (etat->prise)
                    return;
                etat->prise = true;
                etat->signal.wait_for(attente, std::chrono::seconds(30), [&etat] { return etat->relachee; });
            });
    }
    ~LectureRetenue()
    {
        Relacher();
        ChargeurLignes::DefinirAvantInstruction({});
    }
    LectureRetenue(const LectureRetenue&) = delete;
    LectureRetenue& operator=(const LectureRetenue&) = delete;

    bool Prise() const
    {
        const std::lock_guard<std::mutex> attente(m_etat->garde);
        return m_etat->prise;
    }
    void Relacher()
    {
        {
            const std::lock_guard<std::mutex> attente(m_etat->garde);
            m_etat->relachee = true;
        }
        m_etat->signal.notify_all();
    }

private:
    struct Etat
    {
        std::mutex garde;
        std::condition_variable signal;
        bool prise = false;
        bool relachee = false;
    };
    std::shared_ptr<Etat> m_etat = std::make_shared<Etat>();
};
