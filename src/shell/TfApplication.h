#pragma once

#include "core/ObservateurVarGlob.h"
#include "shell/ServicesApplication.h"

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
class PageApplication;
class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QTabWidget;
class QThread;
class QTimer;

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

    // Without services the frame runs alone (ServicesApplication's defaults).
    explicit TfApplication(std::unique_ptr<ServicesApplication> services = nullptr,
                           QWidget* parent = nullptr);
    // Runs the shutdown (FormHide) when it has not run yet, then FormDestroy.
    ~TfApplication() override;

    ServicesApplication& Services() { return *m_services; }
    // The page of that index is replaced (taken over; the old one is deleted). Until then each
    // index holds a page that does nothing.
    void DefinirPage(int index, PageApplication* page);
    PageApplication* Page(int index) const;
    PageApplication* PageCourante() const;
    // Every page learns that a message was opened (or that none is open any more).
    void AnnoncerOuvertureMessage(bool ouvert);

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

    // The message's recipient table is reopened at the next page change.
    bool TableDestinatairesARouvrir = false;
    // Reopens it now when that was asked, and clears the flag.
    void RouvrirTableDestinatairesDemandee();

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
    QMenu* popupMenuAdmin;
    QAction* menuItemPasserenmodeadministrateur;
    QAction* menuItemQuitterlemodeadministrateur;
    QAction* menuItemChangerlemotdepasseadministrateur;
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

protected:
    void showEvent(QShowEvent* evenement) override;
    void closeEvent(QCloseEvent* evenement) override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void ConstruireFenetre();
    void ConstruireBarreApplication();
    QHBoxLayout* ConstruireRangeePages();
    void ConstruireOnglets();
    void ConstruireMenuAdmin();
    void ConstruireMinuteries();
    void ConnecterBoutons();
    void SelectionnerBoutonPage(int page);
    void ChoisirPage(int page);
    void Compacter();
    void DemarrerClientEnvoi();
    void DemanderFin();
    void CurseurRedimensionnement(const Bords& bords);
    void RestaurerCurseur();
    QSize TailleEcran() const;

    void PourChaquePage(const std::function<void(PageApplication&)>& action);

    std::unique_ptr<ServicesApplication> m_services;
    int m_pagePrecedente = -1;
    std::unique_ptr<Ihm> m_ihm;
    std::unique_ptr<QThread> m_ecouteDemandes;
    bool m_premiereApparition = true;
    bool m_demarree = false;
    bool m_fermee = false;
    bool m_finDemandee = false;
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
