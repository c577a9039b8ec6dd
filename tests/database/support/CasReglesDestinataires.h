#pragma once

#include "support/BaseSchemaTemporaire.h"
#include "support/PosteReglesDestinataires.h"
#include "support/RaisonsRelevees.h"

#include <QObject>
#include <QVariant>

#include <memory>

class BoiteMessageScriptee;

// Data rules of recipients, declared columns, filter rules and exclusion lists, one table of cases
// for every kind: a suite derives from it and names the kind. One workstation (alice) on a fresh
// database for each case, scripted message boxes, the screen calls recorded.
class CasReglesDestinataires : public QObject
{
    Q_OBJECT

protected:
    virtual BaseSchemaTemporaire::Genre genre() const = 0;
    // The suite's other workstations go before the database.
    virtual void LibererAutresPostes() {}

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void destinataireNormalise();
    void destinataireDUnImport();
    void adresseInvalideResteEnEdition_data();
    void adresseInvalideResteEnEdition();
    void messageEnCoursEnvoi_data();
    void messageEnCoursEnvoi();
    void destinataireDejaAtteint();
    void suppressionDestinataire_data();
    void suppressionDestinataire();

    void colonneDeclareeRenommeeRetailleeSupprimee();
    void colonneRefusee_data();
    void colonneRefusee();
    void tailleColonne_data();
    void tailleColonne();
    void colonneEmailNonModifiable();
    void colonneOuFiltreDansListeEnvoi_data();
    void colonneOuFiltreDansListeEnvoi();
    void ajoutOuRetailleEchoueRetabli_data();
    void ajoutOuRetailleEchoueRetabli();
    void texteTypeColonne_data();
    void texteTypeColonne();
    void texteTypeColonneStocke_data();
    void texteTypeColonneStocke();
    void texteTypeColonneEnregistree();

    void filtreAccepte();
    void filtreRefuse_data();
    void filtreRefuse();
    void filtreModifieEnDouble();

    void listesAdressesNormalisees_data();
    void listesAdressesNormalisees();
    void domaineExcluNormalise_data();
    void domaineExcluNormalise();
    void doublonRefuseParLaCle_data();
    void doublonRefuseParLaCle();
    void campagnesDansListe();
    void texteStatutBounce_data();
    void texteStatutBounce();
    void refusSansBoite_data();
    void refusSansBoite();
    void reglesRetireesALaDestruction();
    void colonneRetailleeEtRenommee();

protected:
    void ajouterDestinataire(const QString& email);
    void declarer(const QString& nom, int taille);
    void ajouterFiltre(const QString& champ, const QString& operateur, const QString& valeur);
    DataSet& listeAdresses(const QString& nom);
    QVariant lire(const QString& sql) { return m_base->Lire(sql); }

    std::unique_ptr<BaseSchemaTemporaire> m_base;
    BoiteMessageScriptee* m_boites = nullptr;
    RaisonsRelevees m_raisons;
    EcransEnregistres m_ecrans;
    std::unique_ptr<PosteReglesDestinataires> m_poste;
};
