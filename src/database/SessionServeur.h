#pragma once

#include <QString>

#include <optional>

class QSqlDatabase;

// The session an open MySQL connection has on its server, known by its id (CONNECTION_ID()), so
// that a statement the program gives up is stopped there rather than left running. Every order goes
// on a short connection of its own: it may be given from any thread, while the connection's own
// thread still waits for its statement (a worker's statement cancelled from the window, say).
//
//     SessionServeur session(connexion);        // on the connection's thread, once it is open
//     ...                                       // another thread, while a statement runs:
//     session.ArreterRequete();                 // the statement then fails with ErreurInterrompue
class SessionServeur
{
public:
    SessionServeur() = default;
    // The session of an open MySQL connection (call on the connection's thread); not Valide() for
    // any other connection.
    explicit SessionServeur(const QSqlDatabase& connexion);

    bool Valide() const { return m_id != 0; }
    quint64 Identifiant() const { return m_id; }

    enum class Arret
    {
        Arrete,      // the server took the order: the statement ends with ErreurInterrompue, undone
        RienEnCours, // the session ran no statement (between two, or ended)
        Injoignable  // the server could not be reached: nothing was stopped
    };
    // Stops the statement the session runs now, and only that one (KILL QUERY ID of the statement
    // found running: an order that comes late never stops the session's next statement).
    // `raison` receives the server's or client's text when Injoignable.
    Arret ArreterRequete(QString* raison = nullptr) const;
    // Ends the session (KILL CONNECTION): its transaction is undone and its locks freed on the
    // server, even while its client cannot be reached. True when done or already gone.
    bool Terminer(QString* raison = nullptr) const;
    // Whether the session still exists on the server; nothing when the server cannot be asked.
    std::optional<bool> Existe(QString* raison = nullptr) const;

    // The server's error for a statement stopped by an order (KILL QUERY).
    static constexpr int ErreurInterrompue = 1317;
    static bool EstInterrompue(const QString& codeNatif) { return codeNatif.toInt() == ErreurInterrompue; }
    // Connect and read time-out of the orders' own connection, in seconds (the client library
    // tries a read three times).
    static constexpr int DelaiOrdreS = 5;
    // A session's end waits for no server: the orders' time-out from then on. An order that cannot
    // reach the server marks it away (ServeurIndisponible), and from then on the session's end
    // tries no other (they fail at once, as Injoignable).
    static constexpr int DelaiOrdreFinSessionS = 1;
    static void AbregerOrdres(bool finSession = true);

private:
    template <class Travail> bool SurConnexionOrdre(QString* raison, Travail&& travail) const;

    quint64 m_id = 0;
    QString m_hote;
    int m_port = -1;
    QString m_utilisateur;
    QString m_motDePasse;
};
