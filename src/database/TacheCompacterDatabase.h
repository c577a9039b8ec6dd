#pragma once

#include <QThread>

#include <atomic>
#include <functional>

class ExecuteurTache;

// The worker thread of the database compaction: runs the compaction, has the main thread close
// the progress window, then waits in 250 ms steps until it is asked to stop.
class TacheCompacterDatabase : public QThread
{
    Q_OBJECT

public:
    // `compacter` does the work on this thread and answers whether the file was replaced;
    // `executeur` is the one that runs this thread (its FermerFenetreProgression is called).
    TacheCompacterDatabase(std::function<bool()> compacter, ExecuteurTache& executeur,
                           QObject* parent = nullptr);

    // What the compaction answered; false until it has run.
    bool Resultat() const { return m_resultat; }

    static constexpr int PasAttenteMs = 250;

protected:
    void run() override;

private:
    std::function<bool()> m_compacter;
    ExecuteurTache& m_executeur;
    std::atomic<bool> m_resultat{false};
};
