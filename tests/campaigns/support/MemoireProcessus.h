#pragma once

#include <QByteArray>
#include <QFile>

// A field of /proc/self/status ("VmRSS:", "VmHWM:"), in bytes; -1 when unknown.
inline qint64 MemoireProcessus(const char* champ)
{
    QFile statut(QStringLiteral("/proc/self/status"));
    if (!statut.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& ligne : statut.readAll().split('\n'))
        if (ligne.startsWith(champ))
            return ligne.mid(qstrlen(champ)).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// VmHWM (the peak) starts again from the current resident size, so that it shows the peak of what
// follows.
inline bool RemettrePicMemoire()
{
    QFile references(QStringLiteral("/proc/self/clear_refs"));
    return references.open(QIODevice::WriteOnly) && references.write("5") == 1;
}
