#pragma once

#include <QByteArray>
#include <QFile>
#include <QTextStream>

#include <sys/resource.h>

// What every benchmark prints with and measures memory by.

inline QTextStream& sortie()
{
    static QTextStream flux(stdout);
    return flux;
}

// "VmHWM" or "VmRSS" of this process in KB; -1 when unreadable.
inline qint64 MemoireKo(const char* cle)
{
    QFile statut(QStringLiteral("/proc/self/status"));
    if (!statut.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefixe = QByteArray(cle) + ':';
    for (const QByteArray& ligne : statut.readAll().split('\n'))
        if (ligne.startsWith(prefixe))
            return ligne.mid(prefixe.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Bytes this process has caused to be written to storage ("write_bytes" of /proc/self/io).
inline qint64 OctetsEcrits()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& ligne : io.readAll().split('\n'))
        if (ligne.startsWith("write_bytes:"))
            return ligne.mid(12).trimmed().toLongLong();
    return -1;
}

// Lets VmHWM measure what follows alone; false on kernels without it.
inline bool RemettrePicMemoire()
{
    QFile references(QStringLiteral("/proc/self/clear_refs"));
    return references.open(QIODevice::WriteOnly) && references.write("5") == 1;
}

// User and system CPU seconds of this process (RUSAGE_SELF) or of its waited-for children
// (RUSAGE_CHILDREN): on a loaded machine they compare two runs better than wall-clock time.
inline double SecondesCpu(int qui = RUSAGE_SELF)
{
    rusage r{};
    if (getrusage(qui, &r) != 0)
        return 0;
    auto secondes = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return secondes(r.ru_utime) + secondes(r.ru_stime);
}
