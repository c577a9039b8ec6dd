#pragma once

#include "core/ObservateurVarGlob.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BpRollover;
class Destinataire;
class EmplacementImage;
class Ihm;
class QAbstractItemModel;
class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QThread;
class QTimer;

// What the main window asks of the layers above it (messages, recipients, campaigns) and of the
// dialogs that come later. Each empty member is skipped (or answers its documented default), so
// the frame runs on its own.
struct ServicesApplication
{
    // Asks the application to end (default: a queued QCoreApplication::quit).
    std::function<void()> terminerApplication;
    // --- Start and shutdown. ---
    // Makes sure the sending client runs (DemarrerClientEnvoi); its exceptions are ignored.
    std::function<void()> demarrerClientEnvoi;
    // The process name of the sending client, which the shutdown asks to quit.
    QString nomClientEnvoi = QStringLiteral("cvlClientDesktop");
    // The demand listener, made but not started (TacheDmdInterProcess); it reaches the window
    // only through blocking queued calls.
    std::function<std::unique_ptr<QThread>()> creerEcouteDemandes;
    // Opens the message of that number (OuvrirMessageParIndice): true when it was loaded.
    std::function<bool(int indiceMessage)> ouvrirMessageParIndice;
    std::function<void()> rafraichirApresOuvertureMessage;
    // The folder and message chooser (bpDossierClick).
    std::function<void()> ouvrirChoixDossierMessage;
    // The formatting toolbar of the HTML editor (AfficherBarreEditeurHtml).
    std::function<void()> afficherBarreEditeurHtml;
    // Fills the two station filters (cbFiltrePoste, cbFiltreListePosteEnvoi) and selects item 0.
    std::function<void()> remplirFiltresPoste;
    // Texts and image buttons of the pages, built by the pages' own code.
    std::function<void()> appliquerTextesPages;
    std::function<void(std::vector<std::unique_ptr<BpRollover>>& liste)> construireBoutonsPages;

    // --- Page change. ---
    std::function<void()> sortieGrilleDestinataires; // dbgDestinatairesExit
    std::function<void()> validerSaisiesEnCours;     // ValiderSaisiesEnCours
    std::function<void()> rouvrirTableDestinataires; // OuvrirTableDestinataires, two empty texts
    std::function<void()> rafraichirDestinataires;   // page 1: refresh and tab caption
    // Page 2: size in bytes of the current campaign (CalculerTailleMessage); nothing when unknown.
    std::function<std::optional<qint64>()> calculerTailleMessage;
    std::function<void()> ouvrirFileEnvoi; // page 2: open tEntSuiviAEnvoyer
    std::function<void()> afficherExpediteurReponse;
    std::function<void()> rafraichirAffichageMessage;

    // --- Timer work (each timer is off while its work runs). ---
    std::function<void()> rechargerFichiersMessage;   // timerReloadSrcHtmlEtTxt
    std::function<void()> majInfoASP;                 // timerMajInfoASP
    std::function<void()> rafraichirSuiviParSecurite; // timerRefreshSuiviParSecurite

    // --- Settings button and administrator menu. ---
    std::function<void()> validerTitreMessage; // edTitreMessageExit
    // The settings dialog shown modally: true when it closed with OK.
    std::function<bool()> afficherParametres;
    std::function<void()> signalerParametresModifies; // demand 11 to the sending client
    std::function<void()> rafraichirParametresPoste;
    // The administrator password prompt: true when the password was right.
    std::function<bool()> demanderMotDePasseAdmin;
    std::function<void()> changerMotDePasseAdmin; // fChangeMotDePasse, modal
};

// The main window: a borderless frame with its own title bar, four pages switched by image
// buttons, its placement kept in the registry store, three timers, the administrator menu; its
// first show runs the start-up of the whole program and its destruction the shutdown.
class TfApplication : public QWidget, public ObservateurVarGlob
{
    Q_OBJECT

public:
    enum Page
    {
        PageMessage = 0,
        PageDestinataires = 1,
        PageEnvoi = 2,
        PageSuivi = 3
    };
    static constexpr int LargeurMinimale = 790;
    static constexpr int HauteurMinimale = 595;
    static constexpr int LargeurBord = 20;

    explicit TfApplication(ServicesApplication services = {}, QWidget* parent = nullptr);
    // Runs the shutdown (FormHide) when it has not run yet, then FormDestroy.
    ~TfApplication() override;

    ServicesApplication& Services() { return m_services; }
    // A page's content replaces the page of that index (taken over; the old one is deleted).
    void DefinirPage(int index, QWidget* page);
    // Shows the sending client's log (a list model of lines, not taken over) in the sending
    // page's tabLog, whose caption counts the lines.
    void AfficherJournalSuivi(QAbstractItemModel* journal);

    // --- Life cycle. ---
    void FormCreate();
    void FormShow();
    void InitialiserDemarrage();
    void RouvrirDernierMessage();
    void FormCloseQuery(bool& autorise);
    void bpExitClick();
    void FormHide();
    void FormDestroy();
    void PreparerFermeture();
    // Steps of the first show, public for the frame's tests: the window's image buttons, and the
    // pages as the start leaves them (tracking page, message and recipient pages disabled).
    void ConstruireBoutonsImage();
    void PreparerPages();
    void ArreterEcouteDemandes();
    // The first show ran the start-up (false after a failed start).
    bool Demarree() const { return m_demarree; }

    // --- Pages. ---
    void bpContenuClick();
    void bpDestinatairesClick();
    void bpEnvoiClick();
    void bpStatsClick();
    void tabOngletPageChange(int nouvellePage);

    // --- Title bar and frame. ---
    void Image6Click();
    void iconeReductionAppliClick();
    void iconeFermetureAppliClick();
    bool TraiterMessageApplication(QObject* destinataire, QEvent* evenement);

    // --- Placement. ---
    struct Placement
    {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        bool maximise = false;
    };
    void ChargerPlacement();
    void AppliquerPlacement();
    void SauverPlacement();
    const Placement& PlacementMemorise() const { return m_placement; }
    // The bounds a placement gives on a screen of that size (maximised: the screen less 30
    // pixels at the bottom; otherwise the stored bounds, cut to the screen's size).
    static QRect CalculerPlacement(const Placement& placement, const QSize& ecran);

    // --- Borderless frame: the edges under the mouse (x, y relative to the window of size
    // largeur x hauteur; surFenetre: the event is the window's own, no child under the mouse). ---
    struct Bords
    {
        bool droite = false;
        bool bas = false;
        bool gauche = false;
        bool aucun() const { return !droite && !bas && !gauche; }
        bool operator==(const Bords&) const = default;
    };
    static Bords BordsAppui(int x, int y, int largeur, int hauteur, bool surFenetre);
    static Bords BordsDeplacement(int x, int y, int largeur, int hauteur, bool surFenetre);

    // --- Timers. ---
    void timerReloadSrcHtmlEtTxtTimer();
    void timerMajInfoASPTimer();
    void timerRefreshSuiviParSecuriteTimer();

    // --- Administrator menu and settings. ---
    void menuItemPasserenmodeadministrateurClick();
    void menuItemQuitterlemodeadministrateurClick();
    void menuItemChangerlemotdepasseadministrateurClick();
    void bpParametresClick();

    // --- Texts. ---
    void AppliquerTextesInterface();

    // --- Pure rules. ---
    // A compaction is due when more than 9 whole days passed since the last one (wall-clock
    // days, truncated toward zero); never while no date was stored.
    static bool EstCompactageDu(const QDateTime& derniereCompaction, const QDateTime& maintenant);
    // "%.2f Ko" of the size in kilobytes truncated to two decimals, without the locale.
    static QString FormaterTailleKo(qint64 octets);
    // The question of the quit checks.
    static QString QuestionQuitter();

    // ObservateurVarGlob.
    void AfficherDossier(const QString& nom) override;
    void AfficherMessage(const QString& nom) override;
    void AfficherTitreMessage(const QString& titre, const QString& titreLancement) override;

    // The display object (ihm), made by FormCreate, installed for the data rules from the first
    // show to the shutdown, deleted by FormDestroy.
    Ihm* DonnerIhm() const { return m_ihm.get(); }

    // The recipient query must be rebuilt at the next page change.
    bool DestinatairesARecharger = false;

    // --- Controls. ---
    QWidget* barreApplication;
    QLabel* affPoste;
    EmplacementImage* iconeReductionAppli;
    EmplacementImage* Image6;
    EmplacementImage* iconeFermetureAppli;
    EmplacementImage* bpContenu;
    EmplacementImage* bpDestinataires;
    EmplacementImage* bpEnvoi;
    EmplacementImage* bpStats;
    EmplacementImage* bpDossier;
    EmplacementImage* bpParametres;
    EmplacementImage* bpExit;
    QLabel* affDossier;
    QLabel* affMessage;
    QLabel* affTitreMessage;
    QTabWidget* tabOnglet;
    QLabel* affTailleMessage;
    QMenu* popupMenuAdmin;
    QAction* menuItemPasserenmodeadministrateur;
    QAction* menuItemQuitterlemodeadministrateur;
    QAction* menuItemChangerlemotdepasseadministrateur;
    QTimer* timerReloadSrcHtmlEtTxt;
    QTimer* timerMajInfoASP;
    QTimer* timerRefreshSuiviParSecurite;

    // Image buttons other code selects, shows or hides (not owned).
    BpRollover* bpContenuImage = nullptr;
    BpRollover* bpDestinatairesImage = nullptr;
    BpRollover* bpEnvoiImage = nullptr;
    BpRollover* bpStatsImage = nullptr;
    BpRollover* bpDossierImage = nullptr;

    // Every image button of the window, from the first show to the shutdown.
    std::unique_ptr<std::vector<std::unique_ptr<BpRollover>>> ListeBoutons;
    // The five test recipients of the test send.
    std::unique_ptr<std::vector<std::unique_ptr<Destinataire>>> DestinatairesTest;
    // The editor's default font name, read at the first show.
    QString PoliceHtmlParDefaut;
    // Message page state read by the message pages.
    QString AncienneAdresseFtp = QStringLiteral("NULL");
    QString AncienneAdresseDesabonnement;
    // Tracking detail sort and history order.
    QString TriDetailSuivi = QStringLiteral("Email");
    QString OrdreHistorique = QStringLiteral("[Date Heure] DESC");

protected:
    void showEvent(QShowEvent* evenement) override;
    void closeEvent(QCloseEvent* evenement) override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void ConstruireFenetre();
    void SelectionnerBoutonPage(int page);
    void ChoisirPage(int page);
    void Compacter();
    void DemanderFin();
    void CurseurRedimensionnement(const Bords& bords);
    void RestaurerCurseur();
    QSize TailleEcran() const;

    ServicesApplication m_services;
    std::unique_ptr<Ihm> m_ihm;
    std::unique_ptr<QThread> m_ecouteDemandes;
    bool m_premiereApparition = true;
    bool m_demarree = false;
    bool m_fermee = false;
    bool m_detruite = false;

    // Title-bar drag and border resize.
    bool m_doubleClic = false;
    int m_saisieX = -1;
    int m_saisieY = -1;
    bool m_curseurAffiche = false;
    bool m_redimensionnement = false;
    int m_dernierX = -1;
    int m_dernierY = -1;
    Bords m_bords;
    Placement m_placement;
};

// The program's main window while it exists; null otherwise.
extern TfApplication* fApplication;
