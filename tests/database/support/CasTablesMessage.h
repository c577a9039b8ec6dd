#pragma once

#include "database/CompteursIdentifiants.h"
#include "database/TablesMessage.h"
#include "support/BaseSchemaTemporaire.h"

#include <QObject>

#include <memory>

// The counters and the per-message tables, one table of cases for every kind: a suite derives from
// it and names the kind. Each case has a database of its own.
class CasTablesMessage : public QObject
{
    Q_OBJECT

protected:
    virtual BaseSchemaTemporaire::Genre genre() const = 0;

private Q_SLOTS:
    void init();
    void cleanup();
    void noms_data();
    void noms();
    void creationDepuisColonnesDeclarees();
    void sansDeclarationEnregistreeEtFiltree();
    void tableTestMemesColonnes();
    void tableTestSansDeclarationPrendCelleDesDestinataires();
    void ajoutEtSuppressionDeColonnes();
    void renommageGardeLesValeurs();
    // A declaration and a table that a change of a column cut short left different: the next
    // opening makes the declaration follow the table, every value kept, and tells the repair once.
    void reparationDepuisLaTable_data();
    void reparationDepuisLaTable();
    void instructionsParGenre_data();
    void instructionsParGenre();
    void nomsDeclaresRefuses();
    void tableDetStat();
    void enregistrerStructureTable();
    void filtrerStructureTableAbsente();
    void libellesMenus_data();
    void libellesMenus();
    void ouvrirTableDestinataires();
    void ouvrirSansDossierCourant();
    void tiragesConcurrents_data();
    void tiragesConcurrents();
    void blocDeNumeros();
    void tableDestinataires();
    void renommageGardeCleEtIndex();
    void tableTestEtRequete();
    void tableDetStatCreeeEnMemeTemps();

protected:
    std::unique_ptr<BaseSchemaTemporaire> m_base;
    std::unique_ptr<CompteursIdentifiants> m_compteurs;
    std::unique_ptr<TablesMessage> m_tables;
};
