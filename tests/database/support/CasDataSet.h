#pragma once

#include "database/dataset/LecteurPages.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <memory>
#include <vector>

class DataSet;
class SGBD;

// The dataset over a live connection, one table of cases for every kind: a suite derives from it,
// gives its database and makes the tables in its own DDL. Clients (a key drawn by the database, a
// case-blind unique name) and ListeRouge (a key given by the program) start again for each case.
// The large tables, the server's own refusals and the kind's column types stay in the suite of
// their kind.
class CasDataSet : public QObject
{
    Q_OBJECT

protected:
    virtual SGBD& Sgbd() = 0;
    // Drops and makes Clients and ListeRouge, empty.
    virtual void CreerTables() = 0;
    // What the application gives a dataset on this kind before it opens.
    virtual void Preparer(DataSet&) {}
    // Whether the kind reads a double-quoted word as a name (on the others it is a text).
    virtual bool GuillemetsNommentUneColonne() const { return false; }
    // True as the kind stores it in an integer column.
    virtual int VraiStocke() const = 0;
    // A word of the kind's refusal of a duplicate unique value.
    virtual QString MotDoublon() const = 0;

    QSqlDatabase Connexion();
    // Program-flavour SQL on the suite's connection; a failure ends the test run.
    QSqlQuery Executer(const QString& sql);
    // The first field of the first row; invalid when there is none or on error.
    QVariant Valeur(const QString& sql);
    // A date and time as "yyyy-MM-dd HH:mm:ss", whether the kind gives it as text or as a date.
    static QString TexteDateHeure(const QVariant& valeur);
    void Ouvrir(DataSet& dataset, const QString& sql = QStringLiteral("select * from Clients order by Id"));
    // A dataset kept until the case ends, prepared and open.
    DataSet* NouveauDataset(const QString& sql, bool pagine = false);
    // Lignes: Id 1..1000 but 501..600 (900 rows), Email "row<Id>@example.com".
    void CreerLignes();
    // Id and Email of Lignes, in the order of Email.
    QList<LecteurPages::Valeurs> OrdreLignes();
    // A paged dataset on `sql` by pages of `taillePage` rows, open.
    DataSet* DatasetPagine(const QString& sql, int taillePage = 50);

protected Q_SLOTS:
    void init();
    void cleanup();

private Q_SLOTS:
    void navigation();
    void traductionUneSeuleFois_data();
    void traductionUneSeuleFois();
    void editionEcriteParCle();
    void insertionEcriteAvecCleAutomatique();
    void insertionAuMilieuPuisAnnulation();
    void annulationEdition();
    void suppressionEcriteParCle();
    void editionSurDatasetVideInsere();
    void evenementAbandonne_data();
    void evenementAbandonne();
    void beforePostAnnuleEtAbandonne();
    void onNewRecordAnnuleLInsertion();
    void ordreDesEvenements();
    void changementDeDonnees();
    void textesDesChamps();
    void conversionRefuseeGardeLaValeur();
    void champRequis();
    void champCalcule();
    void champLookup();
    void filtre();
    void indexEnMemoire();
    void locate_data();
    void locate();
    void rafraichirRelocaliseParCle();
    void erreurPostAnnuleEtPropage();
    void erreurPostSansGestionnaireResteEnEdition();
    void ligneSupprimeeAilleurs();
    void jointureEcritSaTable();
    void sourceLigne();
    void declarationChampManquant();
    void ecritureParCle();
    void editionSansChangementReel();
    void beforePostAbandonneLaissePasDeLigne();
    void rafraichirApresAjoutAilleurs();
    void filtreEtLocate();
    void chargementEnFond_data();
    void chargementEnFond();
    void erreurDeChargementDiteUneFois();
    void fermetureAbandonneeLitToujours();
    void editionPuisRafraichissementEnFond();
    void rafraichissementDiffere_data();
    void rafraichissementDiffere();
    void chargeurSansVerrouDeLaFenetre();
    void nombreAnnonceParTranches();
    void finLueParLeChargeur();
    void finPuisRechercheAvantLaReponse();
    void lignesRetireesAilleurs_data();
    void lignesRetireesAilleurs();
    void ligneTrouveeRetireeAvantSaPage();
    void grilleApresLignesRetireesAilleurs();
    void editionEcritLaLigneEditee();
    void changementDUneLigneRetiree_data();
    void changementDUneLigneRetiree();
    void pagesParDatesEtTextes();
    void localisationEnFond_data();
    void localisationEnFond();
    void lignesMontreesAvantLeurPlace();
    void lignesProvisoiresDansLeCompte_data();
    void lignesProvisoiresDansLeCompte();
    void postPlaceParLeChargeur_data();
    void postPlaceParLeChargeur();
    // The first page with nothing known around it: one statement, whole or the rows there are.
    void premierePageEnUneInstruction_data();
    void premierePageEnUneInstruction();
    void debutDePageLuDAbord_data();
    void debutDePageLuDAbord();
    void debutDePageNeTerminePasLesLignes();
    void premiereLectureCouvreLesLignesPeintes_data();
    void premiereLectureCouvreLesLignesPeintes();
    void colonnesChangeesAilleurs_data();
    void colonnesChangeesAilleurs();

private:
    std::vector<std::unique_ptr<DataSet>> m_datasets;
};
