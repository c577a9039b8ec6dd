#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QtGlobal>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

// The time the threads of a process (a child, typically) have stood ready for a core since the
// construction, summed: what other programs' load added to what the process took. A thread of its
// own reads the figures every millisecond, so a thread that ended, or the whole process once it
// exited, keeps its last figures. Threads waiting at once are each counted, so the sum may be more
// than the delay they caused: subtracted from a duration, it only loosens a bound on a loaded
// machine, and is near nothing on a quiet one.
class FileAttenteProcessus
{
public:
    explicit FileAttenteProcessus(pid_t pid) : m_dossier(QStringLiteral("/proc/%1/task").arg(pid))
    {
        Regarder();
        m_fil = std::thread([this] {
            while (!m_fin) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                Regarder();
            }
        });
    }
    ~FileAttenteProcessus()
    {
        m_fin = true;
        m_fil.join();
    }
    FileAttenteProcessus(const FileAttenteProcessus&) = delete;
    FileAttenteProcessus& operator=(const FileAttenteProcessus&) = delete;

    qint64 Ms() const
    {
        std::lock_guard verrou(m_mutex);
        qint64 totalNs = 0;
        for (const Fil& fil : m_fils)
            totalNs += fil.dernierNs - fil.premierNs;
        return totalNs / 1000000;
    }

private:
    struct Fil
    {
        qint64 premierNs = 0;
        qint64 dernierNs = 0;
    };

    void Regarder()
    {
        const QStringList fils = QDir(m_dossier).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& fil : fils) {
            QFile schedstat(m_dossier + QLatin1Char('/') + fil + QStringLiteral("/schedstat"));
            if (!schedstat.open(QIODevice::ReadOnly))
                continue;
            bool ok = false;
            const qint64 attenteNs = schedstat.readAll().split(' ').value(1).toLongLong(&ok);
            if (!ok)
                continue;
            std::lock_guard verrou(m_mutex);
            // A thread first seen later than the construction started after it: all its wait counts.
            auto it = m_fils.find(fil);
            if (it == m_fils.end())
                it = m_fils.insert(fil, Fil{m_premierRegard ? attenteNs : 0, attenteNs});
            it->dernierNs = attenteNs;
        }
        m_premierRegard = false;
    }

    const QString m_dossier;
    mutable std::mutex m_mutex;
    QHash<QString, Fil> m_fils;
    bool m_premierRegard = true;
    std::atomic<bool> m_fin = false;
    std::thread m_fil;
};
