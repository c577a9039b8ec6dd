#pragma once

#include <QString>

class CopieReprise;

// What the user must know when the recovery copies of an editor cannot be written (the user's data
// folder full or refused): typing is then kept on screen only, and a crash or a kill would lose it.
// Said once, and again only after a copy could be written in between, so that a pause in typing
// does not bring the box back each time.
class AvisCopieReprise
{
public:
    // `quoi`: where the user types, as the box names it ("this message's fields").
    explicit AvisCopieReprise(QString quoi);

    // After each attempt to write the copy: `raison` is the system's reason of a failure. Only the
    // copy of a pause in typing tells its failure: a save that failed has told the user already, and
    // an editor that closes has nobody left to tell.
    void Ecriture(const CopieReprise& copie, bool ecrite, const QString& raison, bool dire);

private:
    QString m_quoi;
    bool m_dit = false;
};
