#pragma once

#include <QObject>

// Tells the program's screens of each campaign this window queued: the history waits for it to
// end to show it, and a test send to tell its outcome.
class AnnonceLancements : public QObject
{
    Q_OBJECT

public:
    static AnnonceLancements& Instance();
    void Annoncer(int indiceSuivi, bool test) { Q_EMIT lancee(indiceSuivi, test); }

Q_SIGNALS:
    void lancee(int indiceSuivi, bool test);
};
