#pragma once

#include "shell/DialogueOkAnnuler.h"
#include "shell/VerificationVersion.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BpRollover;
class DataSet;
class EmplacementImage;
class LiaisonChamps;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QWidget;

// The settings dialog of the workstation: sending, tracking mailbox, message, online copy and the
// installation's database. The pages edit this workstation's settings row in place (it is in
// edit state while the dialog shows); OK checks the values first and only then saves the database
// page to "email.ini".
class TfParamAppli : public DialogueOkAnnuler
{
    Q_OBJECT

public:
    struct Options
    {
        // "email.ini" of the installation; empty: the data module's.
        QString cheminIni;
        // The data folder holding "ispEn.txt"; empty: the data module's.
        QString dossierData;
        // The only folders the HTML editor search walks; empty: TacheRechercheEditeurs::LieuxDuSysteme().
        QStringList racinesRechercheEditeurs;
        // CA bundle for the mailbox and FTP tests; empty: the system's authorities.
        QString fichierAutorites;
        // The program's own version ("major.minor.release.build"); empty: the build's.
        QString versionProgramme;
        // The program folder the update writes into; empty: the data module's.
        QString dossierProgramme;
        // The update's last steps: the main window's shutdown preparation (timers, listener,
        // sending client), the start of the restart program on the updater (default:
        // RedemarrerParMiseAJour) and the end of the program (default: the application quits).
        std::function<void()> preparerFermeture;
        std::function<void()> redemarrer;
        std::function<void()> terminer;
        // The longest the version check may take, from the list to the version text; none: 15 s.
        std::optional<int> delaiVerificationVersionMs;
    };

    // `parametres`: the settings dataset, positioned on this workstation's row.
    TfParamAppli(QWidget* proprietaire, DataSet& parametres, Options options = {});
    ~TfParamAppli() override;

    // Shown modally on the data module's settings row, which the settings button has put in edit
    // (the button posts or cancels it, then posts demand 11): true when it closed with OK.
    static bool Afficher(QWidget* proprietaire, Options options = {});

    // Demand 11 is the button's (ServicesApplication::SignalerParametresModifies), after the row
    // is saved.

    // The session ends under the dialog (logout, display gone), a box of it open or not: after an
    // OK the database refused, or once the user typed in it, the settings are saved as OK would
    // have, without a box, and the dialog closes with OK; when that save or OK's checks fail, what
    // was typed is kept as a recovery copy, offered at the next opening.
    void TerminerSession();

    bool ValiderParametres();
    bool VerifierAdresseCompteSuivi();

    // --- Version check and update (the update server is AdresseServeurMiseAJour()). ---
    // Starts the check in the background and returns at once; the About page says it is checking
    // until AfficherVersionDisponible shows the answer.
    void VerifierVersionDisponible();
    // Shows whether a newer release exists; shows bpMaj for an administrator when one does.
    void AfficherVersionDisponible(const VerificationVersion::Resultat& resultat);
    bool VerificationVersionEnCours() const { return m_verificationVersion->EnCours(); }
    // The body of a GET of the path on the server, cut at its first NUL; nothing on any error.
    static std::optional<QString> LireTexteHttp(const QString& serveur, const QString& chemin);
    // Versions compared number by number ("4.10" is newer than "4.9"); null when the text holds
    // no version.
    static std::optional<std::array<int, 3>> LireVersion(const QString& texte);
    void bpMajClick();
    const QString& DossierDerniereVersion() const { return m_dossierDerniereVersion; }

    // --- Handlers. ---
    void FormShow() override;
    void FormHide() override;
    void bpOkClick() override { bpValidParametresClick(); }
    void bpCancelClick() override { bpAbandonParametresClick(); }
    void bpValidParametresClick();
    void bpAbandonParametresClick();
    void bpSelectEditeurHTMLClick();
    void bpParcourirClick();
    void bpRechercherClick();
    void bpTestPopClick();
    void bpTestFTPClick();
    // parUtilisateur false: FormShow's call, which only completes a missing port.
    void edTypeCompteTrackingChange(bool parUtilisateur);
    // Each address put in normal form; false (told, the typed text kept) when the field cannot
    // hold the completed address.
    bool edURLFTPExit();
    bool edUrlVisuMailWebExit();
    bool edURLDesabonnementExit();
    void cbSelectTypeSGBDChange();
    void bpTestConnectSgbdClick();
    void bpVerificationClick();

    // --- Controls. ---
    QTabWidget* pageControl;
    QWidget* tabInformation;
    QWidget* tabEnvoi;
    QWidget* tabReception;
    QWidget* tabMessage;
    QWidget* tabWebMail;
    QWidget* tabBaseDeDonnee;
    EmplacementImage* bpValidParametres;
    EmplacementImage* bpAbandonParametres;
    QLineEdit* bpTmp;

    QLabel* affVersion;
    QLabel* affInfosVersionDisponible;
    QLabel* lienSiteWeb;
    QLabel* lienSupport;
    EmplacementImage* bpMaj;

    QLineEdit* DBEdit6;
    QLineEdit* editAdresseEmailReponse;
    QLineEdit* edServeurSmtp;
    EmplacementImage* bpSelectEditeurHTML;
    QLineEdit* DBEdit10;
    QLineEdit* DBEdit11;
    QLineEdit* DBEdit3;
    QLineEdit* DBEdit13;
    QLineEdit* DBEdit14;

    QGroupBox* grpCompteCVL;
    QComboBox* edTypeCompteTracking;
    QLabel* affTypeServeur;
    QLineEdit* edServeurPop;
    QLineEdit* edPortPort;
    QLabel* affAdresseEmailCVL;
    QLineEdit* edAdresseEmailCVL;
    QLabel* affNomUtilisateurEmailCVL;
    QLineEdit* edUtilisateurEmailCVL;
    QLabel* affMotDePasseUtilisateurEmailCVL;
    QLineEdit* edMotDePasseCVL;
    QLabel* affPeriodeLectureEmailCVL;
    QLineEdit* DBEdit19;
    EmplacementImage* bpTestPop;

    QLineEdit* edEditeurHtml;
    EmplacementImage* bpParcourir;
    EmplacementImage* bpRechercher;
    QPlainTextEdit* DBRichEdit1;
    QLineEdit* edURLDesabonnement;

    QLineEdit* edURLFTP;
    QLineEdit* edPortFTP;
    QLineEdit* edUserFTP;
    QLineEdit* edPasswordFTP;
    QLineEdit* edUrlVisuMailWeb;
    EmplacementImage* bpTestFTP;

    QLabel* affTypeBaseDeDonnee;
    QComboBox* cbSelectTypeSGBD;
    QLabel* affSecurite;
    QComboBox* cbSecurite;
    QLabel* affServeur;
    QLineEdit* edServeurSGBD;
    QLabel* affBaseDonnee;
    QLineEdit* edBaseSGBD;
    QLabel* affUtilisateurSGBD;
    QLineEdit* edUtilisateurSGBD;
    QLabel* affPasswordSGBD;
    QLineEdit* edPasswordSGBD;
    EmplacementImage* bpTestConnectSgbd;
    EmplacementImage* bpVerification;
    QGroupBox* grpBoxInfoBaseDeDonnee;

    EmplacementImage* bpSuivant1;
    EmplacementImage* bpSuivant2;
    EmplacementImage* bpSuivant3;
    EmplacementImage* bpSuivant4;
    EmplacementImage* bpSuivant5;
    EmplacementImage* bpPrecedent1;
    EmplacementImage* bpPrecedent2;
    EmplacementImage* bpPrecedent3;
    EmplacementImage* bpPrecedent5;
    EmplacementImage* bpPrecedent6;

    std::unique_ptr<std::vector<std::unique_ptr<BpRollover>>> ListeBoutons;

Q_SIGNALS:
    // The version check has shown its answer.
    void versionVerifiee();

private:
    void CreerPageInformation();
    void CreerPageEnvoi();
    void CreerPageReception();
    void CreerPageMessage();
    void CreerPageWebMail();
    void CreerPageBaseDeDonnee();
    void CreerBoutons();
    void PreparerPageBaseDeDonnee();
    void GarderHauteurPages();
    // OK writes the database page only on a multi-user database, for an administrator.
    bool PageBaseDeDonneeEnregistrable() const;
    // Writes the database page to "email.ini" when this installation is multi-user and the user
    // an administrator; false (with the message shown) when it must not or could not be written.
    bool EnregistrerPageBaseDeDonnee();
    // Posts this workstation's settings row and the installation's; false (the box shown, the rows
    // still in edit) when the database refused.
    bool EnregistrerLignes();
    // TerminerSession's save: the rows posted as OK would, a failure logged and the typing kept in
    // the recovery copy.
    bool EnregistrerEnFin();
    // The user typed in an edit or the opt-out text.
    bool Modifiee() const;
    // The edits' pending texts into the row; false (with the message shown) when a field refuses.
    bool ValiderSaisies();
    void Refuser(const QString& message, QWidget* page, QWidget* controle);
    // The number edits refuse letters, and the ports what is outside 1 to 65535, naming the
    // field and its tab.
    void VerifierNombres();
    QString RaisonNombreRefuse(const QString& texte, const QString& libelle, QWidget* page, bool port) const;
    // The tab that holds the control.
    QWidget* PageDe(QWidget* controle) const;
    bool RemplacerTexte(QLineEdit* edit, const QString& texte, const QString& libelle);
    // The typed settings a session end could not save, kept in the user's own data folder (the
    // passwords left out), named by the database and the user; offered at the dialog's next
    // opening (Yes puts them back, for OK to save; No deletes them).
    QString CheminReprise() const;
    void EcrireReprise();
    void ProposerReprise();
    // The text of the label that names the edit, else the column.
    QString LibelleDe(QLineEdit* edit, const QString& colonne) const;
    void Naviguer(EmplacementImage* bouton, QWidget* page);
    // "major.minor.release.build" of this program.
    QString TexteVersionProgramme() const;

    DataSet& m_parametres;
    Options m_options;
    LiaisonChamps* m_liaison;
    // An OK the database refused: the user meant the typed settings to be saved.
    bool m_okRefuse = false;
    // The bound edits and their columns.
    QList<std::pair<QLineEdit*, QString>> m_liens;
    // An address refused: the focus its box takes from the field does not refuse it again.
    bool m_refusAdresse = false;
    // The newest version folder of the update server, written by the version check.
    QString m_dossierDerniereVersion;
    VerificationVersion* m_verificationVersion;
};

// The settings dialog while it shows; null otherwise.
extern TfParamAppli* fParamAppli;
