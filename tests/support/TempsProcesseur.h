#pragma once

#include <QtGlobal>

#include <sys/resource.h>

// The processor time this process and its ended children have used, in ms: unlike the clock, it
// does not grow while the machine is busy with other programs.
inline qint64 TempsProcesseurMs()
{
    qint64 total = 0;
    for (const int qui : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        if (getrusage(qui, &usage) != 0)
            return -1;
        for (const timeval& t : {usage.ru_utime, usage.ru_stime})
            total += qint64(t.tv_sec) * 1000 + t.tv_usec / 1000;
    }
    return total;
}
