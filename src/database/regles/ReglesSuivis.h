#pragma once

#include "database/dataset/DataSet.h"
#include "database/regles/GestionnairesInstalles.h"

#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class ChampDonnees;
class SGBD;

// The data rules of the campaign rows (all of them, the sending queue, the history), of the
// per-recipient tracking detail and of the import formats (import rows, column mappings, import
// filter rules, saved templates). Installed on the datasets it is given (closed: it declares the
// calculated sent counter and the text handlers); its destructor removes them. Main thread.
//
// The detail's row count is shown once per data change of the whole set (open, refresh, a new
// SQL, a row added or removed), never per cursor move; paged datasets count with one statement.
class ReglesSuivis
{
public:
    struct DataSets
    {
        DataSet* tEntSuivis = nullptr;
        DataSet* tEntSuiviAEnvoyer = nullptr;
        DataSet* tEntSuiviEnvoye = nullptr;
        DataSet* tDetSuiviEnvoye = nullptr;
        DataSet* tEntFormatsImports = nullptr;
        DataSet* tDetFormatsImports = nullptr;
        DataSet* tFiltresImport = nullptr;
        DataSet* tModelesImport = nullptr;
    };

    struct Services
    {
        // Required: the application's database object.
        SGBD* sgbd = nullptr;
        // Required: a new number of an identifier counter, drawn by 1 on the application's
        // connection.
        std::function<int(const QString& colonne)> obtenirNouvelIndice;
        // The opened import source of the import wizard; null (or empty) while there is none.
        std::function<DataSet*()> tableImportee;
        // Writes pending cached changes of a dataset back. Default: nothing (datasets write at
        // each post and delete).
        std::function<void(DataSet&)> appliquerMisesAJour;
    };

    // The operators an import filter rule may use (the add-filter dialog's list).
    static const QStringList OperateursFiltre;

    ReglesSuivis(const DataSets& datasets, Services services);
    ~ReglesSuivis();
    ReglesSuivis(const ReglesSuivis&) = delete;
    ReglesSuivis& operator=(const ReglesSuivis&) = delete;

    // "Finished" for 10, "Cancelled" for 11, empty otherwise.
    static QString ObtenirTexteStatutFin(int status);
    // A campaign status as the campaign rows (fileAttente false) or the queue show it; empty
    // for null and unknown values.
    static QString TexteStatutCampagne(const QVariant& status, bool fileAttente);
    // The sent counter "sent / recipients less excluded" (null counts read as 0).
    static QString TexteCompteurEnvoi(const QVariant& nbSent, const QVariant& nbDestinataires,
                                      const QVariant& exclus);
    // Why a template may not be renamed `nom` ("Field empty", "This model name is already in use");
    // empty when it may.
    static QString RefusNomModele(SGBD& sgbd, const QString& nom, qint64 indiceImport);

    // --- Handlers (installed by the constructor). ---
    void tEntSuivisNewRecord(DataSet& dataset);
    static void CalculerCompteurEnvoi(DataSet& dataset);
    QString TexteTrackingLiens(const ChampDonnees& champ) const;
    static QString tDetSuiviEnvoyeStatusGetText(const QVariant& status);
    void dsDetSuiviEnvoyeDataChange(DataSet& dataset);
    void tEntFormatsImportsBeforePost(DataSet& dataset);
    void tDetFormatsImportsBeforePost(DataSet& dataset);
    void tFiltresImportBeforeOpen(DataSet& dataset);
    void tFiltresImportNewRecord(DataSet& dataset);
    void tFiltresImportBeforePost(DataSet& dataset);
    void tFiltresImportAfterChange(DataSet& dataset);
    void tModelesImportNewRecord(DataSet& dataset);
    void tModelesImportBeforePost(DataSet& dataset);

private:
    void Appliquer(DataSet& dataset);
    // The Indice Import of the current import row; throws when there is none.
    QVariant ImportCourant() const;

    DataSets m_datasets;
    Services m_services;
    QMetaObject::Connection m_connexionDetail;
    GestionnairesInstalles m_gestionnaires;
};
