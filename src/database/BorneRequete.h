#pragma once

#include "database/SessionServeur.h"

#include <chrono>
#include <memory>

class QSqlDatabase;

// A bound on each statement of a connection whose thread waits for it (the window's): a statement
// still running when the bound passes is stopped on the server (SessionServeur::ArreterRequete), so
// that the call returns with its outcome known, done (it ended first) or undone (the server's
// ErreurInterrompue), and nothing of it goes on running there. When the order cannot reach the
// server either, the connection is cut (its socket shut), the call returns at once, and the outcome
// stays unknown. A watcher thread of its own gives the orders; connections without a bound (the
// workers') are not watched, unless they are marked stoppable (DefinirArretable): then another
// thread may have the statement they run stopped at once (Arreter), a read no longer wanted say.
class BorneRequete
{
public:
    // Arms the watch for the statement about to go on `connexion`, when it has a bound.
    explicit BorneRequete(const QSqlDatabase& connexion);
    ~BorneRequete();
    BorneRequete(const BorneRequete&) = delete;
    BorneRequete& operator=(const BorneRequete&) = delete;

    enum class Issue
    {
        Aucune,     // the statement ended before the bound, or none was watched
        Arretee,    // stopped on the server at the bound
        Abandonnee, // stopped on the server, asked by Arreter
        Injoignable // the server did not take the order: the connection was cut
    };
    // Disarms the watch (waiting for an order under way) and tells what it did.
    Issue Fin();
    // Arms it again for a statement sent again on the connection made anew.
    void Rearmer(const QSqlDatabase& connexion);

    // The bound of a connection (by its name): zero removes it. Clones do not inherit it.
    static void DefinirBorne(const QSqlDatabase& connexion, std::chrono::milliseconds borne);
    static std::chrono::milliseconds Borne(const QSqlDatabase& connexion);
    // Any thread: every bound longer than `borne` becomes `borne`, for the statement under way too
    // (counted from its start: one past it is stopped at once). The session's end waits no longer.
    static void BornerToutes(std::chrono::milliseconds borne);
    // Whether the statements of a connection (by its name) are watched without a bound, so that
    // Arreter can stop them. Clones do not inherit it.
    static void DefinirArretable(const QSqlDatabase& connexion, bool arretable);
    // Stops on the server the statement the connection named runs now, if it is watched; returns at
    // once. A statement the connection sends after this call is not stopped.
    static void Arreter(const QString& nomConnexion);
    // No statement of the connection named is wanted any longer, the one it runs now nor any it
    // sends later (its thread is about to be waited for): each is stopped on the server at once,
    // and the connection cut when the order cannot reach it. Ends with DefinirArretable(false).
    static void Abandonner(const QString& nomConnexion);
    // The wait the messages name, in whole seconds: the bound, else the read time-out.
    static int DelaiAnnonceS(const QSqlDatabase& connexion);

    struct Entree;

private:
    std::shared_ptr<Entree> m_entree;
    Issue m_issue = Issue::Aucune;
};
