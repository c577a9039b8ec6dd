#pragma once

#include "support/BaseDeTest.h"

#include <QByteArray>
#include <QObject>

class BoiteMessageScriptee;
class InstallationTemporaire;
class TdmProg;

// The data module's start-up, datasets and rules, one table of cases for every kind: a suite
// derives from it and names the kind and the installation's settings file. The starts that reach
// no database, or a setting of one kind only, stay in the suite of their kind.
class CasTdmProg : public QObject
{
    Q_OBJECT

protected:
    virtual BaseDeTest::Genre genre() const = 0;
    // The "email.ini" of an installation on the kind's database.
    virtual QByteArray Ini() const = 0;
    // Before each case: an empty database (a file-less kind starts from a fresh installation).
    virtual void ViderBase() {}
    // The kind's own checks of a module just started.
    virtual void VerifierDemarrage(TdmProg& module, const InstallationTemporaire& installation) = 0;

    BoiteMessageScriptee* m_boite = nullptr;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void demarrageCreeLeSchema();
    void secondeInstanceRefusee();
    void verrouLibereALaFin();
    void deuxPostes();
    void datasetsOuverts();
    void requetesStockeesTraduites();
    void motDePasseAdminParDefaut();
    void ancienMotDePasseBrouilleReecrit();
    void nouveauxIndices();
    void arretLibereTout();
    void domaineExcluNormalise_data();
    void domaineExcluNormalise();
    void colonneDeclaree_data();
    void colonneDeclaree();
    void colonneDeclareeParLObservateur();
    // A rename a kill cut between its declaration and its table: the next start's opening of the
    // message keeps every value, makes the declaration follow the table and says so in one box.
    void renommageInterrompuReparAuDemarrage();
    void reglesSuivisActives();
    void reglesReinstalleesALaReconnexion();
    void filtresRouvertsSurLeCourant();
    void messagesSelectNonSupprimes();
    void messagesDossierEnCours();
    void detailSuiviParTable_data();
    void detailSuiviParTable();
};
