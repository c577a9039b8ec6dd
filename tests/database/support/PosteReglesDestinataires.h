#pragma once

#include "database/EcransDonnees.h"
#include "database/dataset/DataSet.h"

#include <QString>
#include <QStringList>

#include <memory>

class CompteursIdentifiants;
class ReglesDestinataires;
class SGBD;
class TablesMessage;
class VarGlob;
class VerrousAppli;

// Records what the data rules ask of the screens.
class EcransEnregistres : public EcransDonnees
{
public:
    void MajOngletDestinataires() override { appels << QStringLiteral("Destinataires"); }
    void MajOngletListeRouge() override { appels << QStringLiteral("ListeRouge"); }
    void MajOngletListeRougeDossier() override { appels << QStringLiteral("ListeRougeDossier"); }
    void MajOngletDomainesExclus() override { appels << QStringLiteral("DomainesExclus"); }
    void MajOngletBounces() override { appels << QStringLiteral("Bounces"); }
    void DefinirTableDestinatairesARouvrir(bool aRouvrir) override { tableARouvrir = aRouvrir; }
    void AfficherNombreChamps(const QString& texte) override { nombreChamps = texte; }
    bool ConfirmerSuppression(const QString& question) override
    {
        questions << question;
        return reponseSuppression;
    }

    QStringList appels;
    QStringList questions;
    bool reponseSuppression = true;
    bool tableARouvrir = false;
    QString nombreChamps;
};

// One workstation working on message 1 of folder 10 with the recipient rules on its own
// datasets, over a database that holds the fixed tables and a Messages row 1: the recipient
// table "Destinataires1" and its declaration are made, the lock object is this user's. The
// recipient table is brought in line (and the recipient dataset reopened) by TablesMessage, each
// call recorded as "old>new".
class PosteReglesDestinataires
{
public:
    PosteReglesDestinataires(SGBD& sgbd, const QString& utilisateur);
    ~PosteReglesDestinataires();

    // Opens the datasets the rules sit on (the import formats stay closed).
    void Ouvrir();
    // The user columns of the recipient table, with their text lengths ("Ville:40").
    QStringList ColonnesUtilisateur() const;

    SGBD& sgbd;
    std::unique_ptr<VarGlob> etat;
    std::unique_ptr<CompteursIdentifiants> compteurs;
    std::unique_ptr<TablesMessage> tables;
    std::unique_ptr<VerrousAppli> verrous;
    DataSet tDestinataires, tDetStructsTables, tFiltresDestinataires, tListeRouge, tListeRougeDossier,
        tDomainesExclus, tHardBounces, tEntFormatsImports, tDossiers;
    std::unique_ptr<ReglesDestinataires> regles;
    QStringList appelsTable;
    // When set, the next table change fails with this text without touching the table: reported
    // in the result, or thrown as a database error.
    QString echecTableSimule;
    bool echecTableLance = false;
};
