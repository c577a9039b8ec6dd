#pragma once

#include <QString>

// What the program knows of its database server being away, so that one action of the user gets
// one box and the window's timers do not run into the server again and again: a statement that
// meets a lost or unreachable server marks it away (Noter); the next statement it answers, or a
// probe made off the window's thread (Sonder), clears the mark.
// (Whether the action under way told the loss already: ErreurBaseDeDonnees::PerteDite.)
class ServeurIndisponible
{
public:
    static void Noter();
    static void Retabli();
    static bool Indisponible();
    // A session's end waits for nobody: from then on, a server found away is not tried again
    // (false: a new session, in tests).
    static void NePlusAttendre(bool finSession = true);
    // The session's end has begun (NePlusAttendre).
    static bool FinSession();
    // The session ends and the server was found away: a statement fails at once.
    static bool Abandonne();
    // Tries the server on a connection of its own, made from the connection named, on a thread of
    // its own (one at a time); clears the mark when it answers. Returns at once. It waits as long
    // as a connection would, in tries of TrancheSondeS, and none once the session ends (the
    // program's end waits for the try under way); none is started then.
    static void Sonder(const QString& nomConnexion);
    static constexpr int TrancheSondeS = 2;
};
