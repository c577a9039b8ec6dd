#pragma once

#include "core/BoiteMessage.h"
#include "database/TablesMessage.h"
#include "database/dataset/DataSet.h"

#include <QLockFile>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Compacteur;
class CompteursIdentifiants;
class DialecteSQL;
class ExecuteurTache;
class FiltreSQL;
class InitialisationApplication;
class FichierIni;
class ObservateurTableDestinataires;
class ReglesDestinataires;
class ReglesDossiersMessages;
class ReglesSuivis;
class SGBD;

// What the start-up of the data module asks of the layers above it. An empty member takes its
// default, which never lets a failed connection through.
struct ServicesDemarrage
{
    // Fetches missing runtime files from the update server (downloader); its result is not used.
    // Default: nothing to fetch.
    std::function<void()> telechargerFichiersManquants;
    // The administrator password prompt (shell): true when a correct password was entered.
    // Default: no prompt, not entered.
    std::function<bool()> demanderMotDePasseAdmin;
    // The database-server dialog (shell): true when it closed with OK after rewriting the
    // Database section of "email.ini". Default: Cancel.
    std::function<bool()> afficherParametresServeur;
    // Tells the user why a step failed or what is missing, in a box of that kind (shell); the
    // start goes on or ends as it would without it. Default: the log.
    std::function<void(BoiteMessage::Genre genre, const QString& texte)> signaler;
};

struct OptionsDataModule
{
    // The program folder ("email.ini", seed scripts); its parent holds "data/". Empty: the
    // folder of the running program.
    QString dossierProgramme;
    // Where the single-instance lock file lives. Empty: the user's private runtime folder.
    QString dossierExecution;
    ServicesDemarrage services;
};

// The data module: the database connections of the main thread, the datasets of the fixed
// tables, and the whole database start-up. The program makes one (dmProg) before any window.
//
// Start-up, in this order: single instance (a lock file "Corvanel.lock" held for the life of the
// object; another instance: DemarrageAvorte, failed start), the Qt Sql drivers present, current
// directory := program folder, missing runtime files, administrator password (a salted hash,
// see MotDePasseAdmin.h), connection as "email.ini" section Database says (retried through the
// administrator prompt and the database-server dialog), the one SGBD object `sgbd` of the kind,
// translation of the stored queries, every connection closed, schema upgrade. A failed start
// leaves no `sgbd`; Demarre() is then false and the program ends.
//
// Connections: QSqlDatabase handles made on the thread of the object (the main thread), under
// names of their own; SQLite ones run in WAL mode with a busy timeout. Worker threads never use
// them: they clone `sgbd` or copy the settings (SGBD::CreerConnexionSemblable).
class TdmProg : public QObject
{
    Q_OBJECT

public:
    explicit TdmProg(QObject* proprietaire = nullptr, OptionsDataModule options = {});
    // Deletes `sgbd` (and clears the global when it is ours), then the connections.
    ~TdmProg() override;
    TdmProg(const TdmProg&) = delete;
    TdmProg& operator=(const TdmProg&) = delete;

    // True when the start-up went to its end (connected, schema upgraded).
    bool Demarre() const { return m_demarre; }
    // Why the start failed, in plain English (already told through the `signaler` service where it
    // had to be); empty after a successful start.
    const QString& ErreurDemarrage() const { return m_erreurDemarrage; }
    // Gives up the single-instance lock (its file removed) before the object goes: an exit that
    // destroys nothing would leave it behind.
    void LibererInstanceUnique();
    // A session's end waits for no server: the window's statements get a short bound, and once the
    // server is found away none is tried again.
    void BornerFinSession();
    // The same from any thread, as soon as the end is asked: the window's statement under way too
    // (its thread may be waiting in it, and learns of the end only afterwards).
    static void AnnoncerFinSession();
    // The object of the kind, null when the start failed.
    SGBD* Sgbd() const { return m_sgbd.get(); }

    const QString& DossierProgramme() const { return m_dossierProgramme; }
    // "data/" beside the program folder, with its final "/".
    QString DossierData() const;
    // "email.ini" of the program folder.
    QString CheminFichierIni() const;

    // --- Start-up steps (public for the shell and tests; the constructor runs them). ---
    // A lock file in the runtime folder, held until the object dies; false when another live
    // process holds it.
    bool CreerMutexInstanceUnique(const QString& nom);
    // The Qt Sql drivers this system has; a missing SQLite driver is reported.
    void VerifierPrerequisAccesDonnees();
    // The connection loop; true with `sgbd` made. Each refusal is one box: its reason, then what
    // comes next (one of the three texts below).
    bool ConnecterBase();
    static const QString TexteFinConnexion;
    static const QString TexteSuiteInvite;
    static const QString TexteSuiteDialogue;
    // The database-server dialog; true when it closed with OK.
    bool AfficherParametresServeur();
    // Closes every connection of the module (they open again on demand).
    void DeconnecterTout();
    // Runs after the constructor, also after a failed start.
    void DataModuleCreate();

    // --- Identifiers and per-message tables (see CompteursIdentifiants and TablesMessage). ---
    // On the main connection unless another is given.
    int ObtenirNouvelIndice(const QString& colonne, int increment = 1);
    int ObtenirNouvelIndice(const QString& colonne, const QSqlDatabase& connexion, int increment);
    CompteursIdentifiants& Compteurs() const;
    static QString ObtenirNomTableDestinataires(int indiceMessage, bool test = false);
    static QString ObtenirNomTableDetStat(int indiceSuivi);
    TablesMessage::Resultat SynchroniserTableDestinataires(int indiceMessage, const QSqlDatabase& connexion,
                                                           bool test, const QString& ancienNom = {},
                                                           const QString& nouveauNom = {});
    void SynchroniserTableDetStat(int indiceSuivi);
    int EnregistrerStructureTable(const QSqlDatabase& connexion, const QString& table,
                                  const QString& nomDeclaration = {});
    // Also reopens tDetStructsTables on `connexion` with the declared user columns of `table`.
    TablesMessage::FiltreStructure FiltrerStructureTable(const QString& table, const QSqlDatabase& connexion);
    TablesMessage::Resultat OuvrirTableDestinataires(int indiceDossier, int indiceMessage,
                                                     const QString& ancienNom, const QString& nouveauNom,
                                                     ObservateurTableDestinataires& observateur);
    QString ConstruireFiltreSQL(const QSqlDatabase& connexion, bool import, int numero) const;
    QString ConstruireRequeteDestinataires(const QSqlDatabase& connexion, int indiceMessage, bool avecListes,
                                           bool trie) const;

    // --- Compaction of an Access database file ("data/email.mdb"). ---
    // The compactor in use (default: the Access engine, which this system lacks).
    void DefinirCompacteur(std::unique_ptr<Compacteur> compacteur);
    // The file swap around the compactor; true when "email.mdb" was replaced. Closes nothing:
    // the caller closes the connections first. Any thread.
    bool CompacterBase();
    // Closes every connection, then runs CompacterBase on a worker thread under the runner
    // (default: a local event loop, nothing shown) titled TitreCompactage.
    bool CompacterBaseEnTache(ExecuteurTache* executeur = nullptr);
    static const QString TitreCompactage;

    // --- Connections. ---
    // Every fixed-table dataset and `sgbd`.
    QSqlDatabase sqlConnectionTachePrincipale;
    // The recipient datasets of the open message.
    QSqlDatabase sqlConnectionTachePrincipaleTDestinataires;
    // The export (settings copied from the main connection each time it connects).
    QSqlDatabase sqlConnectionTacheExport;

    // --- Datasets (SQL written Access-like, translated by the kind's dialect). ---
    DataSet tDossiers, tDossiersSelect;
    DataSet tParamAppli;
    DataSet tMessages, tMessagesSelect, tMessagesDossierEnCours;
    DataSet tEntSuivis;
    DataSet tEntSuiviAEnvoyer; // sending queue
    DataSet tEntSuiviEnvoye;   // history
    DataSet tDetStructsTables;
    DataSet tPiecesJointes;
    DataSet tObjetsMessages;
    DataSet tFiltresDestinataires;
    DataSet tEntFormatsImports, tDetFormatsImports;
    DataSet tCompteurs;
    DataSet tDestinataires; // on sqlConnectionTachePrincipaleTDestinataires
    DataSet tListeRouge, tListeRougeDossier;
    DataSet tFiltresImport;
    DataSet tParamsGenerauxAppli;
    DataSet tDetSuiviEnvoye;
    DataSet tDestinatairesProb;
    DataSet tDomainesExclus;
    DataSet tModelesImport;
    DataSet tHardBounces;
    // Every dataset above, in that order.
    QList<DataSet*> DataSets() const;

    // The Qt Sql drivers found at start (in place of the installed data providers).
    QStringList ListeFournisseursOleDb;
    // There is no Access engine here: always empty.
    QString VersionMdac;
    QString FournisseurJet;
    QString FournisseurAce;
    // State of the declared-column rules while a column row is edited.
    bool AnnulerEditionChamp = false;
    QString AncienNomChamp;

    // The stored queries of the queue and the history (Access-like).
    static const QString SqlEntSuiviAEnvoyer;
    static const QString SqlEntSuiviEnvoye;
    static const QString SqlModelesImport;

    // The data rules of folders, messages, attachments, objects, settings and counters, on the
    // datasets from the connection on; null before.
    ReglesDossiersMessages* Regles() const { return m_regles.get(); }
    // The rules of recipients, declared columns, filter rules and exclusion lists; null before the
    // connection.
    ReglesDestinataires* DonnerReglesDestinataires() const { return m_reglesDestinataires.get(); }
    // The rules of campaigns, tracking detail and import formats; null before the connection.
    ReglesSuivis* DonnerReglesSuivis() const { return m_reglesSuivis.get(); }

    // The message page's part in reopening the recipient dataset after a column change (not
    // owned; null: the table is only brought in line, the dataset stays closed).
    void DefinirObservateurTableDestinataires(ObservateurTableDestinataires* observateur);
    // Whether a reopening goes through an observer, which also refreshes the tab captions.
    bool ObservateurTableDestinatairesDefini() const { return m_observateurDestinataires != nullptr; }
    // The recipient table of the current message brought in line with its declaration (a column
    // renamed from ancienNom to nouveauNom, when given) and its dataset reopened through the
    // observer, or left closed without one.
    TablesMessage::Resultat ChangerTableDestinataires(const QString& ancienNom, const QString& nouveauNom);
    // The recipient filter rules of the current message, read again (after a message opened).
    void RouvrirFiltresDestinataires();
    // The filter rules of the current import row, read again (after an import row was chosen).
    void RouvrirFiltresImport();
    // Shows in tMessagesDossierEnCours the non-deleted messages of folder `indiceDossier`
    // (none before a folder is given); refreshed when open.
    void FiltrerMessagesDossierEnCours(int indiceDossier);

private:
    // data/ is this user's only (0700), an existing installation's included.
    void ResserrerDossierData() const;
    void Demarrer();
    void PreparerDataSets();
    void BrancherDataSets();
    // (Re)makes the three connections for the driver of a kind; false when none exists here.
    bool PreparerConnexions(int codeSGBD, QString& erreur);
    void SupprimerConnexions();
    bool TenterConnexion(QString& erreur);
    // The MySQL server probed before the main connection opens; a database that does not exist is
    // created when the user may.
    bool SonderServeurMySQL(QString& erreur);
    // False, with the reason naming the file, when "email.ini" is missing or unreadable.
    bool LireFichierIniBase(const FichierIni& ini, QString& erreur) const;
    void Echouer(const QString& raison);
    void Signaler(BoiteMessage::Genre genre, const QString& texte) const;
    // Unbinds the datasets and deletes `sgbd` and what was built on it.
    void LibererObjetBase();
    // The data rules of the datasets, once the connection exists.
    void InstallerRegles();
    // What the recipient rules call after a declared column changed.

    int m_numero;
    int m_codeSGBD = -1;
    QString m_dossierProgramme;
    QString m_dossierExecution;
    ServicesDemarrage m_services;
    std::unique_ptr<QLockFile> m_verrouInstance;
    // The SQLite file itself refused the start (read-only, locked, damaged, full): no prompt or
    // server setting can mend that, the reason says what to do.
    bool m_fichierRefuse = false;
    std::unique_ptr<SGBD> m_sgbd;
    std::shared_ptr<const DialecteSQL> m_dialecte;
    std::unique_ptr<CompteursIdentifiants> m_compteurs;
    std::unique_ptr<TablesMessage> m_tablesMessage;
    std::unique_ptr<FiltreSQL> m_filtreSQL;
    std::unique_ptr<ReglesDossiersMessages> m_regles;
    std::unique_ptr<ReglesDestinataires> m_reglesDestinataires;
    std::unique_ptr<ReglesSuivis> m_reglesSuivis;
    ObservateurTableDestinataires* m_observateurDestinataires = nullptr;
    std::unique_ptr<Compacteur> m_compacteur;
    bool m_demarre = false;
    QString m_erreurDemarrage;
};

// The program's data module, null outside its life.
extern TdmProg* dmProg;
// The program's database object: the data module's, null until a start succeeded.
extern SGBD* sgbd;
// Set when the start found another instance of the program running.
extern bool DemarrageAvorte;
// Set once the start-up reaches its connection step.
extern bool ConnexionsAutorisees;

// The two labels of a declared recipient column's type: [0] "Chaines" (a text column, stored
// as TablesMessage::CodeTypeDeclare's text code), [1] "Oui Non". Filled by the
// start step "LibellesDataModule" (priority 30), emptied at the end.
extern QStringList LibellesTypesColonne;
void EnregistrerInitialisationDataModule(InitialisationApplication& registre);
