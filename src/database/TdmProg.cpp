/*
 * Starts the program's database session and holds the datasets the rest of the program works
 * through. The constructor prepares the datasets without a connection, then Demarrer takes the
 * single-instance lock, reads the settings, connects and brings the schema up to date.
 * ConnecterBase builds the server object, counters, table helpers and data rules on the main
 * connection, and LibererObjetBase takes them down again before a reconnection, after a failed
 * start and at destruction. Calls that need the database go through Compteurs(), which throws when
 * none is connected. Three connections share one set of parameters: the main one, one for the
 * recipient table and one for exports.
 */
#include "database/TdmProg.h"

#include "core/BoiteMessage.h"
#include "core/FichierIni.h"
#include "core/FileFct.h"
#include "core/FileUtils.h"
#include "core/InitialisationApplication.h"
#include "core/UtilsAppli.h"
#include "core/VarGlob.h"
#include "database/BorneRequete.h"
#include "database/CatalogueTables.h"
#include "database/ChangementDeclare.h"
#include "database/Compactage.h"
#include "database/CompacteurJet.h"
#include "database/CompteursIdentifiants.h"
#include "database/ContratClientEnvoi.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/ExecuteurTacheLocal.h"
#include "database/FiltreSQL.h"
#include "database/MiseAJourSchema.h"
#include "database/MotDePasseAdmin.h"
#include "database/ObservateurTableDestinataires.h"
#include "database/SGBDAccess.h"
#include "database/SGBDMySQL.h"
#include "database/SGBDSQLServer.h"
#include "database/SGBDSQLite.h"
#include "database/ServeurIndisponible.h"
#include "database/SessionServeur.h"
#include "database/TacheCompacterDatabase.h"
#include "database/dataset/DialecteSGBD.h"
#include "database/regles/ReglesDestinataires.h"
#include "database/regles/ReglesDossiersMessages.h"
#include "database/regles/ReglesSuivis.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

// The first TdmProg built claims this pointer and its destructor clears it. A second module alive
// at the same time leaves it alone.
TdmProg* dmProg = nullptr;
// Not an owner: it points at the m_sgbd of the module in dmProg, and LibererObjetBase nulls it
// before that object is deleted.
SGBD* sgbd = nullptr;
// Raised when the single-instance lock was not obtained, whether another instance holds it or the
// lock could not be made.
bool DemarrageAvorte = false;
bool ConnexionsAutorisees = false;
QStringList LibellesTypesColonne;

namespace {

Q_LOGGING_CATEGORY(journalDataModule, "email.datamodule")

QAtomicInteger<int> compteurModules;

const QLatin1String sectionDatabase("Database");
const QLatin1String nomInstanceUnique("Corvanel");

QString AvecBarreFinale(const QString& dossier)
{
    // An empty folder stays empty: adding the slash would turn it into "/", the root. "/opt/app"
    // becomes "/opt/app/", so callers can append a file name directly.
    if (dossier.isEmpty() || dossier.endsWith(QLatin1Char('/')))
        return dossier;
    return dossier + QLatin1Char('/');
}

// The key of a catalogue table as dataset key fields: its primary key, else its unique list.
QStringList ClesCatalogue(const QString& table)
{
    // A table the catalogue does not know gives no key fields, and Preparer then sets an empty key
    // on its dataset.
    const TableCatalogue* description = catalogueTables().table(table);
    if (!description)
        return {};
    const QString liste = description->description.clePrimaire.isEmpty()
                              ? description->description.listeUnique
                              : description->description.clePrimaire;
    // "A,B" gives the two fields A and B. Skipping empty parts makes an empty list give no key
    // rather than one key with an empty name. The parts are not trimmed, so the catalogue must
    // write its lists without spaces after the commas.
    return liste.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The client filter "Deleted = 0": a null flag does not equal 0 either.
bool EstMessageNonSupprime(const DataSet& lignes)
{
    // A row set without the Deleted field counts as not matching, so a query that forgets the
    // column shows no message at all instead of showing deleted ones.
    const ChampDonnees* supprime = lignes.FindField(QStringLiteral("Deleted"));
    return supprime && !supprime->IsNull() && !supprime->AsBoolean();
}

// Gives a dataset its name, query, the table its edits are written to and the key that finds a row
// again. The update table is passed apart from the SQL because some queries join other tables
// while only one of them is written.
void Preparer(DataSet& dataset, const QString& nom, const QString& sql, const QString& table,
              bool pagine = false)
{
    dataset.setObjectName(nom);
    dataset.SetSQL(sql);
    dataset.SetUpdateTable(table);
    dataset.SetKeyFields(ClesCatalogue(table));
    dataset.SetPaged(pagine);
}

} // namespace

const QString TdmProg::TitreCompactage = QStringLiteral("Database optimization");
const QString TdmProg::TexteFinConnexion =
    QStringLiteral("The program could not connect to its database and will close.");
const QString TdmProg::TexteSuiteInvite =
    QStringLiteral("The program will close unless an administrator gives the password and changes the "
                   "database settings.");
const QString TdmProg::TexteSuiteDialogue =
    QStringLiteral("Change the database settings in the next window; Cancel there closes the program.");

// Campaigns still to be sent. The outer joins keep a campaign whose message or folder row is gone,
// with a null title. This query and the next split Ent_Suivis at the same status, one with < and
// the other with >=, so a campaign is in one list at most; a null Status is in neither.
const QString TdmProg::SqlEntSuiviAEnvoyer =
    QStringLiteral(
        "SELECT Ent_Suivis.*, Messages.Message, Dossiers.Dossier FROM (Ent_Suivis LEFT JOIN Messages ON "
        "Ent_Suivis.[Indice Message] = Messages.[Indice Message]) LEFT JOIN Dossiers ON Ent_Suivis.[Indice "
        "Dossier]= Dossiers.[Indice Dossier]   WHERE Ent_Suivis.Status < %1 ORDER BY Ent_Suivis.[Date Heure] "
        "desc")
        .arg(int(StatutCampagneTerminee));
const QString TdmProg::SqlEntSuiviEnvoye =
    QStringLiteral(
        "SELECT Ent_Suivis.*, Messages.Message, Dossiers.Dossier FROM (Ent_Suivis LEFT JOIN Messages ON "
        "Ent_Suivis.[Indice Message] = Messages.[Indice Message]) LEFT JOIN Dossiers ON Ent_Suivis.[Indice "
        "Dossier]= Dossiers.[Indice Dossier]   WHERE Ent_Suivis.Status >= %1 ORDER BY Ent_Suivis.[Date "
        "Heure] "
        "desc")
        .arg(int(StatutCampagneTerminee));
// Import formats flagged as models; a null Modele fails the comparison too, so such a row is left
// out.
const QString TdmProg::SqlModelesImport =
    QStringLiteral("select * from Ent_Formats_Imports where Modele<>0 order by [Nom Modele]");

// The number taken from the shared counter makes the connection names of this module its own:
// fetchAndAdd returns the value before the addition, so the first module gets 0 + 1 = 1. A failed
// start does not throw from here; the object exists without a server object and the reason is in
// m_erreurDemarrage.
TdmProg::TdmProg(QObject* proprietaire, OptionsDataModule options)
    : QObject(proprietaire), m_numero(compteurModules.fetchAndAddRelaxed(1) + 1),
      m_dossierProgramme(AvecBarreFinale(options.dossierProgramme.isEmpty() ? DonnerDossierModule()
                                                                            : options.dossierProgramme)),
      m_dossierExecution(AvecBarreFinale(options.dossierExecution.isEmpty() ? DonnerDossierTemporaire()
                                                                            : options.dossierExecution)),
      m_services(std::move(options.services)), m_compacteur(std::make_unique<CompacteurJet>())
{
    setObjectName(QStringLiteral("dmProg"));
    // Must come before Demarrer: ConnecterBase publishes the global sgbd only for the module that
    // dmProg designates.
    if (!dmProg)
        dmProg = this;
    // The datasets need their names, queries and keys before Demarrer, which attaches the
    // connection and the data rules to them. DataModuleCreate comes last because it looks at
    // whether the start left a server object.
    PreparerDataSets();
    Demarrer();
    DataModuleCreate();
}

TdmProg::~TdmProg()
{
    // Datasets hold copies of the connection handles: they let go before the connections go.
    LibererObjetBase();
    SupprimerConnexions();
    if (dmProg == this)
        dmProg = nullptr;
}

QString TdmProg::DossierData() const
{
    return DonnerDossierData(m_dossierProgramme);
}

void TdmProg::ResserrerDossierData() const
{
    // The database, the sending client's hand-over journals and the provider list live there: an
    // installation made open to others (an older one, a copy) is closed again. A link is left
    // alone: it is not this installation's own folder.
    const QByteArray chemin = QFile::encodeName(DossierData());
    struct stat etat
    {
    };
    // lstat looks at a link itself, so a linked folder fails the directory test. Only a folder of
    // the current user with some right for group or others goes on: 0755 & 0077 is 0055, so it is
    // tightened, while 0700 gives 0 and returns.
    if (::lstat(chemin.constData(), &etat) != 0 || !S_ISDIR(etat.st_mode) || etat.st_uid != ::getuid() ||
        (etat.st_mode & 0077) == 0)
        return;
    // Drops the group and other bits, keeps the special bits and makes sure the owner has full
    // access: 0755 becomes 0700 and 02750 becomes 02700. A failure is logged and the start
    // continues.
    if (::chmod(chemin.constData(), (etat.st_mode & 07700) | 0700) != 0)
        qCWarning(journalDataModule).noquote()
            << "The data folder" << QDir::toNativeSeparators(DossierData())
            << "could not be made private:" << QString::fromLocal8Bit(std::strerror(errno));
}

QString TdmProg::CheminFichierIni() const
{
    return m_dossierProgramme + QStringLiteral("email.ini");
}

QList<DataSet*> TdmProg::DataSets() const
{
    // The list is const for the caller but the datasets in it are meant to be changed, hence the
    // cast. LibererObjetBase and BrancherDataSets walk this list: a dataset added to the class and
    // not here would get no connection, and nothing would close it before the connections are
    // removed.
    auto* soi = const_cast<TdmProg*>(this);
    return {&soi->tDossiers,
            &soi->tDossiersSelect,
            &soi->tParamAppli,
            &soi->tMessages,
            &soi->tMessagesSelect,
            &soi->tMessagesDossierEnCours,
            &soi->tEntSuivis,
            &soi->tEntSuiviAEnvoyer,
            &soi->tEntSuiviEnvoye,
            &soi->tDetStructsTables,
            &soi->tPiecesJointes,
            &soi->tObjetsMessages,
            &soi->tFiltresDestinataires,
            &soi->tEntFormatsImports,
            &soi->tDetFormatsImports,
            &soi->tCompteurs,
            &soi->tDestinataires,
            &soi->tListeRouge,
            &soi->tListeRougeDossier,
            &soi->tFiltresImport,
            &soi->tParamsGenerauxAppli,
            &soi->tDetSuiviEnvoye,
            &soi->tDestinatairesProb,
            &soi->tDomainesExclus,
            &soi->tModelesImport,
            &soi->tHardBounces};
}

// ---------------------------------------------------------------------------------------------
// Start-up

void TdmProg::Demarrer()
{
    // The steps below depend on their order: the lock comes before anything that touches the
    // shared files, the folder is closed to others before a database can be made in it, and the
    // schema is upgraded before the module is declared started.
    m_sgbd.reset();
    if (!CreerMutexInstanceUnique(nomInstanceUnique)) {
        // The running instance is the user's program: this one ends without a word.
        DemarrageAvorte = true;
        // CreerMutexInstanceUnique fills the reason only when the folder or the lock file could
        // not be made. An empty reason here therefore means that the lock is held.
        if (m_erreurDemarrage.isEmpty())
            m_erreurDemarrage = QStringLiteral("Another instance of the program is already running.");
        return;
    }
    VerifierPrerequisAccesDonnees();
    ResserrerDossierData();
    // Relative paths used later resolve against the program folder. A failure is only logged, as
    // the paths built in this module start from the stored folders.
    if (!QDir::setCurrent(m_dossierProgramme))
        qCWarning(journalDataModule).noquote()
            << "The current folder could not be set to" << QDir::toNativeSeparators(m_dossierProgramme);
    if (m_services.telechargerFichiersManquants)
        m_services.telechargerFichiersManquants();
    ConnexionsAutorisees = true;

    QString erreurMotDePasse;
    // Loaded before ConnecterBase, which may ask for the administrator password when the
    // connection is refused. A problem with the settings file is logged here and does not stop the
    // start.
    varGlob().DefinirMotDePasseAdmin(ChargerMotDePasseAdmin(CheminFichierIni(), &erreurMotDePasse));
    if (!erreurMotDePasse.isEmpty())
        qCWarning(journalDataModule).noquote() << erreurMotDePasse;

    if (!ConnecterBase()) {
        // The reason was shown, saying that the program stops here.
        Echouer(TexteFinConnexion);
        return;
    }
    // Gives these three datasets their starting queries again now that the connection and the
    // rules are in place, before the upgrade runs.
    for (auto [dataset, sql] :
         {std::pair{&tEntSuiviEnvoye, SqlEntSuiviEnvoye}, std::pair{&tEntSuiviAEnvoyer, SqlEntSuiviAEnvoyer},
          std::pair{&tDetStructsTables, QStringLiteral("select * from Det_Structs_Tables")}})
        dataset->SetSQL(sql);
    AnnulerEditionChamp = false;
    // ConnecterBase left the main connection open. The upgrade starts with the connections closed,
    // and gets the same function in its options to close them again when it needs to.
    DeconnecterTout();

    OptionsMiseAJourSchema options;
    options.dossierScripts = m_dossierProgramme;
    options.deconnecterTout = [this] { DeconnecterTout(); };
    try {
        MettreAJourSchemaBase(*m_sgbd, sqlConnectionTachePrincipale, options);
    } catch (const ErreurBaseDeDonnees& erreur) {
        // The same text goes to the user and, through Echouer, into the stored reason. Echouer
        // also removes the server object, so no later call works on a schema upgraded halfway.
        const QString message =
            QStringLiteral("The database could not be brought up to date:\n%1").arg(erreur.Message());
        Signaler(BoiteMessage::Genre::Erreur, message);
        Echouer(message);
        return;
    }
    // From here on the window's thread uses these connections, and waits while they do: a statement
    // past a short bound is stopped on the server, not after the long time the upgrade may need.
    if (m_codeSGBD == SGBD::CodeMySQL)
        for (QSqlDatabase* connexion :
             {&sqlConnectionTachePrincipale, &sqlConnectionTachePrincipaleTDestinataires}) {
            BorneRequete::DefinirBorne(*connexion, std::chrono::seconds(SGBDMySQL::DelaiReponseFenetreS));
            connexion->close();
            SGBDMySQL::DefinirDelaiLecture(*connexion, SGBDMySQL::DelaiLectureFenetreS);
        }
    // Set last, after the upgrade and the bounds: BornerFinSession relies on it to touch the
    // connections of a completed start only.
    m_demarre = true;
}

void TdmProg::AnnoncerFinSession()
{
    // These calls act on the program's shared waits, orders and bounds, not on this module, so
    // they apply to work on other connections as well. BornerFinSession adds the module's own two
    // connections.
    ServeurIndisponible::NePlusAttendre();
    SessionServeur::AbregerOrdres();
    BorneRequete::BornerToutes(std::chrono::seconds(SGBDMySQL::DelaiFinSessionS));
}

void TdmProg::BornerFinSession()
{
    // Done before the test below, so the announcement is made for the other database kinds and for
    // a start that failed too.
    AnnoncerFinSession();
    if (m_codeSGBD != SGBD::CodeMySQL || !m_demarre)
        return;
    for (QSqlDatabase* connexion :
         {&sqlConnectionTachePrincipale, &sqlConnectionTachePrincipaleTDestinataires})
        BorneRequete::DefinirBorne(*connexion, std::chrono::seconds(SGBDMySQL::DelaiFinSessionS));
}

void TdmProg::Echouer(const QString& raison)
{
    // The reason is stored first, then the datasets and the objects built on the server are
    // released, and the connections are closed last, when nothing uses them any more. The
    // connections stay registered until SupprimerConnexions.
    m_erreurDemarrage = raison;
    m_demarre = false;
    LibererObjetBase();
    DeconnecterTout();
}

void TdmProg::Signaler(BoiteMessage::Genre genre, const QString& texte) const
{
    // Without a hook for messages the text goes to the log, so a start without screens still
    // leaves its reason somewhere and is not blocked by a box.
    if (m_services.signaler)
        m_services.signaler(genre, texte);
    else
        qCWarning(journalDataModule).noquote() << texte;
}

void TdmProg::LibererObjetBase()
{
    // Each dataset is closed and given an empty handle. Qt counts a copied QSqlDatabase as a use
    // of the connection, so a handle kept here would make removeDatabase complain later.
    for (DataSet* dataset : DataSets()) {
        dataset->Close();
        dataset->SetConnection(QSqlDatabase());
    }
    // Taken down in the reverse order of construction: the rules use the counters and the server
    // object, and the per-message tables use the counters. They go while what they refer to still
    // exists. Calling this with nothing connected is harmless, as resetting an empty pointer does
    // nothing.
    m_reglesSuivis.reset();
    m_reglesDestinataires.reset();
    m_regles.reset();
    m_filtreSQL.reset();
    m_tablesMessage.reset();
    m_compteurs.reset();
    // Compared before the reset, while the address is still that of a live object. Another
    // module's server object is left published.
    if (::sgbd == m_sgbd.get())
        ::sgbd = nullptr;
    m_sgbd.reset();
    m_dialecte.reset();
}

void TdmProg::LibererInstanceUnique()
{
    // Destroying the QLockFile releases the lock, so another instance can start from this moment
    // even though this process is still running.
    m_verrouInstance.reset();
}

// Returns false in two ways that Demarrer tells apart: when the folder or the file cannot be made,
// the reason is stored and shown; when another process holds the lock, nothing is shown and the
// reason is left as it was.
bool TdmProg::CreerMutexInstanceUnique(const QString& nom)
{
    // mkpath also succeeds when the folder already exists, so this fails only when it is unusable
    // or unnamed.
    if (m_dossierExecution.isEmpty() || !QDir().mkpath(m_dossierExecution)) {
        m_erreurDemarrage = QStringLiteral("The private runtime folder of the program could not be made.");
        Signaler(BoiteMessage::Genre::Erreur, m_erreurDemarrage);
        return false;
    }
    auto verrou = std::make_unique<QLockFile>(m_dossierExecution + nom + QStringLiteral(".lock"));
    // A live holder keeps the lock however old it is; a dead one's lock is taken over.
    verrou->setStaleLockTime(0);
    // A zero delay means one attempt without waiting. LockFailedError says that a live process has
    // the lock; other errors, such as a missing permission, concern the file itself.
    if (!verrou->tryLock(0)) {
        if (verrou->error() != QLockFile::LockFailedError) {
            m_erreurDemarrage = QStringLiteral("The single-instance lock file could not be created in %1.")
                                    .arg(QDir::toNativeSeparators(m_dossierExecution));
            Signaler(BoiteMessage::Genre::Erreur, m_erreurDemarrage);
        }
        return false;
    }
    // The lock lasts as long as this member. Left in the local variable, it would be released on
    // return.
    m_verrouInstance = std::move(verrou);
    return true;
}

void TdmProg::VerifierPrerequisAccesDonnees()
{
    // No data-access components or Access engine here: what matters is which Qt Sql drivers exist.
    ListeFournisseursOleDb = QSqlDatabase::drivers();
    VersionMdac.clear();
    FournisseurJet.clear();
    FournisseurAce.clear();
    // Only a warning: the settings may name another kind of database. PreparerConnexions refuses
    // the start if the driver of the kind actually chosen is missing.
    const QString pilote = SGBD::PiloteQt(SGBD::CodeSQLite);
    if (!ListeFournisseursOleDb.contains(pilote))
        Signaler(BoiteMessage::Genre::Avertissement,
                 QStringLiteral(
                     "The SQLite database driver (%1) is not installed.\nInstalled database drivers:\n%2")
                     .arg(pilote, ListeFournisseursOleDb.join(QLatin1Char('\n'))));
}

bool TdmProg::ConnecterBase()
{
    // A new connection replaces the object and everything built on it.
    LibererObjetBase();
    // Repeats until a connection opens or the user gives up. For a user who is not administrator:
    // refusal, password prompt, administrator mode, settings dialog, new attempt. If that attempt
    // fails too, the mode is already on, so the next turn skips the prompt and goes to the dialog.
    // TenterConnexion rereads the settings file each time, which is how the changes take effect.
    for (;;) {
        QString erreur;
        if (TenterConnexion(erreur))
            break;
        // One box per refusal, saying what comes next. The administrator prompt and the server
        // dialog serve a server that refuses; a file the system refuses is mended outside the
        // program, as its reason says.
        const bool invite =
            !m_fichierRefuse && !varGlob().EstModeAdmin() && m_services.demanderMotDePasseAdmin;
        const bool dialogue =
            !m_fichierRefuse && varGlob().EstModeAdmin() && m_services.afficherParametresServeur;
        // The box must have a reason even if the attempt returned false without one, as when the
        // main connection is not open at its end.
        if (erreur.isEmpty())
            erreur = QStringLiteral("The database could not be reached.");
        Signaler(BoiteMessage::Genre::Erreur, erreur + QLatin1Char('\n') +
                                                  (invite     ? TexteSuiteInvite
                                                   : dialogue ? TexteSuiteDialogue
                                                              : TexteFinConnexion));
        // The hook runs after the box, and administrator mode is switched on only when it accepts
        // the password.
        if (invite && m_services.demanderMotDePasseAdmin())
            varGlob().DefinirModeAdmin(true);
        // Stops on a refused file, a declined or wrong password, or a cancelled dialog. The tests
        // go from left to right, so the dialog opens only for an administrator.
        if (!(invite || dialogue) || !varGlob().EstModeAdmin() || !AfficherParametresServeur())
            return false;
    }

    switch (m_codeSGBD) {
    case SGBD::CodeSQLite:
        m_sgbd = std::make_unique<SGBDSQLite>(this, sqlConnectionTachePrincipale, false);
        break;
    case SGBD::CodeMySQL:
        m_sgbd = std::make_unique<SGBDMySQL>(this, sqlConnectionTachePrincipale, false);
        break;
    // TenterConnexion lets through only SQLite, MySQL and SQL Server, so what remains here is SQL
    // Server. A new kind needs its case both there and here.
    default:
        m_sgbd = std::make_unique<SGBDSQLServer>(this, sqlConnectionTachePrincipale, false);
        break;
    }
    if (dmProg == this)
        ::sgbd = m_sgbd.get();
    // Built in order of dependence: the per-message tables take the counters, and BrancherDataSets
    // hands out the dialect. The rules come last, on datasets that are already closed and attached
    // to the new connection.
    m_dialecte = std::make_shared<DialecteSGBD>(*m_sgbd);
    m_compteurs = std::make_unique<CompteursIdentifiants>(*m_sgbd);
    m_tablesMessage = std::make_unique<TablesMessage>(*m_sgbd, *m_compteurs);
    m_filtreSQL = std::make_unique<FiltreSQL>(*m_sgbd);
    BrancherDataSets();
    InstallerRegles();
    return true;
}

void TdmProg::InstallerRegles()
{
    // The data rules sit on the datasets before any of them opens (the campaign rules declare a
    // calculated field, which needs them closed).
    m_regles = std::make_unique<ReglesDossiersMessages>(
        *m_sgbd, *m_compteurs,
        DataSetsDossiersMessages{tDossiers, tDossiersSelect, tMessages, tMessagesSelect,
                                 tMessagesDossierEnCours, tPiecesJointes, tObjetsMessages, tParamAppli,
                                 tCompteurs});
    // Installer hooks these rules to the datasets. The references passed above are to members of
    // this module, which therefore has to outlive the rules; LibererObjetBase destroys them first.
    m_regles->Installer();

    // One shared way for both rule sets to get a new identifier: the call goes through this module
    // and takes the number on the main connection with the default increment.
    const auto nouvelIndice = [this](const QString& colonne) { return ObtenirNouvelIndice(colonne); };

    ReglesDestinataires::DataSets destinataires;
    destinataires.tDestinataires = &tDestinataires;
    destinataires.tDetStructsTables = &tDetStructsTables;
    destinataires.tFiltresDestinataires = &tFiltresDestinataires;
    destinataires.tListeRouge = &tListeRouge;
    destinataires.tListeRougeDossier = &tListeRougeDossier;
    destinataires.tDomainesExclus = &tDomainesExclus;
    destinataires.tHardBounces = &tHardBounces;
    destinataires.tEntFormatsImports = &tEntFormatsImports;
    destinataires.tDossiers = &tDossiers;
    ReglesDestinataires::Services servicesDestinataires;
    servicesDestinataires.sgbd = m_sgbd.get();
    servicesDestinataires.obtenirNouvelIndice = nouvelIndice;
    // When a declared column changes, the rules call back here and the recipient table follows, so
    // the rules need not know whether a message page is open.
    servicesDestinataires.ouvrirTableDestinataires = [this](const QString& ancienNom,
                                                            const QString& nouveauNom) {
        return ChangerTableDestinataires(ancienNom, nouveauNom);
    };
    // Passed by address: the rules and this module read and write the same old name and cancel
    // flag, so a value set on one side is seen on the other.
    servicesDestinataires.ancienNomChamp = &AncienNomChamp;
    servicesDestinataires.annulerEditionChamp = &AnnulerEditionChamp;
    servicesDestinataires.libellesTypesColonne = LibellesTypesColonne;
    m_reglesDestinataires =
        std::make_unique<ReglesDestinataires>(destinataires, std::move(servicesDestinataires));

    ReglesSuivis::DataSets suivis;
    suivis.tEntSuivis = &tEntSuivis;
    suivis.tEntSuiviAEnvoyer = &tEntSuiviAEnvoyer;
    suivis.tEntSuiviEnvoye = &tEntSuiviEnvoye;
    suivis.tDetSuiviEnvoye = &tDetSuiviEnvoye;
    suivis.tEntFormatsImports = &tEntFormatsImports;
    suivis.tDetFormatsImports = &tDetFormatsImports;
    suivis.tFiltresImport = &tFiltresImport;
    suivis.tModelesImport = &tModelesImport;
    ReglesSuivis::Services servicesSuivis;
    servicesSuivis.sgbd = m_sgbd.get();
    servicesSuivis.obtenirNouvelIndice = nouvelIndice;
    m_reglesSuivis = std::make_unique<ReglesSuivis>(suivis, std::move(servicesSuivis));
}

TablesMessage::Resultat TdmProg::ChangerTableDestinataires(const QString& ancienNom,
                                                           const QString& nouveauNom)
{
    const VarGlob& etat = varGlob();
    TablesMessage::Resultat resultat;
    // With a message page registered, the table is brought in line and reopened through the
    // observer. Without one, only the table is changed, on the connection that tDestinataires
    // uses. The current folder and message come from the global state, not from the caller.
    if (m_observateurDestinataires) {
        resultat = OuvrirTableDestinataires(etat.IndiceDossier, etat.IndiceMessage, ancienNom, nouveauNom,
                                            *m_observateurDestinataires);
    } else {
        // No message page yet: the table is brought in line and the dataset left closed, since its
        // fields no longer match the table.
        tDestinataires.Close();
        resultat = SynchroniserTableDestinataires(
            etat.IndiceMessage, sqlConnectionTachePrincipaleTDestinataires, false, ancienNom, nouveauNom);
    }
    // What an interrupted change of the columns left, found here or by a worker since (an import).
    if (const QStringList reparations = ChangementDeclare::Prendre(); !reparations.isEmpty())
        boiteMessage().information(reparations.join(QLatin1Char('\n')));
    return resultat;
}

void TdmProg::DefinirObservateurTableDestinataires(ObservateurTableDestinataires* observateur)
{
    // Null means that no message page is open, and ChangerTableDestinataires then leaves the
    // dataset closed. The pointer is dereferenced at the next column change, so a page that goes
    // away has to be withdrawn here first.
    m_observateurDestinataires = observateur;
}

void TdmProg::RouvrirFiltresDestinataires()
{
    // Its query names the current message when it opens.
    tFiltresDestinataires.Close();
    tFiltresDestinataires.Open();
}

void TdmProg::RouvrirFiltresImport()
{
    // Its query names the current import row when it opens.
    tFiltresImport.Close();
    tFiltresImport.Open();
}

// One attempt from the settings file to an open main connection. On success the other two
// connections have the same parameters but are not opened here. On failure it returns false with
// the reason in erreur, and m_fichierRefuse tells ConnecterBase whether the settings dialog could
// help.
bool TdmProg::TenterConnexion(QString& erreur)
{
    const FichierIni ini(CheminFichierIni());
    if (!LireFichierIniBase(ini, erreur))
        return false;
    const QString serveur = ini.lireTexte(sectionDatabase, QStringLiteral("Server"));
    const QString base = ini.lireTexte(sectionDatabase, QStringLiteral("Database"));
    const QString type = ini.lireTexte(sectionDatabase, QStringLiteral("Type"));
    const QString securite = ini.lireTexte(sectionDatabase, QStringLiteral("Security"));
    QString utilisateur = ini.lireTexte(sectionDatabase, QStringLiteral("User"));
    QString motDePasse = DebrouillerMotDePasse(ini.lireOctets(sectionDatabase, QStringLiteral("Password")));
    const int code = SGBD::ObtenirCodeSGBD(type);

    // Kinds that cannot be connected to are turned down before PreparerConnexions, so the existing
    // connections and m_codeSGBD stay as they were.
    switch (code) {
    case SGBD::CodeAccess:
        erreur = SGBDAccess::MessageIndisponible();
        return false;
    case SGBD::CodeSQLite:
    case SGBD::CodeMySQL:
    case SGBD::CodeSQLServer:
        break;
    default:
        // Not a kind the program connects to: no attempt.
        erreur =
            QStringLiteral("The settings file %1 names no known database kind in [Database] Type (\"%2\"); "
                           "expected SQLITE, MYSQL or SQL SERVER.")
                .arg(QDir::toNativeSeparators(CheminFichierIni()), type);
        return false;
    }
    if (!PreparerConnexions(code, erreur))
        return false;
    // Stored once the driver is known to exist, but before the open. ConnecterBase picks the
    // server class by it, and the session bounds test it later.
    m_codeSGBD = code;
    // Cleared for each attempt, so a refused file from an earlier one does not hide the prompt or
    // the dialog from a server that refuses now.
    m_fichierRefuse = false;
    // The companions SQLite makes at the open: a refused start leaves none it made behind (made
    // with the refused file's mode, a read-only one would refuse the next start in turn).
    QStringList compagnonsNouveaux;
    // Read before the open, which may itself create or replace these files; it later helps
    // ExpliquerErreurFichier word the reason.
    QStringList compagnonsLectureSeule;
    if (code == SGBD::CodeSQLite)
        compagnonsLectureSeule =
            SGBDSQLite::CompagnonsLectureSeule(DossierData() + QStringLiteral("email.db"));
    if (code == SGBD::CodeSQLite)
        for (const char* suffixe : {"-wal", "-shm"})
            if (const QString compagnon = DossierData() + QStringLiteral("email.db") + QLatin1String(suffixe);
                !QFileInfo::exists(compagnon))
                compagnonsNouveaux.append(compagnon);

    try {
        switch (code) {
        case SGBD::CodeSQLite: {
            const QString dossier = DossierData();
            SGBDSQLite::PreparerFichierPrive(dossier + QStringLiteral("email.db"));
            sqlConnectionTachePrincipale.setDatabaseName(dossier + QStringLiteral("email.db"));
            SGBDSQLite::ConfigurerConnexion(sqlConnectionTachePrincipale);
            break;
        }
        case SGBD::CodeMySQL:
            SGBDMySQL::DefinirServeur(sqlConnectionTachePrincipale, serveur);
            sqlConnectionTachePrincipale.setDatabaseName(base);
            sqlConnectionTachePrincipale.setUserName(utilisateur);
            sqlConnectionTachePrincipale.setPassword(motDePasse);
            break;
        default:
            // Any other value than exactly "SQL SERVER" asks for the integrated login.
            if (securite != QLatin1String("SQL SERVER")) {
                // The comparison is case-sensitive: "sql server" or a missing value also lands
                // here, and the user and password of the file are then not put in the connection
                // string.
                utilisateur.clear();
                motDePasse.clear();
            }
            sqlConnectionTachePrincipale.setDatabaseName(
                SGBDSQLServer::ChaineConnexionOdbc(serveur, base, utilisateur, motDePasse));
            break;
        }
        // Placed after the switch so that the copies get the finished parameters. The recipient
        // and export connections then reach the same database without reading the settings again.
        SGBD::CopierParametresConnexion(sqlConnectionTachePrincipale,
                                        sqlConnectionTachePrincipaleTDestinataires);
        SGBD::CopierParametresConnexion(sqlConnectionTachePrincipale, sqlConnectionTacheExport);
        // The probe runs before the real open and may create the database. It has already written
        // its reason in erreur, so the function returns without going through the handler below.
        if (code == SGBD::CodeMySQL && !SonderServeurMySQL(erreur))
            return false;
        if (!sqlConnectionTachePrincipale.open()) {
            if (code == SGBD::CodeMySQL) {
                // MySQL errors get their own explanation and return directly. The handler below
                // would wrap the text in its general "could not be opened" sentence.
                erreur = SGBDMySQL::ExpliquerErreurConnexion(sqlConnectionTachePrincipale.lastError(),
                                                             sqlConnectionTachePrincipale);
                return false;
            }
            // Thrown so that a failed open ends in the same handler as an exception from the
            // preparation or the write check, with one place that closes and cleans up.
            throw ErreurBaseDeDonnees(sqlConnectionTachePrincipale.lastError());
        }
        if (code == SGBD::CodeSQLite) {
            SGBDSQLite::ConfigurerConnexion(sqlConnectionTachePrincipale);
            // A file opened for reading only, or locked by another program, would let the start
            // go on to its first write and fail there.
            SGBDSQLite::VerifierEcriture(sqlConnectionTachePrincipale);
        }
    } catch (const ErreurBaseDeDonnees& exception) {
        // Closed before the companions are dealt with: SQLite keeps them open while the connection
        // is, and removes them itself at a normal last close.
        sqlConnectionTachePrincipale.close();
        erreur = exception.Message().isEmpty() ? QStringLiteral("The database could not be reached.")
                                               : exception.Message();
        if (code == SGBD::CodeSQLite) {
            // Tells ConnecterBase to offer neither the password prompt nor the server dialog, so
            // the start ends with this message.
            m_fichierRefuse = true;
            for (const QString& compagnon : compagnonsNouveaux)
                SGBDSQLite::SupprimerCompagnonInutilisable(compagnon);
            erreur = SGBDSQLite::ExpliquerErreurFichier(sqlConnectionTachePrincipale.databaseName(),
                                                        exception, compagnonsLectureSeule);
        } else
            erreur =
                QStringLiteral("The database %1 on %2 could not be opened: %3").arg(base, serveur, erreur);
        return false;
    }
    return sqlConnectionTachePrincipale.isOpen();
}

bool TdmProg::SonderServeurMySQL(QString& erreur)
{
    // A server that accepts and never answers must not hold the start for long.
    int codeErreur = 0;
    // Only an unknown database leads further. For any other failure the probe's text stays in
    // erreur for the caller.
    if (SGBDMySQL::SonderServeur(sqlConnectionTachePrincipale, erreur, &codeErreur))
        return true;
    if (codeErreur != SGBDMySQL::ErreurBaseInconnue)
        return false;
    // A new installation names a database nobody made yet: made here when the user may.
    if (!SGBDMySQL::CreerBase(sqlConnectionTachePrincipale, erreur))
        return false;
    Signaler(BoiteMessage::Genre::Information,
             QStringLiteral("The database \"%1\" did not exist on the server %2: it has been created, and "
                            "the program now makes its tables.")
                 .arg(sqlConnectionTachePrincipale.databaseName(),
                      SGBDMySQL::AdresseServeur(sqlConnectionTachePrincipale)));
    // Removes the "unknown database" text of the first probe, then probes again: success is
    // reported only if the database just made can be reached.
    erreur.clear();
    return SGBDMySQL::SonderServeur(sqlConnectionTachePrincipale, erreur);
}

bool TdmProg::LireFichierIniBase(const FichierIni& ini, QString& erreur) const
{
    const QString chemin = QDir::toNativeSeparators(CheminFichierIni());
    if (!QFileInfo::exists(CheminFichierIni()))
        erreur = QStringLiteral("The settings file %1 is missing.").arg(chemin);
    else if (!ini.estCharge())
        erreur = QStringLiteral("The settings file %1 could not be read: %2").arg(chemin, ini.erreur());
    // The result is read from erreur itself, so it must be empty on entry; text left from an
    // earlier step would count as a failure. ConnecterBase passes a fresh string for each attempt.
    return erreur.isEmpty();
}

bool TdmProg::PreparerConnexions(int codeSGBD, QString& erreur)
{
    const QString pilote = SGBD::PiloteQt(codeSGBD);
    if (!QSqlDatabase::isDriverAvailable(pilote)) {
        erreur = QStringLiteral("The database driver %1 is not installed.").arg(pilote);
        return false;
    }
    // A retry with the same kind keeps the three registered connections and only closes them;
    // TenterConnexion then overwrites their parameters. Changing kind needs new ones, because a Qt
    // connection keeps the driver it was made with.
    if (sqlConnectionTachePrincipale.isValid() && sqlConnectionTachePrincipale.driverName() == pilote) {
        DeconnecterTout();
        return true;
    }
    // The old connections go before new ones are added under the same names: addDatabase replaces
    // a name already in use and leaves earlier handles invalid.
    SupprimerConnexions();
    // The first module gets names such as "dmProg1-principale" and the second
    // "dmProg2-principale", so two modules in one process do not take each other's connections.
    const QString prefixe = QStringLiteral("dmProg%1-").arg(m_numero);
    sqlConnectionTachePrincipale = QSqlDatabase::addDatabase(pilote, prefixe + QStringLiteral("principale"));
    sqlConnectionTachePrincipaleTDestinataires =
        QSqlDatabase::addDatabase(pilote, prefixe + QStringLiteral("destinataires"));
    sqlConnectionTacheExport = QSqlDatabase::addDatabase(pilote, prefixe + QStringLiteral("export"));
    if (codeSGBD == SGBD::CodeSQLite)
        for (QSqlDatabase* connexion :
             {&sqlConnectionTachePrincipale, &sqlConnectionTachePrincipaleTDestinataires,
              &sqlConnectionTacheExport})
            SGBDSQLite::ConfigurerConnexion(*connexion);
    return true;
}

void TdmProg::SupprimerConnexions()
{
    for (QSqlDatabase* connexion : {&sqlConnectionTachePrincipale,
                                    &sqlConnectionTachePrincipaleTDestinataires, &sqlConnectionTacheExport}) {
        // The name is kept first because the empty handle assigned below no longer has one. That
        // assignment drops this module's reference, which Qt requires before removeDatabase. A
        // connection that was never made has an empty name and is skipped.
        const QString nom = connexion->connectionName();
        connexion->close();
        *connexion = QSqlDatabase();
        if (!nom.isEmpty() && QSqlDatabase::contains(nom))
            QSqlDatabase::removeDatabase(nom);
    }
}

bool TdmProg::AfficherParametresServeur()
{
    // Without a dialog hook the answer is the same as Cancel, which ends the loop in
    // ConnecterBase.
    return m_services.afficherParametresServeur && m_services.afficherParametresServeur();
}

void TdmProg::DeconnecterTout()
{
    // Closes without removing: names and parameters stay, so a connection can be opened again
    // without rereading the settings. Connections not made yet are skipped, which allows the call
    // after an early failure.
    for (QSqlDatabase* connexion : {&sqlConnectionTachePrincipale,
                                    &sqlConnectionTachePrincipaleTDestinataires, &sqlConnectionTacheExport})
        if (connexion->isValid())
            connexion->close();
}

void TdmProg::DataModuleCreate()
{
    // After a failed start there is no server object, and the query is emptied so that the model
    // list has nothing to run.
    tModelesImport.SetSQL(m_sgbd ? SqlModelesImport : QString());
}

// ---------------------------------------------------------------------------------------------
// Datasets

void TdmProg::PreparerDataSets()
{
    // Every query here is only text: nothing is opened and no connection is needed.
    // BrancherDataSets attaches the connection later, again after each reconnection, and these
    // settings are not repeated then.
    const auto tout = [](const char* table) {
        return QStringLiteral("select * from %1").arg(QLatin1String(table));
    };
    Preparer(tDossiers, QStringLiteral("tDossiers"), tout("Dossiers"), QStringLiteral("Dossiers"));
    Preparer(tDossiersSelect, QStringLiteral("tDossiersSelect"), tout("Dossiers"),
             QStringLiteral("Dossiers"));
    Preparer(tParamAppli, QStringLiteral("tParamAppli"), tout("Parametres"), QStringLiteral("Parametres"));
    Preparer(tMessages, QStringLiteral("tMessages"), tout("Messages"), QStringLiteral("Messages"));
    Preparer(tMessagesSelect, QStringLiteral("tMessagesSelect"), tout("Messages"),
             QStringLiteral("Messages"));
    Preparer(tMessagesDossierEnCours, QStringLiteral("tMessagesDossierEnCours"), tout("Messages"),
             QStringLiteral("Messages"));
    // Sorted in memory, so that a message appended or renamed takes its place by name at once.
    for (DataSet* messages : {&tMessagesSelect, &tMessagesDossierEnCours})
        messages->SetIndexFieldNames({QStringLiteral("Message")});
    // Deleted messages stay in the table with a flag, and the filter hides them in memory while
    // the query reads them all.
    tMessagesSelect.SetFilter([](const DataSet& lignes) { return EstMessageNonSupprime(lignes); });
    tMessagesSelect.SetFiltered(true);
    // No folder is chosen yet. With -1 the list stays empty as long as no message carries that
    // folder number.
    FiltrerMessagesDossierEnCours(-1);
    Preparer(tEntSuivis, QStringLiteral("tEntSuivis"), tout("Ent_Suivis"), QStringLiteral("Ent_Suivis"));
    Preparer(tEntSuiviAEnvoyer, QStringLiteral("tEntSuiviAEnvoyer"), SqlEntSuiviAEnvoyer,
             QStringLiteral("Ent_Suivis"));
    Preparer(tEntSuiviEnvoye, QStringLiteral("tEntSuiviEnvoye"), SqlEntSuiviEnvoye,
             QStringLiteral("Ent_Suivis"));
    Preparer(tDetStructsTables, QStringLiteral("tDetStructsTables"), tout("Det_Structs_Tables"),
             QStringLiteral("Det_Structs_Tables"));
    Preparer(tPiecesJointes, QStringLiteral("tPiecesJointes"), tout("Attachments"),
             QStringLiteral("Attachments"));
    Preparer(tObjetsMessages, QStringLiteral("tObjetsMessages"), tout("ObjetsMessages"),
             QStringLiteral("ObjetsMessages"));
    Preparer(tFiltresDestinataires, QStringLiteral("tFiltresDestinataires"), tout("Filtres_Destinataires"),
             QStringLiteral("Filtres_Destinataires"));
    Preparer(tEntFormatsImports, QStringLiteral("tEntFormatsImports"), tout("Ent_Formats_Imports"),
             QStringLiteral("Ent_Formats_Imports"));
    Preparer(tDetFormatsImports, QStringLiteral("tDetFormatsImports"), tout("Det_Formats_Imports"),
             QStringLiteral("Det_Formats_Imports"));
    Preparer(tCompteurs, QStringLiteral("tCompteurs"), tout("Compteurs"), QStringLiteral("Compteurs"));
    // The recipient table of the open message: its SQL is rebuilt when a message opens.
    Preparer(tDestinataires, QStringLiteral("tDestinataires"), tout("Destinataires1"),
             QStringLiteral("Destinataires1"), true);
    // Replaces the key Preparer took from the catalogue. Paging and row updates depend on this
    // key, and it stays set when OuvrirTableDestinataires moves the dataset to another message's
    // table.
    tDestinataires.SetKeyFields({QStringLiteral("Indice Auto")});
    Preparer(tListeRouge, QStringLiteral("tListeRouge"),
             QStringLiteral("select * from ListeRouge where IdDossier=0 order by Date DESC"),
             QStringLiteral("ListeRouge"), true);
    Preparer(tListeRougeDossier, QStringLiteral("tListeRougeDossier"),
             QStringLiteral("select * from ListeRouge where IdDossier=0 order by Date DESC"),
             QStringLiteral("ListeRouge"), true);
    Preparer(tFiltresImport, QStringLiteral("tFiltresImport"), tout("Filtres_Import"),
             QStringLiteral("Filtres_Import"));
    Preparer(tParamsGenerauxAppli, QStringLiteral("tParamsGenerauxAppli"), tout("ParamsGenerauxAppli"),
             QString::fromLatin1(NomTableParamsGenerauxAppli));
    Preparer(tDetSuiviEnvoye, QStringLiteral("tDetSuiviEnvoye"), QStringLiteral("SELECT * FROM Det_Suivis"),
             QStringLiteral("Det_Suivis"), true);
    // The detail screen gives it either a campaign's own table (keyed by Indice Email) or
    // Det_Suivis, which has no key: its first index names a campaign's row. Without a key that
    // the table has, the rows could neither be paged nor found again.
    tDetSuiviEnvoye.BeforeOpen = [](DataSet& detail) {
        // Finds the campaign table after "from", with or without an opening bracket, double quote
        // or backquote, in any letter case. "select * from [DetStat42]" captures DetStat42; "from
        // Det_Suivis" and "from DetStat42x" do not match. Static, so the expression is compiled
        // once.
        static const QRegularExpression table(QStringLiteral(R"(\bfrom\s+[\["`]?(DetStat\d+)\b)"),
                                              QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch detStat = table.match(detail.SQL());
        const QString nom = detStat.hasMatch() ? detStat.captured(1) : QStringLiteral("Det_Suivis");
        // Set at each opening, as the screen may have changed the SQL since the last one.
        // DetStat42 is keyed by Indice Email alone; Det_Suivis holds several campaigns, so its key
        // begins with Indice Suivi.
        detail.SetUpdateTable(nom);
        detail.SetKeyFields(detStat.hasMatch()
                                ? QStringList{QStringLiteral("Indice Email")}
                                : QStringList{QStringLiteral("Indice Suivi"), QStringLiteral("Indice Email"),
                                              QStringLiteral("Read")});
    };
    Preparer(tDestinatairesProb, QStringLiteral("tDestinatairesProb"), tout("DestinatairesProb"),
             QStringLiteral("DestinatairesProb"), true);
    Preparer(tDomainesExclus, QStringLiteral("tDomainesExclus"),
             QStringLiteral("select * from ExcludedDomains order by Domain"),
             QStringLiteral("ExcludedDomains"));
    Preparer(tModelesImport, QStringLiteral("tModelesImport"), SqlModelesImport,
             QStringLiteral("Ent_Formats_Imports"));
    Preparer(tHardBounces, QStringLiteral("tHardBounces"),
             QStringLiteral("select * from HardBounces order by Email"), QStringLiteral("HardBounces"), true);
}

void TdmProg::FiltrerMessagesDossierEnCours(int indiceDossier)
{
    // The folder number is captured by value, so the filter stays valid after this call, and
    // another folder needs a new call. A row without the field or with a null folder is left out.
    tMessagesDossierEnCours.SetFilter([indiceDossier](const DataSet& lignes) {
        const ChampDonnees* dossier = lignes.FindField(QStringLiteral("Indice Dossier"));
        return EstMessageNonSupprime(lignes) && dossier && !dossier->IsNull() &&
               dossier->AsInteger() == indiceDossier;
    });
    tMessagesDossierEnCours.SetFiltered(true);
    // A closed dataset takes the filter at its next opening; an open one is refreshed so that its
    // rows match the new folder at once.
    if (tMessagesDossierEnCours.Active())
        tMessagesDossierEnCours.Refresh();
}

void TdmProg::BrancherDataSets()
{
    for (DataSet* dataset : DataSets()) {
        dataset->Close();
        dataset->SetDialect(m_dialecte);
        // The recipient table has a connection to itself; every other dataset shares the main one,
        // and none is put on the export connection. The dataset is closed first, since its rows
        // belong to the former connection.
        dataset->SetConnection(dataset == &tDestinataires ? sqlConnectionTachePrincipaleTDestinataires
                                                          : sqlConnectionTachePrincipale);
    }
}

// ---------------------------------------------------------------------------------------------
// Identifiers and per-message tables

CompteursIdentifiants& TdmProg::Compteurs() const
{
    // Also serves as the guard of the methods below. The counters, table helper and filter builder
    // are made together in ConnecterBase and released together, so when the counters exist the
    // other two can be used.
    if (!m_compteurs)
        throw ErreurBaseDeDonnees(QStringLiteral("The database is not connected."));
    return *m_compteurs;
}

int TdmProg::ObtenirNouvelIndice(const QString& colonne, int increment)
{
    return ObtenirNouvelIndice(colonne, sqlConnectionTachePrincipale, increment);
}

int TdmProg::ObtenirNouvelIndice(const QString& colonne, const QSqlDatabase& connexion, int increment)
{
    return Compteurs().ObtenirNouvelIndice(colonne, connexion, increment);
}

QString TdmProg::ObtenirNomTableDestinataires(int indiceMessage, bool test)
{
    // Static, so the name can be asked for without a connected database.
    return TablesMessage::ObtenirNomTableDestinataires(indiceMessage, test);
}

QString TdmProg::ObtenirNomTableDetStat(int indiceSuivi)
{
    return TablesMessage::ObtenirNomTableDetStat(indiceSuivi);
}

TablesMessage::Resultat TdmProg::SynchroniserTableDestinataires(int indiceMessage,
                                                                const QSqlDatabase& connexion, bool test,
                                                                const QString& ancienNom,
                                                                const QString& nouveauNom)
{
    // Called for its exception only: without a connection it throws a clear error before
    // m_tablesMessage is dereferenced. The methods below do the same.
    Compteurs();
    return m_tablesMessage->SynchroniserTableDestinataires(indiceMessage, connexion, test, ancienNom,
                                                           nouveauNom);
}

void TdmProg::SynchroniserTableDetStat(int indiceSuivi)
{
    Compteurs();
    m_tablesMessage->SynchroniserTableDetStat(indiceSuivi);
}

int TdmProg::EnregistrerStructureTable(const QSqlDatabase& connexion, const QString& table,
                                       const QString& nomDeclaration)
{
    Compteurs();
    return m_tablesMessage->EnregistrerStructureTable(connexion, table, nomDeclaration);
}

TablesMessage::FiltreStructure TdmProg::FiltrerStructureTable(const QString& table,
                                                              const QSqlDatabase& connexion)
{
    Compteurs();
    // Computed before the dataset is touched: if it throws, tDetStructsTables keeps its former
    // query and stays as it was.
    TablesMessage::FiltreStructure resultat = m_tablesMessage->FiltrerStructureTable(table, connexion);
    // The filter is part of the query: the declared columns are edited through this dataset.
    tDetStructsTables.Close();
    // The dataset leaves the connection BrancherDataSets gave it and stays on the caller's until
    // it is set again. That connection must therefore remain usable as long as the dataset is
    // open.
    tDetStructsTables.SetConnection(connexion);
    tDetStructsTables.SetSQL(QStringLiteral("select * from Det_Structs_Tables where ") + resultat.filtre);
    tDetStructsTables.Open();
    return resultat;
}

TablesMessage::Resultat TdmProg::OuvrirTableDestinataires(int indiceDossier, int indiceMessage,
                                                          const QString& ancienNom, const QString& nouveauNom,
                                                          ObservateurTableDestinataires& observateur)
{
    Compteurs();
    // Rows written through the dataset go to this message's table, not the one it was made for.
    tDestinataires.SetUpdateTable(ObtenirNomTableDestinataires(indiceMessage));
    // The work runs on the connection tDestinataires was attached to, and the observer stands for
    // the page showing the table. The update table is set before this call so that it is right by
    // the time the dataset opens.
    return m_tablesMessage->OuvrirTableDestinataires(sqlConnectionTachePrincipaleTDestinataires,
                                                     indiceDossier, indiceMessage, ancienNom, nouveauNom,
                                                     observateur);
}

QString TdmProg::ConstruireFiltreSQL(const QSqlDatabase& connexion, bool import, int numero) const
{
    Compteurs();
    return m_filtreSQL->ConstruireFiltreSQL(connexion, import, numero);
}

QString TdmProg::ConstruireRequeteDestinataires(const QSqlDatabase& connexion, int indiceMessage,
                                                bool avecListes, bool trie) const
{
    Compteurs();
    return m_filtreSQL->ConstruireRequeteDestinataires(connexion, indiceMessage, avecListes, trie);
}

// ---------------------------------------------------------------------------------------------
// Compaction

void TdmProg::DefinirCompacteur(std::unique_ptr<Compacteur> compacteur)
{
    // Null restores the default, so m_compacteur always points at a compactor and CompacterBase
    // can use it without a test.
    m_compacteur = compacteur ? std::move(compacteur) : std::make_unique<CompacteurJet>();
}

bool TdmProg::CompacterBase()
{
    QString erreur;
    // Returns false when the compaction fails, with the reason only in the log; the caller decides
    // whether to go on.
    if (CompacterFichierBase(DossierData(), *m_compacteur, &erreur))
        return true;
    // No box: the start-up goes on whatever the compaction gave.
    qCWarning(journalDataModule).noquote() << "Database compaction:" << erreur;
    return false;
}

bool TdmProg::CompacterBaseEnTache(ExecuteurTache* executeur)
{
    // The file must not be held by this module's connections while it is compacted. They are not
    // reopened here.
    DeconnecterTout();
    ExecuteurTacheLocal local;
    // Without an executor from the caller, a local one is used. The local executor and the task
    // live on this stack, so Executer has to have finished with the task when it returns; its
    // result is read straight after.
    ExecuteurTache& choisi = executeur ? *executeur : local;
    TacheCompacterDatabase tache([this] { return CompacterBase(); }, choisi);
    choisi.Executer(tache, TitreCompactage);
    return tache.Resultat();
}

// ---------------------------------------------------------------------------------------------
// Start step

void EnregistrerInitialisationDataModule(InitialisationApplication& registre)
{
    // The first function fills the labels at start and the second empties them at the end. The
    // step has to run before a TdmProg is built, because InstallerRegles passes the list to the
    // recipient rules during construction.
    registre.Enregistrer(
        QStringLiteral("LibellesDataModule"), VarGlob::PrioriteVarGlob,
        [] {
            LibellesTypesColonne = {QStringLiteral("Chaines"), QStringLiteral("Oui Non")};
        },
        [] { LibellesTypesColonne.clear(); });
}
