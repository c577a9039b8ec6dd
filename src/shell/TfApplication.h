#pragma once

#include "core/ObservateurVarGlob.h"
#include "shell/CadreApplication.h"
#include "shell/PageApplication.h"
#include "shell/ServicesApplication.h"

#include <QDateTime>
#include <QWidget>

#include <deque>
#include <exception>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BpRollover;
class Destinataire;
class EmplacementImage;
class Ihm;
class MessageOuvert;
class PageApplication;
class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QTabWidget;
class QThread;
class QTimer;

// The main window: a borderless frame with its own title bar, the registered pages switched by
// their image buttons, its placement kept in the registry store, three timers, the administrator menu; its
// first show runs the start-up of the whole program and its destruction the shutdown. Pages
// reach it only as their CadreApplication.
class TfApplication : public QWidget, public ObservateurVarGlob, public CadreApplication
{
    Q_OBJECT

public:
    static constexpr int LargeurMinimale = 790;
    static constexpr int HauteurMinimale = 595;
    static constexpr int LargeurBord = 20;

    // Without services the frame runs alone (ServicesApplication's defaults).
    explicit TfApplication(std::unique_ptr<ServicesApplication> services = nullptr,
                           QWidget* parent = nullptr);
    // Runs the shutdown (FormHide) when it has not run yet, then FormDestroy.
    ~TfApplication() override;

    // CadreApplication.
    QWidget* Fenetre() override { return this; }
    ServicesApplication& Services() override { return *m_services; }
    MessageOuvert& MessageCourant() override { return *m_messageOuvert; }
    int AjouterPage(const DescriptionPage& description, PageApplication* page) override;
    int AjouterPageApresAffichage(const DescriptionPage& description,
                                  std::function<PageApplication*()> fabrique) override;
    void DefinirPage(int index, PageApplication* page) override;
    PageApplication* Page(int index) const override;
    void AllerALaPage(int index) override;
    void EntrerPageCourante() override;
    void DemanderReouvertureDestinataires(bool aRouvrir) override;
    void RouvrirTableDestinatairesDemandee() override;
    QString PoliceHtmlParDefaut() const override { return m_policeHtmlParDefaut; }
    std::vector<std::unique_ptr<Destinataire>>* DestinatairesTest() override
    {
        return m_destinatairesTest.get();
    }
    void PreparerFermeture() override;

    PageApplication* PageCourante() const;
    // Every page learns that a message was opened (or that none is open any more).
    void AnnoncerOuvertureMessage(bool ouvert);
    // The message's recipient table is reopened at the next page change.
    bool TableDestinatairesARouvrir() const { return m_tableDestinatairesARouvrir; }

    // --- Life cycle. ---
    void FormCreate();
    void FormShow();
    void InitialiserDemarrage();
    void FormCloseQuery(bool& autorise);
    void bpExitClick();
    // The desktop session ends (a signal, the display gone): no question; the pages save what they
    // can and keep recovery copies, and the program ends whatever they answer.
    void TerminerSession();
    // The process is made to exit while the window lives (the display server gone): the pages
    // commit what they hold, refusals only logged, nothing shown; the sending client is ended as
    // at a logout.
    void TerminerSansAffichage();
    // The end is under way (asked, the pages' last entries awaited).
    bool FinDemandee() const { return m_finDemandee; }
    void FormHide();
    void FormDestroy();
    // Steps of the first show, public for the frame's tests: the window's image buttons, and the
    // pages as the start leaves them (the start page shown, the pages that need a message disabled).
    void ConstruireBoutonsImage();
    void PreparerPages();
    void ArreterEcouteDemandes();
    // The first show ran the start-up (false after a failed start).
    bool Demarree() const { return m_demarree; }
    // The steps after the first paint are done too: the last message reopened (or the chooser
    // closed), the demand listener and the timers on.
    bool DemarrageTermine() const { return m_demarrageTermine; }

    // --- Pages. ---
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
    void timerMajInfoASPTimer();
    void timerRefreshSuiviParSecuriteTimer();
    // Whether the database server is known to be away (the ticks then skip their work).
    bool ServeurAbsent() const;

    // --- Administrator menu and settings. ---
    void menuItemPasserenmodeadministrateurClick();
    void menuItemQuitterlemodeadministrateurClick();
    void menuItemChangerlemotdepasseadministrateurClick();
    void bpParametresClick();
    // The settings dialog on this workstation's row and the general settings.
    void OuvrirParametres();

    // --- Texts. ---
    void AppliquerTextesInterface();

    // --- Pure rules. ---
    // A compaction is due when more than 9 whole days passed since the last one (wall-clock
    // days, truncated toward zero); never while no date was stored.
    static bool EstCompactageDu(const QDateTime& derniereCompaction, const QDateTime& maintenant);
    // The question of the quit checks.
    static QString QuestionQuitter();

    // ObservateurVarGlob.
    void AfficherDossier(const QString& nom) override;
    void AfficherMessage(const QString& nom) override;
    void AfficherTitreMessage(const QString& titre, const QString& titreLancement) override;

    // The display object (ihm), made by FormCreate, installed for the data rules from the first
    // show to the shutdown, deleted by FormDestroy.
    Ihm* DonnerIhm() const { return m_ihm.get(); }
    // The administrator menu's entries for the mode, and the workstation's caption.
    void AfficherModeAdmin(bool admin);
    void AfficherPoste(const QString& texte);

Q_SIGNALS:
    // DemarrageTermine() has just become true.
    void demarrageTermine();

protected:
    void showEvent(QShowEvent* evenement) override;
    void closeEvent(QCloseEvent* evenement) override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    // This instance's sending client, asked to quit (ended when it does not) as the program ends.
    void FermerClientEnvoi();
    // A start-up that stopped halfway: the window stays off screen, the reason is told and the
    // program ends (Demarree() false).
    void EchouerDemarrage(const QString& raison);
    // A registered page's button: its placeholder and, from the first show, its image button.
    struct BoutonPage
    {
        DescriptionPage description;
        EmplacementImage* emplacement = nullptr;
        BpRollover* image = nullptr;
    };

    // --- Controls (tests find them by object name). ---
    QWidget* barreApplication;
    QLabel* affPoste;
    EmplacementImage* iconeReductionAppli;
    EmplacementImage* Image6;
    EmplacementImage* iconeFermetureAppli;
    QHBoxLayout* lignePages;
    std::vector<BoutonPage> m_boutonsPages;
    EmplacementImage* bpDossier;
    EmplacementImage* bpParametres;
    EmplacementImage* bpExit;
    QLabel* affDossier;
    QLabel* affMessage;
    QLabel* affTitreMessage;
    QTabWidget* tabOnglet;
    QMenu* popupMenuAdmin;
    QAction* menuItemPasserenmodeadministrateur;
    QAction* menuItemQuitterlemodeadministrateur;
    QAction* menuItemChangerlemotdepasseadministrateur;
    QTimer* timerMajInfoASP;
    QTimer* timerRefreshSuiviParSecurite;
    // Runs the next step after the first paint: a timer, not a posted call, so that the paints and
    // timers already due come first.
    QTimer* m_etapeSuivante;

    void ConstruireFenetre();
    void ConstruireBarreApplication();
    void ConstruireRangeePages();
    void ConstruireOnglets();
    void ConstruireMenuAdmin();
    void ConstruireMinuteries();
    void ConnecterBoutons();
    void SelectionnerBoutonPage(int page);
    void ChoisirPage(int page);
    int PageDepart() const;
    void Compacter();
    void TerminerDemarrage();
    void PoursuivreDemarrage();
    void FinirDemarrage();
    void DemarrerClientEnvoi();
    void DemanderFin(RaisonFin raison = RaisonFin::Utilisateur);
    void ConclureFin(RaisonFin raison, bool enregistre);
    // Every page commits its entries. A failure is told once (in plain words) for an end the user
    // asked, logged for the session's; false when something could not be saved.
    bool ValiderToutesLesPages(RaisonFin raison);
    // What a failed save or handler tells the user, in one box (or the log for the session's end).
    // `fin`: the end was asked (the program stays open), else a page change (the user stays there).
    void SignalerEchec(RaisonFin raison, const std::exception_ptr& echec, bool fin = true);

public:
    // The box of entries that could not be saved: the reason and advice in plain words, and that
    // the user keeps what was typed.
    static QString TexteEchecEnregistrement(const QString& raison, const QString& conseil, bool fin);

private:
    void CurseurRedimensionnement(const Bords& bords);
    void RestaurerCurseur();
    QSize TailleEcran() const;

    void PourChaquePage(const std::function<void(PageApplication&)>& action);
    void ConstruirePageApresAffichage(int index, const std::function<PageApplication*()>& fabrique);
    void ActiverPagesMessage(bool actives);

    std::unique_ptr<ServicesApplication> m_services;
    // Every image button of the window, from the first show to the shutdown.
    std::unique_ptr<std::vector<std::unique_ptr<BpRollover>>> ListeBoutons;
    MessageOuvert* m_messageOuvert = nullptr;
    bool m_tableDestinatairesARouvrir = false;
    // The five test recipients of the test send.
    std::unique_ptr<std::vector<std::unique_ptr<Destinataire>>> m_destinatairesTest;
    QString m_policeHtmlParDefaut;
    int m_pagePrecedente = -1;
    std::unique_ptr<Ihm> m_ihm;
    std::unique_ptr<QThread> m_ecouteDemandes;
    bool m_premiereApparition = true;
    bool m_demarree = false;
    bool m_demarrageTermine = false;
    // The pages built once the window has been painted, by index, until then.
    std::vector<std::pair<int, std::function<PageApplication*()>>> m_pagesApresAffichage;
    // What is left of the steps after the first paint, one per turn of the window's loop.
    std::deque<std::function<void()>> m_etapesDemarrage;
    bool m_fermee = false;
    bool m_finDemandee = false;
    // The session's end came while the user's was awaited: it ends whatever the pages answer.
    bool m_finSession = false;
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
