#pragma once

#include "database/SGBDDbExpress.h"

// The MySQL / MariaDB kind (6), through QMYSQL. Multi-user.
class SGBDMySQL : public SGBDDbExpress
{
public:
    explicit SGBDMySQL(QObject* proprietaire = nullptr, const QSqlDatabase& connexion = {},
                       bool possedeConnexion = false);

    // Time-outs of every connection, in seconds: a server that stops answering gives an error,
    // never a hang. Reads may take long (a schema change on a large table); a connection is made
    // only after a probe that waits DelaiConnexionS at most.
    static constexpr int DelaiConnexionS = 10;
    static constexpr int DelaiLectureS = 300;
    // Bound of the statements of the window's thread, which stays blocked while it waits
    // (BorneRequete): past it the statement is stopped on the server and the user told. Large work
    // runs on worker threads, whose connections have no bound and the read time-out DelaiLectureS.
    static constexpr int DelaiReponseFenetreS = 15;
    // The bound of the window's statements once the session ends: nobody waits for them.
    static constexpr int DelaiFinSessionS = 3;
    // Read time-out of the window's connections: past the bound and the order that stops a
    // statement, so that it acts only where no bound does (a commit) or when a server cannot be
    // reached at all. Their copies for other threads take DelaiLectureS again.
    static constexpr int DelaiLectureFenetreS = 45;

    // Sets the host of a connection from "host" or "host:port", and its time-outs.
    static void DefinirServeur(QSqlDatabase& connexion, const QString& serveur);
    // Sets the read (and write) time-out of a connection; it takes effect when it next connects.
    static void DefinirDelaiLecture(QSqlDatabase& connexion, int secondes);
    // Sets every time-out of a connection, its greeting's wait included (a short connection whose
    // caller cannot wait long); it takes effect when it next connects.
    static void DefinirDelais(QSqlDatabase& connexion, int secondes);
    // The read time-out set on a connection, in seconds.
    static int DelaiLecture(const QSqlDatabase& connexion);
    // The socket of an open connection's client handle; -1 when there is none.
    static int SocketConnexion(const QSqlDatabase& connexion);
    // The address a socket is connected to, to know it again (empty: none).
    static QByteArray PairSocket(int socket);
    // Shuts every socket of the process connected to `pair` (a server's address, PairSocket), so
    // that no thread waits on that server any longer: its calls return at once with the connection
    // lost. Only for a server known away at the session's end. Returns how many were shut.
    static int CouperConnexionsVers(const QByteArray& pair);
    // The id of an open connection's session on the server (CONNECTION_ID()), as the server's
    // greeting gave it; 0 when there is none.
    static quint64 IdentifiantSession(const QSqlDatabase& connexion);
    // The server closed this open connection since its last reply (it stopped, restarted, or
    // ended the session): nothing sent on it since can have reached the server.
    static bool ServeurAFermeConnexion(const QSqlDatabase& connexion);
    // A transaction is under way on the connection, as the server's last reply said (an open
    // transaction, or autocommit off). Unknown states count as one.
    static bool TransactionEnCours(const QSqlDatabase& connexion);
    // Opens and closes a copy of the connection whose reads wait DelaiConnexionS at most: false,
    // with the reason in words (ExpliquerErreurConnexion), when the server does not answer in time
    // or refuses; `codeNatif` then receives the server's or client's error number (0: none).
    static bool SonderServeur(const QSqlDatabase& modele, QString& erreur, int* codeNatif = nullptr);
    // What failed when the connection `connexion` was opened, in words: no server at its address,
    // the user refused, no such database; the driver's text for anything else.
    static QString ExpliquerErreurConnexion(const QSqlError& erreur, const QSqlDatabase& connexion);
    // The connection's server as the messages name it: "host:port".
    static QString AdresseServeur(const QSqlDatabase& connexion);
    // Creates the connection's database (utf8mb4) on its server, with its user: false with the
    // reason in words when the server refuses (the user may not create databases, say).
    static bool CreerBase(const QSqlDatabase& modele, QString& erreur);

    // Error numbers of the server and of the client library.
    static constexpr int ErreurAccesBaseRefuse = 1044;
    static constexpr int ErreurAccesRefuse = 1045;
    static constexpr int ErreurBaseInconnue = 1049;

    // serveur may be "host:port".
    bool Connecter(const QString& serveur, const QString& base, const QString& utilisateur,
                   const QString& motDePasse) override;
    QString TraduireSQL(const QString& sql) const override;
    QString FormaterTexteSQL(const QString& texte) const override;
    QString FormaterDateSQL(const QDate& date) const override;
    QString FormaterDateHeureSQL(const QDateTime& dateHeure) const override;
    QString FormaterIdentifiantSQL(const QString& nom) const override;
    // "PRIMARY" (exact case) drops the primary key; any other name the index.
    void SupprimerIndex(const QString& table, const QString& index) override;
    // One round trip: the driver's connections accept several statements.
    void ExecuterEnUnAller(const QStringList& requetes) override;
    int DescripteurServeur() const override;
    std::unique_ptr<SGBD> Cloner() const override;

protected:
    QString ReecrireLigneScript(const QString& ligne) const override;
};
