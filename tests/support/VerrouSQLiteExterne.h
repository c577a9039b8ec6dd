#pragma once

#include <QProcess>
#include <QString>

// Another program holding an SQLite file's lock (BEGIN EXCLUSIVE): a Python process on the system's
// SQLite, which gives the lock back after the given time, or when the object dies.
class VerrouSQLiteExterne
{
public:
    VerrouSQLiteExterne() = default;
    ~VerrouSQLiteExterne();
    VerrouSQLiteExterne(const VerrouSQLiteExterne&) = delete;
    VerrouSQLiteExterne& operator=(const VerrouSQLiteExterne&) = delete;

    // Returns once the lock is held; false, with the reason, when it could not be taken.
    bool Prendre(const QString& chemin, int dureeMs, QString& erreur);
    // Waits for the holder's end (the lock given back); false when it did not end in time.
    bool AttendreLiberation(int delaiMs = 30000);

private:
    QProcess m_processus;
};
