#pragma once

#include "database/FormatChaine.h"
#include "database/RequeteLiberee.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlField>
#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>

class ErreurBaseDeDonnees;
class QObject;
class Requete;
struct ParamConnectionSGBD;

// Every statement of the program goes through one SGBD object, which hides the database kind: the
// program writes its SQL once with names in square brackets, and the object translates it
// (TraduireSQL) for its kind before running it. Values reach SQL only through the literal
// functions (FormaterTexteSQL...).
//
// Connections are QSqlDatabase handles; a connection is used only by the thread that made it.
// A connection handed to an operation that is closed is opened first (and, on SQLite, set to WAL
// with a busy timeout).
//
// Errors: every failing open or execution throws ErreurBaseDeDonnees (the lock is released first).
//
// Lock (re-entrant): held for the whole of OuvrirRequeteConnexion (hence OuvrirRequete and the
// ...Format, counting and reading operations while they open), ExecuterRequeteConnexion (hence
// ExecuterRequete and the scripts, line by line), Rafraichir of an open dataset and the freeing of
// a dataset. Not locked: whole-table opening, ExecuterDirect, translation, literals. Reading the
// rows of an open dataset is done outside the lock.
//
// The ...Format operations take a format and typed arguments: see FormaterChaine.
class SGBD
{
public:
    // Kind codes (ObtenirCodeSGBD); 0, 6, 11 and 14 are the kinds of SGBD objects.
    enum Code
    {
        CodeAccess = 0,
        CodeDBase = 1,
        CodeDB2 = 2,
        CodeExcel = 3,
        CodeFileMaker = 4,
        CodeFoxPro = 5,
        CodeMySQL = 6,
        CodeOracle = 7,
        CodeOutlook = 8,
        CodeOutlookExpress = 9,
        CodeParadox = 10,
        CodeSQLServer = 11,
        CodeAutre = 12,
        CodeTexte = 13,
        CodeSQLite = 14,
        CodeInconnu = 15,
    };

    SGBD(QObject* proprietaire, const QSqlDatabase& connexion, bool possedeConnexion);
    // Removes the connection when the object owns it (clones); leaves it alone otherwise.
    virtual ~SGBD();
    SGBD(const SGBD&) = delete;
    SGBD& operator=(const SGBD&) = delete;

    QObject* Proprietaire() const { return m_proprietaire; }
    QSqlDatabase Connexion() const { return m_connexion; }
    bool PossedeConnexion() const { return m_possedeConnexion; }
    int CodeSGBD() const { return m_codeSGBD; }
    bool MultiUtilisateur() const { return m_multiUtilisateur; }
    // What a check box writes into a non-boolean field ("1" / "0").
    const QString& TexteCoche() const { return m_texteCoche; }
    const QString& TexteNonCoche() const { return m_texteNonCoche; }
    const QString& LiteralVrai() const { return m_literalVrai; }
    const QString& LiteralFaux() const { return m_literalFaux; }
    int ValeurVrai() const { return m_valeurVrai; }
    int ValeurFaux() const { return m_valeurFaux; }
    // The object's lock, for layers that must make several steps one at a time with it.
    std::recursive_mutex& Verrou() const { return m_verrou; }

    // --- Opening data. The dataset is the caller's; its owner frees it through this object. ---
    virtual RequeteLiberee OuvrirTableConnexion(const QSqlDatabase& connexion, const QString& table) = 0;
    virtual RequeteLiberee OuvrirTable(const QString& table) = 0;
    template <typename... Args>
    RequeteLiberee OuvrirRequeteFormat(const QString& format, const Args&... arguments)
    {
        return OuvrirRequete(FormaterChaine(format, {ArgumentFormat(arguments)...}));
    }
    virtual RequeteLiberee OuvrirRequete(const QString& sql) = 0;
    virtual RequeteLiberee OuvrirRequeteConnexion(const QSqlDatabase& connexion, const QString& sql) = 0;
    // Re-reads an open dataset under the lock; a closed one (or null) is left alone.
    virtual void Rafraichir(Requete* requete) = 0;
    // Replaces the (untranslated) SQL of a dataset, reopening it when it was open.
    void RemplacerSQLRequete(const QString& sql, Requete* requete);
    void RemplacerSQLRequeteSiPresente(const QString& sql, Requete* requete);

    // --- Connecting (own connection of the object). False on any failure, nothing thrown. ---
    virtual bool Connecter(const QString& serveur, const QString& base, const QString& utilisateur,
                           const QString& motDePasse) = 0;

    // --- Executing. Return the number of rows affected. ---
    virtual QString TraduireSQL(const QString& sql) const = 0;
    virtual int ExecuterRequete(const QString& sql) = 0;
    virtual int ExecuterRequeteConnexion(const QSqlDatabase& connexion, const QString& sql) = 0;
    template <typename... Args> int ExecuterRequeteFormat(const QString& format, const Args&... arguments)
    {
        return ExecuterRequete(FormaterChaine(format, {ArgumentFormat(arguments)...}));
    }
    virtual void ExecuterDirect(const QString& sql) = 0;
    // The statements in order on the own connection, sent in one exchange where the kind allows
    // it (MySQL): throws at the first that fails, and those after it do not run.
    virtual void ExecuterEnUnAller(const QStringList& requetes) = 0;
    // The socket of the own connection to a database server, so that a caller waiting on other
    // work can see the server go away; -1 when there is none (a file database, not connected).
    virtual int DescripteurServeur() const { return -1; }
    // One statement per line; lines of 4 characters or fewer and failing lines are skipped; a
    // missing file runs nothing. Returns the sum of the rows affected.
    virtual int ExecuterScriptConnexion(const QSqlDatabase& connexion, const QString& chemin) = 0;
    virtual void SupprimerIndex(const QString& table, const QString& index) = 0;
    // True when "select * from <table> where 0=1" runs; a lost connection is thrown, not read as
    // a missing table.
    bool VerifierExistenceTable(const QString& table);

    // --- Cloning: same kind and owner, on a new connection made in the calling thread and owned
    // by the clone (MySQL: already open; the other kinds: opened at first use). ---
    virtual std::unique_ptr<SGBD> Cloner() const = 0;

    // --- Counting and reading. ---
    // "select count(*) as nbEnr from [table] " plus " where <condition>" when one is given.
    int CompterEnregistrements(const QString& table, const QString& condition = {});
    // The number of rows a plain SELECT (or a bare table name) would return.
    int CompterLignesRequeteConnexion(const QSqlDatabase& connexion, const QString& sql);
    int CompterLignesRequete(const QString& sql);
    template <typename... Args>
    int CompterLignesRequeteFormat(const QString& format, const Args&... arguments)
    {
        return CompterLignesRequete(FormaterChaine(format, {ArgumentFormat(arguments)...}));
    }
    // The first field of the first row as an integer; false (value unchanged) when no row.
    bool LireEntier(int& valeur, const QString& sql);
    template <typename... Args>
    bool LireEntierFormat(int& valeur, const QString& format, const Args&... arguments)
    {
        return LireEntier(valeur, FormaterChaine(format, {ArgumentFormat(arguments)...}));
    }

    // --- Booleans, whatever the kind stores. ---
    // A boolean field gives its value; any other gives true when its integer value is not 0.
    bool LireBooleen(const QSqlField& champ) const;
    bool LireBooleen(const QVariant& valeur) const;
    // A boolean field takes the boolean; any other the true value (-1 or 1) or 0.
    void EcrireBooleen(QSqlField& champ, bool valeur) const;

    // --- Literals (any thread, never fail). ---
    // Controls become blanks, quotes are doubled (and backslashes on MySQL), between quotes.
    virtual QString FormaterTexteSQL(const QString& texte) const;
    // The same for a zero-terminated Windows-1252 text.
    QString FormaterTexteSQLDepuisC(const char* texte) const;
    // Shortest decimal text, 15 significant digits at most, "." as decimal point; not a number
    // and infinities give NULL.
    QString FormaterReelSQL(double valeur) const;
    QString FormaterBooleenSQL(bool valeur) const;
    // An invalid date (or date-time) gives NULL.
    virtual QString FormaterDateSQL(const QDate& date) const = 0;
    virtual QString FormaterDateHeureSQL(const QDateTime& dateHeure) const = 0;
    QString FormaterNullSQL() const;
    virtual QString FormaterIdentifiantSQL(const QString& nom) const = 0;
    // The literal of a field's current value, by its data type.
    QString FormaterValeurChampSQL(const QSqlField& champ) const;

    // --- Connections. ---
    // A new connection like the object's own (see the static overload).
    QSqlDatabase CreerConnexionSemblable() const;
    // A new connection, under a new name, with the settings of the source; made in the calling
    // thread. A MySQL one is opened at once (throws ErreurBaseDeDonnees when it cannot be);
    // the others stay closed until first used. Remove it with SupprimerConnexion.
    static QSqlDatabase CreerConnexionSemblable(const QSqlDatabase& source);
    // Copies host, port, database, user, password and options to a target of the same driver
    // (throws ErreurBaseDeDonnees otherwise). The target is closed first.
    static void CopierParametresConnexion(const QSqlDatabase& source, QSqlDatabase& cible);
    // A new closed connection of the kind's driver under a new name, with the kind's settings.
    static QSqlDatabase NouvelleConnexion(int codeSGBD);
    // Closes and removes a connection made by this class; the handle becomes invalid.
    static void SupprimerConnexion(QSqlDatabase& connexion);
    // Tries a setting on a temporary connection. False with the reason (the driver's error) in
    // *raison, or with no reason for kinds it cannot test; the screen tells the user.
    static bool TesterConnexion(const ParamConnectionSGBD& parametres, QString* raison);

    static int ObtenirCodeSGBD(const QString& nom);
    static QString ObtenirNomSGBD(int code);
    static QString ObtenirExtensionFichier(int code);
    // The Qt driver of a kind ("QSQLITE", "QMYSQL", "QODBC"), empty for kinds with none here.
    static QString PiloteQt(int codeSGBD);

    // Opens a closed connection with the kind's settings (SQLite: WAL, busy timeout); an open one
    // is left alone. Throws ErreurBaseDeDonnees on failure.
    void AssurerOuverture(QSqlDatabase& connexion) const;

    // Whether a driver's error code means that the server is gone (stopped, restarted, the
    // connection killed) or cannot be reached.
    static bool EstCodeConnexionPerdue(const QString& pilote, const QString& codeNatif);
    // On such an error, marks it, words it for the user ("The database server host:port does not
    // answer..."; `dureeMs`, the time the call waited, tells a time-out) and closes the connection:
    // the driver would otherwise go on reporting it open and every later statement would fail the
    // same way. The next use of the connection connects again. The failed statement is never run
    // again here.
    static void TraiterPerteConnexion(QSqlDatabase& connexion, ErreurBaseDeDonnees& erreur,
                                      qint64 dureeMs = -1);
    // At a session's end, once the server was found away: throws the loss at once rather than
    // wait for the server again (ServeurIndisponible::Abandonne).
    static void RefuserSiAbandonne(const QSqlDatabase& connexion);
    // A statement stopped on the server at its connection's bound (BorneRequete): marks it and words
    // it for the user, a read or a change that the server undid. The connection stays open.
    static void TraiterArretBorne(const QSqlDatabase& connexion, ErreurBaseDeDonnees& erreur);
    // Whether a statement only reads (SELECT, SHOW...): its failure never speaks of saving.
    static bool EstLecture(const QString& sql);
    // Before a statement on an open connection whose server closed it since its last reply
    // (stopped, restarted): closes it, so that the statement goes on a new one; nothing was sent,
    // so nothing can run twice. Under a transaction, which the server has undone with the
    // connection, throws the loss instead.
    static void ReprendreConnexionFermee(QSqlDatabase& connexion);

protected:
    // Per-kind settings of a freshly opened connection.
    virtual void ApresOuverture(QSqlDatabase& connexion) const;
    // Makes the own connection one of the kind's driver, replacing (and removing when owned) one
    // of another driver or none.
    void PreparerConnexionPropre();

    QObject* m_proprietaire;
    QSqlDatabase m_connexion;
    bool m_possedeConnexion;
    bool m_multiUtilisateur = false;
    int m_codeSGBD = CodeInconnu;
    QString m_texteCoche = QStringLiteral("1");
    QString m_texteNonCoche = QStringLiteral("0");
    QString m_literalVrai = QStringLiteral("-1");
    QString m_literalFaux = QStringLiteral("0");
    int m_valeurVrai = -1;
    int m_valeurFaux = 0;

private:
    friend class RequeteLiberee;
    // Closes and deletes a dataset this object opened, under the lock.
    void LibererRequete(Requete* requete);

    mutable std::recursive_mutex m_verrou;
};
