#pragma once

// The start-up's steps on the log category "email.demarrage.etapes" (debug level, off by
// default): each line gives the milliseconds since the process began, so that what delays the
// first painted window shows without a profiler.
class EtapesDemarrage
{
public:
    static void Noter(const char* etape);
};
