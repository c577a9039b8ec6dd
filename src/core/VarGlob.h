#pragma once

#include "core/Encodages.h"
#include "core/TableLibelles.h"

#include <QString>

#include <memory>

class InitialisationApplication;
class ObservateurVarGlob;

// The application state: who and where this workstation is, which folder and message are open,
// administrator mode, the tracking server, the charset catalogue and two label tables. Modules
// read the fields directly; the fields the main window shows change through the setters.
// There is one instance for the program (varGlob()); tests may build their own.
class VarGlob
{
public:
    static constexpr int PrioriteVarGlob = 30;

    VarGlob();
    VarGlob(const VarGlob&) = delete;
    VarGlob& operator=(const VarGlob&) = delete;

    bool ModeAdmin = false;
    QString NomDossier;
    qint32 IndiceDossier = -1;
    QString NomMessage;
    qint32 IndiceMessage = -1;
    qint32 IndiceStructureTable = 0;
    qint32 IdNumber = 0;
    QString TitreMessage;
    QString NomUtilisateur;
    QString NomOrdinateur;
    // Set by the data module from the settings file; never logged or shown.
    QString MotDePasseAdmin;
    QString UrlServeurSuivi;
    bool ServeurSuiviParDefaut = false;
    qint32 IndicePoste = 0;
    Encodages CatalogueEncodages;
    TableLibelles LibellesStatutsSuivi;
    TableLibelles LibellesOperateurs;

    // The main window while it exists; null otherwise. Not owned.
    void DefinirObservateur(ObservateurVarGlob* observateur) { Observateur = observateur; }

    void DefinirDossierCourant(const QString& nom);
    void DefinirMessageCourant(const QString& nom);
    void DefinirTitreMessage(const QString& titre);
    // The address is kept without leading and trailing blanks and control characters.
    void DefinirServeurSuivi(const QString& adresse, bool parDefaut);
    // The unsubscribe page of the tracking server.
    QString DonnerUrlRetourSuivi() const;

    // Host name up to its first "."; EMAIL_COMPUTER_NAME, when set (even empty), stands for it so
    // that tests can simulate several workstations. Empty when it cannot be read.
    static QString LireNomOrdinateur();
    // Login name of the process's user; EMAIL_USER_NAME, when set, stands for it. Empty when it
    // cannot be read.
    static QString LireNomUtilisateur();
    // NomOrdinateur "-" NomUtilisateur: the key Poste of the workstation's settings row.
    QString DonnerNomPoste() const;

    QString DonnerMotDePasseAdmin() const { return MotDePasseAdmin; }
    void DefinirMotDePasseAdmin(const QString& motDePasse) { MotDePasseAdmin = motDePasse; }
    void DefinirModeAdmin(bool actif) { ModeAdmin = actif; }
    bool EstModeAdmin() const { return ModeAdmin; }
    void DefinirIndicePoste(qint32 indice) { IndicePoste = indice; }
    qint32 DonnerIndicePoste() const { return IndicePoste; }
    // IndicePoste in decimal, without the locale.
    QString DonnerTexteIndicePoste() const;

    // Makes the instance varGlob() returns (null: none); returns the previous one. The start step
    // and tests use it.
    static std::unique_ptr<VarGlob> Installer(std::unique_ptr<VarGlob> instance);

private:
    ObservateurVarGlob* Observateur = nullptr;
};

// The program's one instance. It is made by the start step "VarGlob"; code that runs without the
// start sequence (tests of other areas) gets one made on first use.
VarGlob& varGlob();

// Registers the step "VarGlob" (priority 30) that makes the instance at start and frees it at the
// end.
void EnregistrerInitialisationVarGlob(InitialisationApplication& registre);
