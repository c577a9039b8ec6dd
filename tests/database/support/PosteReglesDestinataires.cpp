/*
 * Sets up one user's workstation on message 1: state, counters, recipient table, locks, nine
 * datasets and the rules over them. The constructor makes the table and its declaration first,
 * because the structure filter read next goes into the SQL of tDetStructsTables. It opens no
 * dataset; Ouvrir() does that. The rules then come back to this object through the service
 * lambdas, which use its counters, table object and locks, so it must outlive them.
 */
#include "support/PosteReglesDestinataires.h"

#include "core/VarGlob.h"
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/StructureBase.h"
#include "database/TablesMessage.h"
#include "database/VerrousAppli.h"
#include "database/dataset/DialecteSGBD.h"
#include "database/regles/ReglesDestinataires.h"

#include <utility>

PosteReglesDestinataires::PosteReglesDestinataires(SGBD& base, const QString& utilisateur) : sgbd(base)
{
    etat = std::make_unique<VarGlob>();
    etat->NomUtilisateur = utilisateur;
    etat->IndiceMessage = 1;
    etat->IndiceDossier = 10;
    compteurs = std::make_unique<CompteursIdentifiants>(sgbd);
    tables = std::make_unique<TablesMessage>(sgbd, *compteurs);
    const QSqlDatabase connexion = sgbd.Connexion();
    // Must run before the filter is read and before any dataset opens, since "Destinataires1" may
    // not exist until then.
    tables->SynchroniserTableDestinataires(1, connexion, false);
    const TablesMessage::FiltreStructure structure =
        tables->FiltrerStructureTable(TablesMessage::ObtenirNomTableDestinataires(1, false), connexion);
    // The state carries the same structure number as the filter used below for tDetStructsTables.
    etat->IndiceStructureTable = structure.indiceStructureTable;
    verrous = std::make_unique<VerrousAppli>(sgbd, connexion, *etat);

    auto dialecte = std::make_shared<DialecteSGBD>(sgbd);
    auto preparer = [&](DataSet& dataset, const QString& sql) {
        dataset.SetConnection(connexion);
        dataset.SetDialect(dialecte);
        dataset.SetSQL(sql);
    };
    preparer(tDestinataires, QStringLiteral("select * from Destinataires1"));
    tDestinataires.SetKeyFields({QStringLiteral("Indice Auto")});
    preparer(tDetStructsTables, QStringLiteral("select * from Det_Structs_Tables where ") + structure.filtre);
    preparer(tFiltresDestinataires, QStringLiteral("select * from Filtres_Destinataires"));
    // Two views of one table: IdDossier=0 here, and 10 for the next dataset, the folder set in the
    // state above.
    preparer(tListeRouge, QStringLiteral("select * from ListeRouge where IdDossier=0 order by Date DESC"));
    preparer(tListeRougeDossier,
             QStringLiteral("select * from ListeRouge where IdDossier=10 order by Date DESC"));
    preparer(tDomainesExclus, QStringLiteral("select * from ExcludedDomains order by Domain"));
    preparer(tHardBounces, QStringLiteral("select * from HardBounces order by Email"));
    preparer(tEntFormatsImports, QStringLiteral("select * from Ent_Formats_Imports"));
    preparer(tDossiers, QStringLiteral("select * from Dossiers"));

    ReglesDestinataires::DataSets datasets;
    datasets.tDestinataires = &tDestinataires;
    datasets.tDetStructsTables = &tDetStructsTables;
    datasets.tFiltresDestinataires = &tFiltresDestinataires;
    datasets.tListeRouge = &tListeRouge;
    datasets.tListeRougeDossier = &tListeRougeDossier;
    datasets.tDomainesExclus = &tDomainesExclus;
    datasets.tHardBounces = &tHardBounces;
    datasets.tEntFormatsImports = &tEntFormatsImports;
    datasets.tDossiers = &tDossiers;

    ReglesDestinataires::Services services;
    services.sgbd = &sgbd;
    services.etat = etat.get();
    services.obtenirNouvelIndice = [this](const QString& colonne) {
        return compteurs->ObtenirNouvelIndice(colonne, sgbd.Connexion(), 1);
    };
    services.ouvrirTableDestinataires = [this](const QString& ancienNom, const QString& nouveauNom) {
        // Noted before the simulated failure is looked at, so failed calls are recorded too:
        // "Ville" changed to "Cite" gives "Ville>Cite".
        appelsTable << ancienNom + QLatin1Char('>') + nouveauNom;
        if (!echecTableSimule.isEmpty()) {
            // Takes the text and empties it in one step, so the failure strikes one call and the
            // next one does the real change. echecTableLance is not reset and keeps its value for
            // later failures.
            const QString erreur = std::exchange(echecTableSimule, QString());
            if (echecTableLance)
                throw ErreurBaseDeDonnees(erreur);
            TablesMessage::Resultat echec;
            echec.erreur = erreur;
            return echec;
        }
        // The dataset is closed while the table's columns may change and reopened afterwards to
        // read the new ones. It is reopened even when the result carries an error.
        tDestinataires.Close();
        TablesMessage::Resultat resultat =
            tables->SynchroniserTableDestinataires(1, sgbd.Connexion(), false, ancienNom, nouveauNom);
        tDestinataires.Open();
        return resultat;
    };
    // Reads the pointer at each call instead of keeping a copy.
    services.verrous = [this] { return verrous.get(); };
    regles = std::make_unique<ReglesDestinataires>(datasets, std::move(services));
}

PosteReglesDestinataires::~PosteReglesDestinataires()
{
    // The rules go first, as they were given pointers to the datasets and services that reach the
    // locks and the state. The datasets are closed next, and the locks go while the state they
    // were built on is still alive: the members are destroyed after this body.
    regles.reset();
    for (DataSet* dataset :
         {&tDestinataires, &tDetStructsTables, &tFiltresDestinataires, &tListeRouge, &tListeRougeDossier,
          &tDomainesExclus, &tHardBounces, &tEntFormatsImports, &tDossiers})
        dataset->Close();
    verrous.reset();
}

void PosteReglesDestinataires::Ouvrir()
{
    // Rows a test inserts between construction and this call are therefore read by these datasets.
    for (DataSet* dataset : {&tDestinataires, &tDetStructsTables, &tFiltresDestinataires, &tListeRouge,
                             &tListeRougeDossier, &tDomainesExclus, &tHardBounces, &tDossiers})
        dataset->Open();
}

QStringList PosteReglesDestinataires::ColonnesUtilisateur() const
{
    // The five columns left out of the answer. The comparison ignores case, so "EMAIL" is left out
    // as well; the others keep the order in which they were read.
    static const QStringList fixes = {QStringLiteral("Indice Auto"), QStringLiteral("Indice Message"),
                                      QStringLiteral("Indice Import"), QStringLiteral("Email"),
                                      QStringLiteral("Domaine")};
    QStringList colonnes;
    for (const ColonneExistante& colonne :
         LireColonnesTable(sgbd, sgbd.Connexion(), TablesMessage::ObtenirNomTableDestinataires(1, false)))
        if (!fixes.contains(colonne.nom, Qt::CaseInsensitive))
            colonnes << colonne.nom + QLatin1Char(':') + QString::number(colonne.taille);
    return colonnes;
}
