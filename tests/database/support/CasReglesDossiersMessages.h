#pragma once

#include "database/dataset/DataSet.h"
#include "support/BaseSchemaTemporaire.h"
#include "support/FixtureReglesDossiersMessages.h"
#include "support/RaisonsRelevees.h"

#include <QObject>

#include <memory>

class BoiteMessageScriptee;

// The data rules of folders, messages, attachments, referenced objects, settings and counters on
// the fixed tables of a database made by the start-up upgrade, one table of cases for every kind:
// a suite derives from it and names the kind. The cases of two workstations give the second one
// its own connection, datasets, counters and rules.
class CasReglesDossiersMessages : public QObject
{
    Q_OBJECT

protected:
    virtual BaseSchemaTemporaire::Genre genre() const = 0;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void nouveauDossier();
    void nomDeDossier_data();
    void nomDeDossier();
    void nouveauMessage();
    void objetsEnLigne_data();
    void objetsEnLigne();
    void expediteurNullResteNull();
    void nomDeMessage_data();
    void nomDeMessage();
    void messageSansDossierSelectionne();
    void cheminsDeCorpsDonnesGardes();
    void corpsDUneAutreBaseGarde();
    void piecesJointesDuMessageCourant();
    void piecesJointesEtListeEnvoi_data();
    void piecesJointesEtListeEnvoi();
    void tailleDesPiecesJointes_data();
    void tailleDesPiecesJointes();
    void titreAffiche();
    void texteInclure_data();
    void texteInclure();
    void texteTypeCompteTracking_data();
    void texteTypeCompteTracking();
    void nouveauxParametresPoste();
    void parametresGardentLeNomDuPoste();
    void erreurDePostAnnulee_data();
    void erreurDePostAnnulee();
    void compteursRafraichisApresPost();

    // Two workstations: A is the fixture's, B shares its database.
    void memeDossierSurDeuxPostes_data();
    void memeDossierSurDeuxPostes();
    void memeMessageSurDeuxPostes();
    void nouveauMessageStocke();
    void campagneDUnAutrePosteBloqueLesPiecesJointes();
    void numerosDistinctsAvecLeDrapeauDesCompteurs();
    void ligneSupprimeeParUnAutrePoste();
    void parametresDeDeuxPostes();

private:
    QVariant Lire(const QString& sql) { return m_f->Lire(sql); }
    int Compteur(const QString& colonne) { return m_f->Compteur(colonne); }
    // Workstation B (made at its first use, destroyed before A).
    FixtureReglesDossiersMessages& PosteB();

    BoiteMessageScriptee* m_boite = nullptr;
    RaisonsRelevees m_raisons;
    std::unique_ptr<FixtureReglesDossiersMessages> m_f;
    std::unique_ptr<FixtureReglesDossiersMessages> m_b;
    // The fixture's datasets, by their data-module names.
    DataSet *tDossiers = nullptr, *tDossiersSelect = nullptr, *tMessages = nullptr,
            *tMessagesSelect = nullptr, *tPiecesJointes = nullptr, *tObjetsMessages = nullptr,
            *tParamAppli = nullptr, *tCompteurs = nullptr;
};
