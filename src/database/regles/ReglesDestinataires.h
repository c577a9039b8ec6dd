#pragma once

#include "database/TablesMessage.h"
#include "database/dataset/DataSet.h"
#include "database/regles/GestionnairesInstalles.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class EcransDonnees;
class SGBD;
class VarGlob;
class VerrousAppli;

// The data rules of the recipients of the open message, of its declared recipient columns and
// filter rules, and of the four exclusion lists (global and folder remove lists, excluded domains,
// hard bounces). The object installs its handlers on the datasets it is given (and removes them
// when it dies), so that no screen can post around them.
//
// Every stored address is trimmed, lower-cased and valid; an excluded domain is a bare domain; a
// recipient list cannot change while a campaign of its message runs or is queued; a recipient a
// queued campaign has already reached cannot change; recipients, columns and filter rules change
// under the edit-recipients lock. A declared column and the recipient table stay in step: a name
// that cannot become a column is refused before the post, and when the table change of a new,
// renamed, resized or removed column fails the declaration (and the filter rules the change
// removed) are put back and the error told.
//
// A refusal throws Abandon with its reason (text and kind of box) for the screen to show; the
// rules show nothing. The confirmation of a recipient's deletion is asked through EcransDonnees.
//
// Main thread only. Values reach SQL through the SGBD object's literal functions.
class ReglesDestinataires
{
public:
    // The datasets the rules sit on (null: that dataset gets no rules) and the two they only
    // read: the import format being worked on and the folders (current row: the open folder).
    struct DataSets
    {
        DataSet* tDestinataires = nullptr;
        DataSet* tDetStructsTables = nullptr;
        DataSet* tFiltresDestinataires = nullptr;
        DataSet* tListeRouge = nullptr;
        DataSet* tListeRougeDossier = nullptr;
        DataSet* tDomainesExclus = nullptr;
        DataSet* tHardBounces = nullptr;
        DataSet* tEntFormatsImports = nullptr;
        DataSet* tDossiers = nullptr;
    };

    // What the rules need from the data module. Members left empty take the default given.
    struct Services
    {
        // Required: the application's database object.
        SGBD* sgbd = nullptr;
        // The application state (current message, structure, folder). Default: varGlob().
        VarGlob* etat = nullptr;
        // Required: a new number of an identifier counter, drawn by 1.
        std::function<int(const QString& colonne)> obtenirNouvelIndice;
        // Required: brings the recipient table in line with the declaration and reopens the
        // recipient dataset; after a rename the two names carry the values over. A failure is a
        // result with an error, or a thrown ErreurBaseDeDonnees.
        std::function<TablesMessage::Resultat(const QString& ancienNom, const QString& nouveauNom)>
            ouvrirTableDestinataires;
        // The lock object. Default: the program's `verrousAppli`. While there is none (before the
        // main window shows) the lock and sending-list tests let everything pass.
        std::function<VerrousAppli*()> verrous;
        // The sending-list refusal (throws Abandon with its reason). Default: the information
        // "Function not available because the message is in the sending list" when the current
        // message has a campaign of Status 9 or less.
        std::function<void(DataSet&)> verifierMessageHorsEnvoi;
        // Writes pending cached changes of a dataset back. Default: nothing (datasets write at
        // each post and delete).
        std::function<void(DataSet&)> appliquerMisesAJour;
        // Where the column-edit state lives (the data module's members). Default: in this object.
        QString* ancienNomChamp = nullptr;
        bool* annulerEditionChamp = nullptr;
        // Display texts of a declared column's type: text, then yes/no. Default: "Chaines", "Oui Non".
        QStringList libellesTypesColonne;
    };

    // The operators a recipient filter rule may use (the add-filter dialog's list).
    static const QStringList OperateursFiltre;
    // Names a declared column may not take (compared without case): the fixed and computed
    // columns of the recipient table and its query.
    static const QStringList NomsColonnesReservees;
    // The excluded domain a typed text stands for (a whole address for its domain, the case kept),
    // and why it is refused (empty when it is a valid domain).
    static QString DomaineExclu(const QString& saisi);
    static QString RefusDomaineExclu(const QString& saisi);

    ReglesDestinataires(const DataSets& datasets, Services services);
    // Removes the handlers it installed.
    ~ReglesDestinataires();
    ReglesDestinataires(const ReglesDestinataires&) = delete;
    ReglesDestinataires& operator=(const ReglesDestinataires&) = delete;

    // Why a column name cannot be declared in structure `indiceStructure` (English, shown as is),
    // empty when it can. `ancienNom` is the row's own name during an edit.
    QString RefusNomColonne(const QString& nom, int indiceStructure, const QString& ancienNom) const;

    // --- Handlers (installed by the constructor). ---
    void tDestinatairesNewRecord(DataSet& dataset);
    void tDestinatairesBeforeEdit(DataSet& dataset);
    void tDestinatairesBeforePost(DataSet& dataset);
    void tDestinatairesAfterPost(DataSet& dataset);
    void tDestinatairesAfterCancel(DataSet& dataset);
    void tDestinatairesBeforeDelete(DataSet& dataset);
    void tDestinatairesAfterDelete(DataSet& dataset);

    void tDetStructsTablesNewRecord(DataSet& dataset);
    void tDetStructsTablesBeforeInsert(DataSet& dataset);
    void tDetStructsTablesBeforeEdit(DataSet& dataset);
    void tDetStructsTablesAfterEdit(DataSet& dataset);
    void tDetStructsTablesBeforePost(DataSet& dataset);
    void tDetStructsTablesAfterPost(DataSet& dataset);
    void tDetStructsTablesAfterCancel(DataSet& dataset);
    void tDetStructsTablesBeforeDelete(DataSet& dataset);
    void tDetStructsTablesAfterDelete(DataSet& dataset);
    void tDetStructsTablesBeforeClose(DataSet& dataset);
    // Type codes as TablesMessage::CodeTypeDeclare writes them: the text code (and an older 0)
    // shows the first label, the yes/no code the second, any other code nothing.
    QString tDetStructsTablesTypeGetText(const QVariant& valeur) const;
    // The second label stores the yes/no code, any other text the text code.
    int tDetStructsTablesTypeSetText(const QString& texte) const;

    void tFiltresDestinatairesBeforeOpen(DataSet& dataset);
    void tFiltresDestinatairesNewRecord(DataSet& dataset);
    void tFiltresDestinatairesBeforeChange(DataSet& dataset);
    void tFiltresDestinatairesBeforePost(DataSet& dataset);
    void tFiltresDestinatairesAfterChange(DataSet& dataset);
    void tFiltresDestinatairesAfterCancel(DataSet& dataset);
    void tFiltresDestinatairesBeforeClose(DataSet& dataset);

    void tListeRougeNewRecord(DataSet& dataset);
    void tListeRougeBeforeEdit(DataSet& dataset);
    void tListeRougeBeforePost(DataSet& dataset);
    void tListeRougeDossierBeforePost(DataSet& dataset);
    void tDomainesExclusNewRecord(DataSet& dataset);
    void tDomainesExclusBeforeEdit(DataSet& dataset);
    void tDomainesExclusBeforePost(DataSet& dataset);
    void tHardBouncesNewRecord(DataSet& dataset);
    void tHardBouncesBeforePost(DataSet& dataset);
    static QString tHardBouncesStatusGetText(const QVariant& valeur);

    // The default sending-list refusal.
    void VerifierMessageHorsEnvoi(DataSet& dataset);

private:
    // A declared column as stored, to put back when the table change fails.
    struct LigneDeclaration
    {
        int indiceStructure = 0;
        QString nom;
        QVariant taille;
        QVariant type;
        QVariant obligatoire;
    };
    // A filter rule as stored.
    struct LigneFiltre
    {
        QVariant indiceMessage, champ, operateur, valeur, typeChamp, indice;
    };

    VerrousAppli* Verrous() const;
    // Takes the recipients' edit lock, else aborts with the lock's refusal.
    void VerrouillerEdition();
    void DeverrouillerEdition();
    bool EstMessageEnCoursEnvoi();
    // The campaigns-in-list refusal: Abandon with its reason when any campaign is in the sending list.
    void RefuserSiCampagnesDansListe(DataSet& dataset);
    // Trims and lower-cases Email; Abandon with "Invalid email" when it is not valid.
    void NormaliserAdresse(DataSet& dataset);
    void RafraichirListe(DataSet& dataset, void (EcransDonnees::*majOnglet)());
    void BeforePostListeRouge(DataSet& dataset, int idDossier);
    void Appliquer(DataSet& dataset);

    QString& AncienNomChamp() { return m_services.ancienNomChamp ? *m_services.ancienNomChamp : m_ancienNom; }
    bool& AnnulerEditionChamp()
    {
        return m_services.annulerEditionChamp ? *m_services.annulerEditionChamp : m_annulerEdition;
    }
    int MessageCourant() const;
    QList<LigneFiltre> LireFiltres(const QString& champ) const;
    // Deletes the filter rules of the current message on column `champ`; refreshes their dataset
    // when some went.
    int SupprimerFiltres(const QString& champ);
    void RetablirFiltres(const QList<LigneFiltre>& filtres);
    void InsererDeclaration(const LigneDeclaration& ligne);
    // Runs the table change; on failure undoes `annuler`, brings the table back in line and
    // throws Abandon with the error.
    void ChangerTable(const QString& ancienNom, const QString& nouveauNom,
                      const std::function<void()>& annuler);

    DataSets m_datasets;
    Services m_services;
    QString m_ancienNom;
    bool m_annulerEdition = false;
    // The stored row before the edit or delete of a declared column, and the filter rules a
    // delete removed.
    LigneDeclaration m_declarationAvant;
    bool m_insertionDeclaration = false;
    LigneDeclaration m_declarationSupprimee;
    QList<LigneFiltre> m_filtresSupprimes;
    GestionnairesInstalles m_gestionnaires;
};
