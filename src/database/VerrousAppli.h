#pragma once

#include <QSqlDatabase>
#include <QString>

class CompteursIdentifiants;
class SGBD;
class SourceLigne;
class VarGlob;

// Lock columns: a lock is free when its column is empty or NULL, else it holds the user name of
// its holder.
inline constexpr char ColonneVerrouEditMsg[] = "VerrouEditMsg";
inline constexpr char ColonneVerrouSendMsg[] = "VerrouSendMsg";
inline constexpr char ColonneVerrouEditDest[] = "VerrouEditDest";
inline constexpr char ColonneVerrouListeRouge[] = "VerrouListeRouge";
inline constexpr char ColonneVerrouDomExcl[] = "VerrouDomExcl";

// The locks that keep two workstations from changing the same shared data at once, and the
// sending-list questions the editing rules rest on.
//
// Three locks per message (its Messages row: edit message, send, edit recipients) and two for the
// whole application (the one ParamsGenerauxAppli row: remove list, excluded domains). Each take is
// one conditional UPDATE, so of two workstations trying at once only one changes the row. The
// message locks concern the current message of the state object (IndiceMessage); the holder's
// name is its NomUtilisateur, always written as an SQL text literal.
//
// Takes and releases write only on the multi-user kinds (MySQL, SQL Server); on the others they
// succeed without a statement (the sending-list refusals still apply). The questions, the
// clean-ups and the identifier-counters lock run on every kind.
//
// A refusal is answered false (true for the questions that say a lock is held) and its reason,
// for an information box of the screen, is kept in Refus(); nothing is shown here. Database errors
// reach the caller, except in the destructor (logged).
//
// Main thread only, but for VerrouillerCompteurs / DeverrouillerCompteurs, which run on the
// caller's connection.
class VerrousAppli
{
public:
    static constexpr int StatutMaxListeEnvoi = 9;

    // Takes and releases run on `connexion`; questions and clean-ups through `sgbd`'s own
    // connection. `etat` gives the user name and the current message (read at each call). While
    // the object exists, `compteurs` (when given) takes the Verrou flag around each draw.
    VerrousAppli(SGBD& sgbd, const QSqlDatabase& connexion, const VarGlob& etat,
                 CompteursIdentifiants* compteurs = nullptr);
    // Clears every message lock that bears this user name (any kind), even ones an earlier run
    // left behind.
    ~VerrousAppli();
    VerrousAppli(const VerrousAppli&) = delete;
    VerrousAppli& operator=(const VerrousAppli&) = delete;

    // --- Takes and releases: true when the caller may go on. ---
    bool VerrouillerEditionMessage();
    bool DeverrouillerEditionMessage();
    bool VerrouillerEditionDestinataires();
    bool DeverrouillerEditionDestinataires();
    bool VerrouillerEnvoiMessage();
    bool DeverrouillerEnvoiMessage();
    bool VerrouillerListeRouge();
    bool DeverrouillerListeRouge();
    bool VerrouillerDomainesExclus();
    bool DeverrouillerDomainesExclus();

    // The Verrou flag of Compteurs, on the caller's connection (any thread). True when this call
    // took it; release it only then.
    bool VerrouillerCompteurs(const QSqlDatabase& connexion);
    void DeverrouillerCompteurs(const QSqlDatabase& connexion);

    // --- Statement builders: true when the statement changed a row; true without a statement on
    // a kind that is not multi-user. `condition` is program SQL added with "and". ---
    bool PoserVerrouMessage(const QString& colonne, const QString& condition, int indiceMessage);
    bool LeverVerrouMessage(const QString& colonne, int indiceMessage);
    bool PoserVerrouGeneral(const QString& colonne, const QString& condition);
    bool LeverVerrouGeneral(const QString& colonne);

    // --- Questions (no lock taken, no box unless said). The sending list is the campaigns of
    // Status 9 (paused) or less. ---
    bool EstMessageDansListeEnvoi(int indiceMessage);
    // A campaign below Status 9 (running or queued, not paused).
    bool EstMessageEnCoursEnvoi(int indiceMessage);
    bool EstDossierDansListeEnvoi(int indiceDossier);
    // Whether a campaign of the row's message in the sending list has already passed the row: its
    // "Indice Email Envoye" is at or beyond the row's "Indice Auto".
    bool EstDestinataireEnAttenteEnvoi(int indiceMessage, int indiceAuto);
    // The same for a recipient row, read from its fields "Indice Message" and "Indice Auto".
    bool EstDestinataireEnAttenteEnvoi(const SourceLigne& ligne);
    bool ExisteCampagneDansListe();
    // A campaign of this user below Status 9.
    bool ExisteCampagneEnCours();
    // The same, limited to campaigns not sent through the hosted sending service.
    bool ExisteCampagneLocaleEnCours();
    bool EstListeRougeVerrouillee();
    bool EstDomainesExclusVerrouille();
    // True, with the reason in Refus(), when anybody holds the send lock of the current message.
    bool EstMessageVerrouilleEnvoi();
    // True, with the holder in Refus(), when anybody holds the edit-message lock of the current
    // message.
    bool EstMessageEnEdition();

    // Why the last take or question refused the caller; empty after one that let it go on.
    const QString& Refus() const { return m_refus; }
    static const QString TexteDansListeEnvoi;

    // --- Refusal texts and maintenance. ---
    // Who holds a lock of the current message: its edit lock, else its recipients' edit lock,
    // else the sending list.
    QString TexteDetenteurVerrouMessage();
    QString TexteDetenteurVerrouGeneral(const QString& colonne);
    // Clears every lock of every user (integrity check of the settings). This object then holds
    // nothing either.
    void LibererTousVerrous();

    // What this object holds.
    bool DetientEditionMessage() const { return m_editionMessage; }
    bool DetientEditionDestinataires() const { return m_editionDestinataires; }
    bool DetientEnvoiMessage() const { return m_envoiMessage; }
    bool DetientListeRouge() const { return m_listeRouge; }
    bool DetientDomainesExclus() const { return m_domainesExclus; }

private:
    bool MultiUtilisateur() const;
    QString LiteralUtilisateur() const;
    int MessageCourant() const;
    bool PrendreVerrouGeneral(const QString& colonne, bool& detenu);
    bool RendreVerrouGeneral(const QString& colonne, bool& detenu);
    // The named column of the current message's row; false when the row is missing.
    bool LireColonneMessage(const QString& colonne, QString& valeur);
    bool ExisteCampagneUtilisateur(const QString& conditionSupplementaire);
    // Keeps the reason and answers false.
    bool Refuser(const QString& raison);
    // Answers true with an empty reason.
    bool Accorder();

    bool m_editionMessage = false;
    bool m_editionDestinataires = false;
    bool m_envoiMessage = false;
    bool m_listeRouge = false;
    bool m_domainesExclus = false;
    QString m_refus;
    SGBD& m_sgbd;
    QSqlDatabase m_connexion;
    const VarGlob& m_etat;
    CompteursIdentifiants* m_compteurs;
};

// The program's instance, made and deleted by the main window; null outside that time.
extern VerrousAppli* verrousAppli;
