#pragma once

#include "database/dataset/DataSet.h"
#include "support/BaseSchemaTemporaire.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

class CompteursIdentifiants;
class DialecteSQL;
class ReglesDossiersMessages;

// The datasets of folders, messages, attachments, objects, settings and counters over a database
// with every fixed table, set up as the data module sets them, with their data rules installed.
// The current folder is moved to "<private root>/application" for the fixture's life, so that
// default body files land in "<private root>/messages/".
class FixtureReglesDossiersMessages
{
public:
    // The workstation of the settings rows the fixture writes (see VarGlob::DonnerNomPoste).
    static const QString Poste;

    explicit FixtureReglesDossiersMessages(BaseSchemaTemporaire::Genre genre);
    // Another workstation on the same database: its own connection, datasets, counters and rules
    // (the application state stays the process's one). Destroy it before the first.
    explicit FixtureReglesDossiersMessages(FixtureReglesDossiersMessages& premier);
    ~FixtureReglesDossiersMessages();
    FixtureReglesDossiersMessages(const FixtureReglesDossiersMessages&) = delete;
    FixtureReglesDossiersMessages& operator=(const FixtureReglesDossiersMessages&) = delete;

    // Empty when ready; the reason otherwise.
    const QString& Erreur() const { return m_erreur; }
    BaseSchemaTemporaire& Base() { return *m_base; }
    // This workstation's object; the setup helpers below run on the first workstation's.
    SGBD& Sgbd() { return *m_sgbd; }
    CompteursIdentifiants& Compteurs() { return *m_compteurs; }
    QString Racine() const { return m_racine.path(); }

    QVariant Lire(const QString& sql) { return m_base->Lire(sql); }
    void Executer(const QString& sql) { m_base->Executer(sql); }
    int Compteur(const QString& colonne);
    void FixerCompteur(const QString& colonne, int valeur);

    void AjouterDossier(int indice, const QString& nom, bool supprime = false);
    // A message with body paths of its own (no default file is made for it).
    void AjouterMessage(int indice, int indiceDossier, const QString& nom, bool supprime = false);
    // A settings row of Poste with these columns (program SQL) and literals.
    void AjouterParametres(const QString& colonnes = {}, const QString& valeurs = {});
    void AjouterPieceJointe(int indiceMessage, const QString& chemin);
    // Opens tDossiersSelect on that folder; false when it is not there.
    bool ChoisirDossier(int indiceDossier);

    DataSet tDossiers, tDossiersSelect, tMessages, tMessagesSelect, tMessagesDossierEnCours, tPiecesJointes,
        tObjetsMessages, tParamAppli, tCompteurs;

private:
    void Installer();
    void Preparer(DataSet& dataset, const QString& table, const QStringList& cles);

    QTemporaryDir m_racine;
    QString m_dossierInitial;
    std::unique_ptr<BaseSchemaTemporaire> m_basePropre;
    BaseSchemaTemporaire* m_base = nullptr;
    std::unique_ptr<SGBD> m_sgbdPropre;
    SGBD* m_sgbd = nullptr;
    std::shared_ptr<const DialecteSQL> m_dialecte;
    std::unique_ptr<CompteursIdentifiants> m_compteurs;
    std::unique_ptr<ReglesDossiersMessages> m_regles;
    QString m_erreur;
};
