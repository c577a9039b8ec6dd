/*
 * Holds an exclusive SQLite lock from a separate Python process. Prendre returns once the script
 * has printed that it has the lock; the script then sleeps, commits and exits, so the end of the
 * process marks the release for AttendreLiberation.
 */
#include "support/VerrouSQLiteExterne.h"

namespace {

// The holder says "held" once the lock is taken, and commits when its time is over.
const char* const ScriptDetenteur = R"(import sqlite3, sys, time
connexion = sqlite3.connect(sys.argv[1], isolation_level=None)
connexion.execute("BEGIN EXCLUSIVE")
print("held", flush=True)
time.sleep(float(sys.argv[2]))
connexion.execute("COMMIT")
)";

} // namespace

VerrouSQLiteExterne::~VerrouSQLiteExterne()
{
    if (m_processus.state() == QProcess::NotRunning)
        return;
    // The system drops a dead process's file locks, so killing the holder also frees the database.
    m_processus.kill();
    m_processus.waitForFinished(10000);
}

bool VerrouSQLiteExterne::Prendre(const QString& chemin, int dureeMs, QString& erreur)
{
    // Dividing by 1000.0 keeps the fraction: 1500 ms becomes "1.5" seconds.
    m_processus.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-c"), QString::fromLatin1(ScriptDetenteur), chemin,
                       QString::number(dureeMs / 1000.0)});
    if (!m_processus.waitForStarted(10000)) {
        erreur = m_processus.errorString();
        return false;
    }
    // Output may arrive in pieces, so the wait goes on until a whole line is there.
    while (!m_processus.canReadLine())
        if (!m_processus.waitForReadyRead(30000)) {
            erreur = QStringLiteral("the lock's holder ended or did not answer: ") +
                     QString::fromLocal8Bit(m_processus.readAllStandardError());
            return false;
        }
    if (m_processus.readLine().trimmed() != "held") {
        erreur = QStringLiteral("the lock's holder said something else");
        return false;
    }
    return true;
}

bool VerrouSQLiteExterne::AttendreLiberation(int delaiMs)
{
    // waitForFinished returns false for a process already ended, hence the state test first.
    return m_processus.state() == QProcess::NotRunning || m_processus.waitForFinished(delaiMs);
}
