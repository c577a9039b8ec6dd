#include "shell/TfApplication.h"
#include "shell/ApplicationEmail.h"
#include "shell/TfParamAppli.h"

#include "core/BaseRegistreAppli.h"
#include "core/BoiteMessage.h"
#include "core/ClientHttp.h"
#include "core/Destinataire.h"
#include "core/PassageEntreFils.h"
#include "core/UtilsAppli.h"
#include "core/UtilsInternet.h"
#include "core/VarGlob.h"
#include "database/DemarragePoste.h"
#include "database/EcransDonnees.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/ObjetsPartages.h"
#include "database/ParametresPoste.h"
#include "database/SGBD.h"
#include "database/SGBDSQLite.h"
#include "database/ServeurIndisponible.h"
#include "database/SessionServeur.h"
#include "database/TdmProg.h"
#include "database/VerrousAppli.h"
#include "database/dataset/Abandon.h"
#include "shell/BpRollover.h"
#include "shell/DelegueSaisieGrille.h"
#include "shell/EmplacementImage.h"
#include "shell/EtapesDemarrage.h"
#include "shell/FinSession.h"
#include "shell/Ihm.h"
#include "shell/MessageOuvert.h"
#include "shell/PageApplication.h"
#include "shell/PremierAffichage.h"
#include "shell/TfTacheTraitement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

Q_LOGGING_CATEGORY(journalApplication, "email.application")

namespace {

EmplacementImage* emplacement(QWidget* parent, const QString& nom, QSize taille)
{
    auto* e = new EmplacementImage(parent);
    e->setObjectName(nom);
    e->setFixedSize(taille);
    return e;
}

EmplacementImage* iconeFenetre(QWidget* parent, const QString& nom, const QString& image)
{
    auto* e = emplacement(parent, nom, QSize(22, 20));
    e->setPixmap(BpRollover::ChargerImage(image));
    e->setCursor(Qt::PointingHandCursor);
    return e;
}

// Asks a thread to end: through its own DemanderArret when it has one (the demand listener's cuts
// its statement under way short), else by the thread's request.
void DemanderArret(QThread& tache)
{
    if (tache.metaObject()->indexOfMethod("DemanderArret()") < 0 ||
        !QMetaObject::invokeMethod(&tache, "DemanderArret", Qt::DirectConnection))
        tache.requestInterruption();
}

// Waits for a thread's end while serving the queued calls it may still block on.
void AttendreFin(QThread& tache)
{
    if (!tache.isRunning())
        return;
    QEventLoop attente;
    PassageEntreFils::SuivreFin(tache);
    QObject::connect(&tache, &QThread::finished, &attente, &QEventLoop::quit, Qt::QueuedConnection);
    if (!tache.isFinished())
        attente.exec(QEventLoop::ExcludeUserInputEvents);
    PassageEntreFils::Attendre(tache);
}

// A step of the shutdown, which runs in the window's destruction: whatever fails is logged and the
// rest goes on.
void SansEchec(const char* quoi, const std::function<void()>& action)
{
    try {
        action();
    } catch (const ErreurBaseDeDonnees& erreur) {
        qCWarning(journalApplication).noquote() << "Shutdown," << quoi << ":" << erreur.Message();
    } catch (const std::exception& erreur) {
        qCWarning(journalApplication).noquote() << "Shutdown," << quoi << ":" << erreur.what();
    } catch (...) {
        qCWarning(journalApplication).noquote() << "Shutdown," << quoi << ": unknown error";
    }
}

// The data module's state in one place: the start-up and shutdown touch it only while it exists.
bool BaseDisponible()
{
    return dmProg && sgbd;
}

} // namespace

TfApplication::TfApplication(std::unique_ptr<ServicesApplication> services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_services(std::move(services))
{
    if (!m_services)
        m_services = std::make_unique<ServicesApplication>();
    m_services->DefinirCadre(this);
    m_messageOuvert = new MessageOuvert(this);
    connect(m_messageOuvert, &MessageOuvert::chargeChange, this, &TfApplication::ActiverPagesMessage);
    setObjectName(QStringLiteral("fApplication"));
    ConstruireFenetre();
    FormCreate();
}

TfApplication::~TfApplication()
{
    FormHide();
    FormDestroy();
    if (m_finSession) {
        // The pages go while the session's end still holds: their grids' loaders wait for no
        // server found away. Only then may another session (in tests) begin.
        qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        FinSession::Oublier();
        ServeurIndisponible::NePlusAttendre(false);
        SessionServeur::AbregerOrdres(false);
    }
}

// ---------------------------------------------------------------------------------------------
// Layout

void TfApplication::ConstruireFenetre()
{
    setMinimumSize(LargeurMinimale, HauteurMinimale);
    // The margin reads as the window's border.
    setAutoFillBackground(true);
    QPalette fond = palette();
    fond.setColor(QPalette::Window, QColor(0xdf, 0xe6, 0xee));
    setPalette(fond);
    setWindowTitle(QApplication::applicationName());

    ConstruireBarreApplication();
    ConstruireRangeePages();
    ConstruireOnglets();

    auto* colonne = new QVBoxLayout(this);
    // The margin is the window's own, as wide as the resize band: the border resize works over it.
    colonne->setContentsMargins(LargeurBord - 1, 0, LargeurBord - 1, LargeurBord - 1);
    colonne->setSpacing(6);
    colonne->addWidget(barreApplication);
    colonne->addLayout(lignePages);
    colonne->addWidget(affTitreMessage);
    colonne->addWidget(tabOnglet, 1);

    ConstruireMenuAdmin();
    ConstruireMinuteries();
    ConnecterBoutons();
}

void TfApplication::ConstruireBarreApplication()
{
    barreApplication = new QWidget(this);
    barreApplication->setObjectName(QStringLiteral("barreApplication"));
    barreApplication->setFixedHeight(30);
    barreApplication->setAttribute(Qt::WA_StyledBackground);
    barreApplication->setStyleSheet(
        QStringLiteral("#barreApplication { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 "
                       "#2c5d94, stop:1 #1f4e86); }"
                       "#barreApplication QLabel { color: white; font-weight: bold; }"));
    affPoste = new QLabel(barreApplication);
    affPoste->setObjectName(QStringLiteral("affPoste"));
    iconeReductionAppli = iconeFenetre(barreApplication, QStringLiteral("iconeReductionAppli"),
                                       QStringLiteral("icone_reduction"));
    Image6 = iconeFenetre(barreApplication, QStringLiteral("Image6"), QStringLiteral("icone_agrandissement"));
    iconeFermetureAppli = iconeFenetre(barreApplication, QStringLiteral("iconeFermetureAppli"),
                                       QStringLiteral("icone_fermeture"));
    auto* titre = new QLabel(QApplication::applicationName(), barreApplication);
    auto* ligneTitre = new QHBoxLayout(barreApplication);
    ligneTitre->setContentsMargins(8, 2, 6, 2);
    ligneTitre->addWidget(titre);
    ligneTitre->addSpacing(24);
    ligneTitre->addWidget(affPoste);
    ligneTitre->addStretch();
    ligneTitre->addWidget(iconeReductionAppli);
    ligneTitre->addWidget(Image6);
    ligneTitre->addWidget(iconeFermetureAppli);
    // Press, move, release and double-click on the bar and its labels (which pass the mouse on to
    // the bar) drag the window: see eventFilter.
}

void TfApplication::ConstruireRangeePages()
{
    bpDossier = emplacement(this, QStringLiteral("bpDossier"), QSize(26, 26));
    // Shown once the start-up is over.
    bpDossier->hide();
    bpParametres = emplacement(this, QStringLiteral("bpParametres"), QSize(84, 26));
    bpExit = emplacement(this, QStringLiteral("bpExit"), QSize(26, 26));
    affDossier = new QLabel(this);
    affDossier->setObjectName(QStringLiteral("affDossier"));
    affMessage = new QLabel(this);
    affMessage->setObjectName(QStringLiteral("affMessage"));
    affTitreMessage = new QLabel(this);
    affTitreMessage->setObjectName(QStringLiteral("affTitreMessage"));
    affTitreMessage->setTextFormat(Qt::PlainText);
    for (QLabel* l : {affDossier, affMessage})
        l->setStyleSheet(QStringLiteral("font-weight: bold; color: navy"));

    // The registered pages' buttons come first.
    lignePages = new QHBoxLayout;
    lignePages->setSpacing(4);
    lignePages->addSpacing(16);
    auto* courant = new QVBoxLayout;
    courant->setSpacing(0);
    courant->addWidget(affDossier);
    courant->addWidget(affMessage);
    lignePages->addLayout(courant, 1);
    lignePages->addWidget(bpDossier);
    lignePages->addWidget(bpParametres);
    lignePages->addWidget(bpExit);
}

void TfApplication::ConstruireOnglets()
{
    tabOnglet = new QTabWidget(this);
    tabOnglet->setObjectName(QStringLiteral("tabOnglet"));
}

int TfApplication::AjouterPage(const DescriptionPage& description, PageApplication* page)
{
    const int index = static_cast<int>(m_boutonsPages.size());
    if (!page)
        page = new PageApplication;
    // A page that does nothing stands under the registered name until the real one comes.
    if (page->objectName().isEmpty())
        page->setObjectName(description.nom);
    EmplacementImage* bouton = emplacement(this, description.bouton, QSize(132, 34));
    lignePages->insertWidget(index, bouton);
    ConnecterGarde(bouton, &EmplacementImage::clic, this, [this, index] { ChoisirPage(index); });
    m_boutonsPages.push_back({description, bouton, nullptr});
    {
        const QSignalBlocker bloqueur(tabOnglet);
        tabOnglet->addTab(page, QString());
    }
    page->DefinirCadre(this);
    return index;
}

int TfApplication::AjouterPageApresAffichage(const DescriptionPage& description,
                                             std::function<PageApplication*()> fabrique)
{
    const int index = AjouterPage(description, nullptr);
    if (m_demarree)
        ConstruirePageApresAffichage(index, fabrique);
    else
        m_pagesApresAffichage.emplace_back(index, std::move(fabrique));
    return index;
}

// The page takes the place of its stand-in and catches up with what the first show did to the
// others.
void TfApplication::ConstruirePageApresAffichage(int index, const std::function<PageApplication*()>& fabrique)
{
    PageApplication* page = fabrique();
    DefinirPage(index, page);
    page->AppliquerTextes();
    if (ListeBoutons)
        page->ConstruireBoutons(*ListeBoutons);
    page->Demarrer();
    EtapesDemarrage::Noter(qPrintable(page->objectName() + QStringLiteral(" built and started")));
    if (tabOnglet->currentIndex() == index)
        page->Entrer();
}

void TfApplication::ConstruireMenuAdmin()
{
    popupMenuAdmin = new QMenu(this);
    popupMenuAdmin->setObjectName(QStringLiteral("popupMenuAdmin"));
    menuItemPasserenmodeadministrateur = popupMenuAdmin->addAction(QString());
    menuItemPasserenmodeadministrateur->setObjectName(QStringLiteral("menuItemPasserenmodeadministrateur"));
    menuItemQuitterlemodeadministrateur = popupMenuAdmin->addAction(QString());
    menuItemQuitterlemodeadministrateur->setObjectName(QStringLiteral("menuItemQuitterlemodeadministrateur"));
    menuItemChangerlemotdepasseadministrateur = popupMenuAdmin->addAction(QString());
    menuItemChangerlemotdepasseadministrateur->setObjectName(
        QStringLiteral("menuItemChangerlemotdepasseadministrateur"));
    ConnecterGarde(menuItemPasserenmodeadministrateur, &QAction::triggered, this,
                   &TfApplication::menuItemPasserenmodeadministrateurClick);
    ConnecterGarde(menuItemQuitterlemodeadministrateur, &QAction::triggered, this,
                   &TfApplication::menuItemQuitterlemodeadministrateurClick);
    ConnecterGarde(menuItemChangerlemotdepasseadministrateur, &QAction::triggered, this,
                   &TfApplication::menuItemChangerlemotdepasseadministrateurClick);
}

void TfApplication::ConstruireMinuteries()
{
    timerMajInfoASP = new QTimer(this);
    timerMajInfoASP->setObjectName(QStringLiteral("timerMajInfoASP"));
    timerMajInfoASP->setInterval(3500);
    timerRefreshSuiviParSecurite = new QTimer(this);
    timerRefreshSuiviParSecurite->setObjectName(QStringLiteral("timerRefreshSuiviParSecurite"));
    timerRefreshSuiviParSecurite->setInterval(5000);
    m_etapeSuivante = new QTimer(this);
    m_etapeSuivante->setSingleShot(true);
    m_etapeSuivante->setInterval(0);
    connect(m_etapeSuivante, &QTimer::timeout, this, &TfApplication::PoursuivreDemarrage);
    ConnecterGarde(timerMajInfoASP, &QTimer::timeout, this, &TfApplication::timerMajInfoASPTimer);
    ConnecterGarde(timerRefreshSuiviParSecurite, &QTimer::timeout, this,
                   &TfApplication::timerRefreshSuiviParSecuriteTimer);
}

void TfApplication::ConnecterBoutons()
{
    ConnecterGarde(bpDossier, &EmplacementImage::clic, this, [this] {
        m_services->OuvrirChoixDossierMessage();
        m_messageOuvert->DemanderChoix();
    });
    ConnecterGarde(bpParametres, &EmplacementImage::clic, this, &TfApplication::bpParametresClick);
    ConnecterGarde(bpExit, &EmplacementImage::clic, this, &TfApplication::bpExitClick);
    ConnecterGarde(Image6, &EmplacementImage::clic, this, &TfApplication::Image6Click);
    ConnecterGarde(iconeReductionAppli, &EmplacementImage::clic, this,
                   &TfApplication::iconeReductionAppliClick);
    ConnecterGarde(iconeFermetureAppli, &EmplacementImage::clic, this,
                   &TfApplication::iconeFermetureAppliClick);
    ConnecterGarde(tabOnglet, &QTabWidget::currentChanged, this, &TfApplication::tabOngletPageChange);
}

void TfApplication::DefinirPage(int index, PageApplication* page)
{
    if (index < 0 || index >= tabOnglet->count() || !page)
        return;
    QWidget* ancienne = tabOnglet->widget(index);
    const bool active = tabOnglet->isTabEnabled(index);
    const bool courante = tabOnglet->currentIndex() == index;
    const QSignalBlocker bloqueur(tabOnglet);
    tabOnglet->removeTab(index);
    tabOnglet->insertTab(index, page, QString());
    tabOnglet->setTabEnabled(index, active);
    if (courante)
        tabOnglet->setCurrentIndex(index);
    delete ancienne;
    page->DefinirCadre(this);
}

PageApplication* TfApplication::Page(int index) const
{
    return qobject_cast<PageApplication*>(tabOnglet->widget(index));
}

PageApplication* TfApplication::PageCourante() const
{
    return Page(tabOnglet->currentIndex());
}

void TfApplication::AnnoncerOuvertureMessage(bool ouvert)
{
    m_messageOuvert->AnnoncerOuverture(ouvert);
}

void TfApplication::ActiverPagesMessage(bool actives)
{
    for (int i = 0; i < static_cast<int>(m_boutonsPages.size()); ++i)
        if (m_boutonsPages[i].description.avecMessage)
            tabOnglet->setTabEnabled(i, actives);
    if (actives)
        tabOnglet->setEnabled(true);
}

void TfApplication::PourChaquePage(const std::function<void(PageApplication&)>& action)
{
    for (int i = 0; i < tabOnglet->count(); ++i) {
        if (PageApplication* page = Page(i))
            action(*page);
    }
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void TfApplication::FormCreate()
{
    m_ihm = std::make_unique<Ihm>(*this);
    // After a failed start there is no usable database: the window only waits to be shown and
    // to end the program.
    if (!BaseDisponible())
        return;
    DataSet& parametres = dmProg->tParamAppli;
    parametres.Open();
    AssurerParametresPoste(parametres, varGlob());
    parametres.Close();
}

void TfApplication::showEvent(QShowEvent* evenement)
{
    QWidget::showEvent(evenement);
    if (m_premiereApparition) {
        m_premiereApparition = false;
        // A start-up stopped halfway would leave a window that looks started and is not: it never
        // comes on screen (it is not mapped yet), the error is told and the program ends.
        try {
            FormShow();
        } catch (const ErreurBaseDeDonnees& erreur) {
            // The database file taken by another program (or made read-only) since the data
            // module opened it: said as the data module says it.
            EchouerDemarrage(sgbd && sgbd->CodeSGBD() == SGBD::CodeSQLite
                                 ? SGBDSQLite::ExpliquerErreurFichier(
                                       dmProg->sqlConnectionTachePrincipale.databaseName(), erreur)
                                 : erreur.Message());
        } catch (const std::exception& erreur) {
            EchouerDemarrage(QString::fromLocal8Bit(erreur.what()));
        }
    }
}

void TfApplication::EchouerDemarrage(const QString& raison)
{
    qCWarning(journalApplication).noquote() << "Start-up:" << raison;
    m_demarree = false;
    // Not mapped yet: it never comes on screen.
    setAttribute(Qt::WA_DontShowOnScreen);
    boiteMessage().erreur(raison + QStringLiteral("\nThe program could not start and will close."));
    DemanderFin();
}

void TfApplication::FormShow()
{
    EtapesDemarrage::Noter("window shown");
    qApp->installEventFilter(this);
    m_policeHtmlParDefaut = LirePoliceHtmlParDefaut();
    EtapesDemarrage::Noter("editor's default font read");
    if (!BaseDisponible()) {
        DemanderFin();
        return;
    }
    varGlob().DefinirObservateur(this);
    EcransDonnees::installer(m_ihm.get());
    AppliquerTextesInterface();
    EtapesDemarrage::Noter("texts applied");
    ConstruireBoutonsImage();
    EtapesDemarrage::Noter("image buttons made");
    m_destinatairesTest = std::make_unique<std::vector<std::unique_ptr<Destinataire>>>();
    for (int i = 0; i < 5; ++i)
        m_destinatairesTest->push_back(std::make_unique<Destinataire>());
    InitialiserDemarrage();
    EtapesDemarrage::Noter("workstation start-up run");
    PourChaquePage([](PageApplication& page) {
        page.Demarrer();
        EtapesDemarrage::Noter(qPrintable(page.objectName() + QStringLiteral(" started")));
    });
    ChargerPlacement();
    m_demarree = true;
    EtapesDemarrage::Noter("window shown, before its first paint");
    // The last message, the listener and the sending client wait for the window's first paint
    // (one turn more, so that whoever else waited for that paint hears of it first). Until then
    // no message is loaded: its pages stay disabled and the folder button hidden, so nothing the
    // user reaches acts on a half-opened message.
    new PremierAffichage(*this, [this] { QTimer::singleShot(0, this, [this] { TerminerDemarrage(); }); });
}

void TfApplication::TerminerDemarrage()
{
    EtapesDemarrage::Noter("steps after the first paint begun");
    // Each step in a turn of its own: the window paints and answers between them, so that none
    // of them holds it long.
    m_etapesDemarrage.clear();
    // The pages the start-up does not show, before the last message opens, so that they hear of it.
    // One page a turn: together they held the window 50 ms on a busy machine.
    for (auto& page : std::exchange(m_pagesApresAffichage, {}))
        m_etapesDemarrage.push_back([this, index = page.first, fabrique = std::move(page.second)] {
            ConstruirePageApresAffichage(index, fabrique);
        });
    m_etapesDemarrage.push_back([this] {
        // Before the last message asks for the web module: a thread made while a worker loads a
        // library waits for the dynamic loader's lock, and the window's thread with it.
        m_ecouteDemandes = m_services->CreerEcouteDemandes();
        if (m_ecouteDemandes)
            m_ecouteDemandes->start(QThread::LowPriority);
    });
    m_etapesDemarrage.push_back([this] {
        // What the first screen does not show: the messages (read for the last one's reopening)
        // and the proxy of the workstation's row.
        DemarragePoste(*sgbd, *dmProg).ExecuterApresAffichage();
        EtapesDemarrage::Noter("messages and proxy read");
    });
    m_etapesDemarrage.push_back([this] {
        // The message page reopens the last message (or opens the chooser) here; the steps the
        // pages leave for later come next, before the end of the start-up.
        std::vector<std::function<void()>> suites;
        PourChaquePage([&suites](PageApplication& page) {
            for (std::function<void()>& suite : page.ApresPremierAffichage())
                suites.push_back(std::move(suite));
        });
        m_etapesDemarrage.insert(m_etapesDemarrage.begin(), suites.begin(), suites.end());
    });
    m_etapesDemarrage.push_back([this] {
        EtapesDemarrage::Noter("last message reopened");
        bpDossier->show();
        timerMajInfoASP->start();
        timerRefreshSuiviParSecurite->start();
        timerMajInfoASPTimer();
    });
    PoursuivreDemarrage();
}

void TfApplication::PoursuivreDemarrage()
{
    // A window closed meanwhile has nothing left to start.
    if (m_fermee || m_finDemandee)
        return;
    if (m_etapesDemarrage.empty()) {
        FinirDemarrage();
        return;
    }
    const std::function<void()> etape = std::move(m_etapesDemarrage.front());
    m_etapesDemarrage.pop_front();
    try {
        etape();
    } catch (const std::exception& erreur) {
        // The steps left are dropped; the start-up ends all the same.
        m_etapesDemarrage.clear();
        qCWarning(journalApplication) << "Start-up:" << erreur.what();
        boiteMessage().erreur(QString::fromLocal8Bit(erreur.what()));
    }
    m_etapeSuivante->start();
}

void TfApplication::FinirDemarrage()
{
    m_demarrageTermine = true;
    Q_EMIT demarrageTermine();
    // Looking for a running client and starting one cost a scan of the processes and a fork: the
    // user sees the window and the message first.
    QTimer::singleShot(0, this, [this] { DemarrerClientEnvoi(); });
}

void TfApplication::ConstruireBoutonsImage()
{
    ListeBoutons = std::make_unique<std::vector<std::unique_ptr<BpRollover>>>();
    auto construire = [this](EmplacementImage* e, const QString& normale, const QString& survol,
                             const QString& selection = {}) {
        ListeBoutons->push_back(std::make_unique<BpRollover>(e, normale, survol, selection));
        return ListeBoutons->back().get();
    };
    auto page = [&](EmplacementImage* e, const QString& stem) {
        return construire(e, stem + QStringLiteral("_off"), stem + QStringLiteral("_on"),
                          stem + QStringLiteral("_over"));
    };
    for (BoutonPage& bouton : m_boutonsPages)
        bouton.image = page(bouton.emplacement, bouton.description.image);
    construire(bpDossier, QStringLiteral("iconeOuvrir_off"), QStringLiteral("iconeOuvrir_on"));
    construire(bpExit, QStringLiteral("icone_quitter_off"), QStringLiteral("icone_quitter_on"));
    construire(bpParametres, QStringLiteral("Btn_parametre_off"), QStringLiteral("Btn_parametre_on"));
    PourChaquePage([this](PageApplication& page) { page.ConstruireBoutons(*ListeBoutons); });
}

void TfApplication::PreparerPages()
{
    // A loaded message enables the pages that need one. Disabling the current page moves the
    // notebook on by itself: only the start page's change below counts.
    {
        const QSignalBlocker bloqueur(tabOnglet);
        // The start page first: a disabled current page would hand its place to the next one,
        // which would lay itself out only to be hidden again.
        tabOnglet->setCurrentIndex(PageDepart());
        m_messageOuvert->DefinirCharge(false);
        tabOnglet->tabBar()->hide();
        tabOnglet->setCurrentIndex(PageDepart());
    }
    tabOngletPageChange(PageDepart());
    SelectionnerBoutonPage(PageDepart());
}

int TfApplication::PageDepart() const
{
    for (int i = 0; i < static_cast<int>(m_boutonsPages.size()); ++i)
        if (m_boutonsPages[i].description.depart)
            return i;
    return 0;
}

void TfApplication::InitialiserDemarrage()
{
    DemarragePoste demarrage(*sgbd, *dmProg);
    demarrage.compacter = [this] { Compacter(); };
    demarrage.ExecuterAvantAffichage();
    EtapesDemarrage::Noter("workstation's rows and datasets read");
    PreparerPages();
    m_ihm->MajMenuAdmin();
}

void TfApplication::DemarrerClientEnvoi()
{
    // A window closed before its first paint leaves the client alone.
    if (m_fermee)
        return;
    try {
        m_services->DemarrerClientEnvoi();
    } catch (const std::exception& erreur) {
        // The program works without its client; the sending log will say so when it matters.
        qCWarning(journalApplication) << "Start of the sending client:" << erreur.what();
    }
}

void TfApplication::Compacter()
{
    // The data module closes its connections and runs its compaction thread under the dialog.
    auto dialogue = std::make_unique<TfTacheTraitement>(this);
    fTacheTraitement = dialogue.get();
    dmProg->CompacterBaseEnTache(dialogue.get());
    dialogue.reset();
    fTacheTraitement = nullptr;
}

QString TfApplication::QuestionQuitter()
{
    return QStringLiteral("Emailing in sending queue. ") + QLatin1Char('\n') +
           QStringLiteral(" Do you want to quit the application ?");
}

void TfApplication::FormCloseQuery(bool& autorise)
{
    autorise = true;
    bool enCours = false;
    try {
        enCours = verrousAppli && verrousAppli->ExisteCampagneEnCours();
    } catch (const ErreurBaseDeDonnees& erreur) {
        // A database that went away must not keep the user from quitting.
        qCWarning(journalApplication) << "Sending queue check:" << erreur.Message();
    }
    if (enCours && boiteMessage().information(QuestionQuitter(), BoiteMessage::Oui | BoiteMessage::Non) ==
                       BoiteMessage::Non)
        autorise = false;
}

void TfApplication::bpExitClick()
{
    bool enCours = false;
    try {
        enCours = verrousAppli && verrousAppli->ExisteCampagneLocaleEnCours();
    } catch (const ErreurBaseDeDonnees& erreur) {
        qCWarning(journalApplication) << "Sending queue check:" << erreur.Message();
    }
    if (enCours && boiteMessage().information(QuestionQuitter(), BoiteMessage::Oui | BoiteMessage::Non) !=
                       BoiteMessage::Oui)
        return;
    DemanderFin();
}

void TfApplication::closeEvent(QCloseEvent* evenement)
{
    // The end was decided already (exit button, or the application closing its windows as it
    // quits): the question is not asked twice.
    if (m_finDemandee) {
        evenement->accept();
        return;
    }
    // The window stays until the end comes: closed now, it would end the program at once,
    // before the pages' last entries reached them.
    evenement->ignore();
    try {
        bool autorise = true;
        FormCloseQuery(autorise);
        if (autorise)
            DemanderFin();
    } catch (...) {
        // Nothing leaves an event handler: the user stays, told why.
        m_finDemandee = false;
        SignalerEchec(RaisonFin::Utilisateur, std::current_exception());
    }
}

void TfApplication::TerminerSession()
{
    m_finSession = true;
    // First, so that the orders that stop the work running wait no longer than the end's.
    if (dmProg)
        dmProg->BornerFinSession();
    // Before the pages' last entries: the work running and the boxes open stop holding the end.
    FinSession::Commencer();
    if (fParamAppli)
        fParamAppli->TerminerSession();
    // An end already under way (the user's, awaiting the pages) now ends whatever they answer.
    DemanderFin(RaisonFin::Session);
}

void TfApplication::TerminerSansAffichage()
{
    // A box would wait for a display that is gone.
    BoiteMessage::installer(nullptr);
    m_finSession = true;
    if (dmProg)
        dmProg->BornerFinSession();
    FinSession::Commencer();
    timerRefreshSuiviParSecurite->stop();
    timerMajInfoASP->stop();
    qCWarning(journalApplication) << "The display is gone: the entries are saved and the program ends.";
    if (fParamAppli)
        fParamAppli->TerminerSession();
    ValiderToutesLesPages(RaisonFin::Session);
    // The listener's end is not awaited: the wait serves the window's loop, which would paint on a
    // display that is gone. The process ends right after.
    if (m_ecouteDemandes)
        DemanderArret(*m_ecouteDemandes);
    // A lost display is a session's end: the sending client goes with the program, as at a logout,
    // rather than sending on with no one to watch or stop it.
    FermerClientEnvoi();
}

void TfApplication::DemanderFin(RaisonFin raison)
{
    if (std::exchange(m_finDemandee, true))
        return;
    struct Attente
    {
        int attendues = 1;
        bool enregistre = true;
    };
    auto attente = std::make_shared<Attente>();
    const auto reponse = [frame = QPointer<TfApplication>(this), attente, raison](bool enregistre) {
        attente->enregistre = attente->enregistre && enregistre;
        if (--attente->attendues == 0 && frame)
            frame->ConclureFin(raison, attente->enregistre);
    };
    if (m_demarree)
        PourChaquePage([&](PageApplication& page) {
            ++attente->attendues;
            try {
                page.ApresDernieresSaisies(raison, reponse);
            } catch (...) {
                // A page that failed before it could answer has not saved.
                SignalerEchec(raison, std::current_exception());
                reponse(false);
            }
        });
    reponse(true);
}

void TfApplication::ConclureFin(RaisonFin raison, bool enregistre)
{
    if (m_finSession)
        raison = RaisonFin::Session;
    // What the user typed and could not be saved keeps the program open: the page said why.
    if (raison == RaisonFin::Utilisateur && !(enregistre && ValiderToutesLesPages(raison))) {
        m_finDemandee = false;
        return;
    }
    if (raison == RaisonFin::Session && m_demarree)
        ValiderToutesLesPages(raison);
    m_services->TerminerApplication();
}

bool TfApplication::ValiderToutesLesPages(RaisonFin raison)
{
    if (!m_demarree)
        return true;
    // A cell still being typed in at the session's end is an entry too.
    if (raison == RaisonFin::Session)
        DelegueSaisieGrille::ValiderEditeursEnFinDeSession(*this);
    bool enregistre = true;
    PourChaquePage([&](PageApplication& page) {
        // After the first failure the user is told once: the pages left keep their entries.
        if (!enregistre && raison == RaisonFin::Utilisateur)
            return;
        try {
            page.ValiderSaisiesEnCours();
        } catch (...) {
            enregistre = false;
            SignalerEchec(raison, std::current_exception());
        }
    });
    return enregistre;
}

void TfApplication::SignalerEchec(RaisonFin raison, const std::exception_ptr& echec, bool fin)
{
    QString motif;
    QString conseil;
    try {
        std::rethrow_exception(echec);
    } catch (const Abandon& abandon) {
        // A data rule's refusal says its own reason.
        if (raison == RaisonFin::Utilisateur) {
            ApplicationEmail::SignalerAbandon(abandon);
            return;
        }
        motif =
            abandon.Raison() ? abandon.Raison()->texte : QStringLiteral("a data rule refused the entries");
    } catch (const ErreurBaseDeDonnees& erreur) {
        motif = erreur.Raison();
        conseil = erreur.Conseil();
    } catch (const std::exception& erreur) {
        motif = QString::fromLocal8Bit(erreur.what());
    } catch (...) {
        motif = QStringLiteral("an unknown error");
    }
    // Nobody may be there to answer at the session's end: the log keeps the reason.
    if (raison == RaisonFin::Session) {
        qCWarning(journalApplication).noquote() << "Entries not saved at the end of the session:" << motif;
        return;
    }
    const QString texte = TexteEchecEnregistrement(motif, conseil, fin);
    qCWarning(journalApplication).noquote() << "Entries not saved:" << texte;
    boiteMessage().erreur(texte);
}

QString TfApplication::TexteEchecEnregistrement(const QString& raison, const QString& conseil, bool fin)
{
    QString motif = raison.trimmed();
    if (motif.endsWith(QLatin1Char('.')))
        motif.chop(1);
    QString texte = QStringLiteral("What you typed could not be saved: %1.").arg(motif);
    if (!conseil.isEmpty())
        texte += QLatin1Char('\n') + conseil;
    return texte + (fin ? QStringLiteral("\nThe program stays open with what you typed.")
                        : QStringLiteral("\nYou stay on this page with what you typed."));
}

void TfApplication::FormHide()
{
    if (m_fermee)
        return;
    m_fermee = true;
    qApp->removeEventFilter(this);
    RestaurerCurseur();
    PreparerFermeture();
    SansEchec("locks and counters", [] { ObjetsPartages::LibererVerrousEtCompteurs(); });
    m_destinatairesTest.reset();
    ListeBoutons.reset();
    for (BoutonPage& bouton : m_boutonsPages)
        bouton.image = nullptr;
    if (dmProg) {
        for (DataSet* d :
             {&dmProg->tParamAppli, &dmProg->tParamsGenerauxAppli, &dmProg->tEntSuiviAEnvoyer,
              &dmProg->tEntSuiviEnvoye, &dmProg->tObjetsMessages, &dmProg->tMessagesDossierEnCours,
              &dmProg->tDomainesExclus, &dmProg->tHardBounces, &dmProg->tEntSuivis,
              &dmProg->tFiltresDestinataires, &dmProg->tDossiers, &dmProg->tMessages, &dmProg->tListeRouge,
              &dmProg->tPiecesJointes, &dmProg->tCompteurs, &dmProg->tDetStructsTables})
            SansEchec("datasets", [d] { d->Close(); });
    }
    SansEchec("storage", [] { ObjetsPartages::LibererStockage(); });
    if (&EcransDonnees::courant() == m_ihm.get())
        EcransDonnees::installer(nullptr);
    varGlob().DefinirObservateur(nullptr);
}

void TfApplication::PreparerFermeture()
{
    timerRefreshSuiviParSecurite->stop();
    timerMajInfoASP->stop();
    // Only a placement that was loaded is saved: a failed start has none of its own.
    if (m_demarree)
        SansEchec("window placement", [this] { SauverPlacement(); });
    if (m_demarree)
        PourChaquePage([](PageApplication& page) {
            SansEchec("last entries", [&page] { page.ValiderSaisiesEnCours(); });
            SansEchec("page stop", [&page] { page.Arreter(); });
        });
    SansEchec("demand listener", [this] { ArreterEcouteDemandes(); });
    FermerClientEnvoi();
}

void TfApplication::FermerClientEnvoi()
{
    // The sending client belongs to the other instance when this one found it running.
    if (DemarrageAvorte || !m_demarree)
        return;
    SansEchec("sending client", [this] { m_services->FermerClientEnvoi(); });
}

void TfApplication::ArreterEcouteDemandes()
{
    if (!m_ecouteDemandes)
        return;
    // Its read under way is stopped, or cut when the server does not answer.
    DemanderArret(*m_ecouteDemandes);
    AttendreFin(*m_ecouteDemandes);
    m_ecouteDemandes.reset();
}

void TfApplication::FormDestroy()
{
    if (m_detruite)
        return;
    m_detruite = true;
    m_ihm.reset();
}

// ---------------------------------------------------------------------------------------------
// Pages

void TfApplication::SelectionnerBoutonPage(int page)
{
    for (int i = 0; i < static_cast<int>(m_boutonsPages.size()); ++i) {
        if (BpRollover* b = m_boutonsPages[i].image)
            b->Selectionner(i == page);
    }
}

void TfApplication::ChoisirPage(int page)
{
    if (page < 0 || page >= static_cast<int>(m_boutonsPages.size()))
        return;
    // The start page is always there to go back to.
    if (!m_boutonsPages[page].description.depart && !tabOnglet->isTabEnabled(page))
        return;
    tabOnglet->setCurrentIndex(page);
    // A page left with entries that could not be saved stays the current one.
    SelectionnerBoutonPage(tabOnglet->currentIndex());
}

void TfApplication::AllerALaPage(int index)
{
    ChoisirPage(index);
}

void TfApplication::EntrerPageCourante()
{
    tabOngletPageChange(tabOnglet->currentIndex());
}

void TfApplication::DemanderReouvertureDestinataires(bool aRouvrir)
{
    m_tableDestinatairesARouvrir = aRouvrir;
}

void TfApplication::tabOngletPageChange(int nouvellePage)
{
    if (PageApplication* ancienne = Page(m_pagePrecedente)) {
        try {
            ancienne->Quitter();
            ancienne->ValiderSaisiesEnCours();
        } catch (...) {
            // The user stays on the page, with what could not be saved, told why.
            SignalerEchec(RaisonFin::Utilisateur, std::current_exception(), false);
            if (nouvellePage != m_pagePrecedente) {
                const QSignalBlocker bloqueur(tabOnglet);
                tabOnglet->setCurrentIndex(m_pagePrecedente);
                SelectionnerBoutonPage(m_pagePrecedente);
            }
            ancienne->Entrer();
            return;
        }
    }
    m_pagePrecedente = nouvellePage;
    RouvrirTableDestinatairesDemandee();
    if (PageApplication* page = Page(nouvellePage))
        page->Entrer();
}

void TfApplication::RouvrirTableDestinatairesDemandee()
{
    if (!m_tableDestinatairesARouvrir)
        return;
    m_tableDestinatairesARouvrir = false;
    if (BaseDisponible())
        dmProg->ChangerTableDestinataires({}, {});
}

// ---------------------------------------------------------------------------------------------
// Title bar, placement, borderless frame

void TfApplication::Image6Click()
{
    m_placement.maximise = !m_placement.maximise;
    AppliquerPlacement();
}

void TfApplication::iconeReductionAppliClick()
{
    showMinimized();
}

void TfApplication::iconeFermetureAppliClick()
{
    bpExitClick();
}

QSize TfApplication::TailleEcran() const
{
    const QScreen* ecran = screen() ? screen() : QGuiApplication::primaryScreen();
    return ecran ? ecran->geometry().size() : QSize(1024, 768);
}

QRect TfApplication::CalculerPlacement(const Placement& placement, const QSize& ecran)
{
    if (placement.maximise)
        return QRect(0, 0, ecran.width(), ecran.height() - 30);
    return QRect(placement.left, placement.top, qMin(placement.width, ecran.width()),
                 qMin(placement.height, ecran.height()));
}

void TfApplication::AppliquerPlacement()
{
    setGeometry(CalculerPlacement(m_placement, TailleEcran()));
}

void TfApplication::ChargerPlacement()
{
    const QSize ecran = TailleEcran();
    m_placement = Placement{0, 0, ecran.width() - 20, ecran.height() - 20, false};
    LireBooleenRegistre(QStringLiteral("Maximize"), m_placement.maximise);
    LireEntierRegistre(QStringLiteral("Top"), m_placement.top);
    LireEntierRegistre(QStringLiteral("Left"), m_placement.left);
    LireEntierRegistre(QStringLiteral("Height"), m_placement.height);
    LireEntierRegistre(QStringLiteral("Width"), m_placement.width);
    AppliquerPlacement();
}

void TfApplication::SauverPlacement()
{
    if (!m_placement.maximise) {
        const QRect g = geometry();
        m_placement.left = g.left();
        m_placement.top = g.top();
        m_placement.width = g.width();
        m_placement.height = g.height();
    }
    EcrireBooleenRegistre(QStringLiteral("Maximize"), m_placement.maximise);
    EcrireEntierRegistre(QStringLiteral("Top"), m_placement.top);
    EcrireEntierRegistre(QStringLiteral("Left"), m_placement.left);
    EcrireEntierRegistre(QStringLiteral("Height"), m_placement.height);
    EcrireEntierRegistre(QStringLiteral("Width"), m_placement.width);
}

TfApplication::Bords TfApplication::BordsAppui(int x, int y, int largeur, int hauteur, bool surFenetre)
{
    Bords b;
    b.droite = 0 < largeur - x && largeur - x < LargeurBord;
    b.bas = 0 < hauteur - y && hauteur - y < LargeurBord;
    b.gauche = 0 <= x && x < LargeurBord && y > LargeurBord && surFenetre;
    return b;
}

TfApplication::Bords TfApplication::BordsDeplacement(int x, int y, int largeur, int hauteur, bool surFenetre)
{
    Bords b = BordsAppui(x, y, largeur, hauteur, surFenetre);
    b.droite = b.droite && y > LargeurBord;
    return b;
}

void TfApplication::CurseurRedimensionnement(const Bords& bords)
{
    // Precedence: right and bottom, right, bottom, left.
    Bords etat;
    Qt::CursorShape forme = Qt::SizeHorCursor;
    if (bords.droite && bords.bas) {
        etat.droite = etat.bas = true;
        forme = Qt::SizeFDiagCursor;
    } else if (bords.droite) {
        etat.droite = true;
    } else if (bords.bas) {
        etat.bas = true;
        forme = Qt::SizeVerCursor;
    } else {
        etat.gauche = true;
    }
    if (!m_curseurAffiche) {
        m_curseurAffiche = true;
        m_bords = Bords{};
        QGuiApplication::setOverrideCursor(QCursor(forme));
        m_bords = etat;
        return;
    }
    if (!(etat == m_bords)) {
        m_bords = etat;
        QGuiApplication::changeOverrideCursor(QCursor(forme));
    }
}

void TfApplication::RestaurerCurseur()
{
    if (m_curseurAffiche)
        QGuiApplication::restoreOverrideCursor();
    m_curseurAffiche = false;
}

bool TfApplication::TraiterMessageApplication(QObject* destinataire, QEvent* evenement)
{
    const QEvent::Type type = evenement->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return false;
    auto* widget = qobject_cast<QWidget*>(destinataire);
    if (!widget || widget->window() != this)
        return false;
    // Over a child the mouse belongs to the child: the cursor goes back to normal there. A resize
    // keeps the mouse on the window itself from its press to its release.
    if (destinataire != this) {
        if (type == QEvent::MouseMove && !m_redimensionnement)
            RestaurerCurseur();
        return false;
    }
    auto* souris = static_cast<QMouseEvent*>(evenement);
    const QPoint position = mapFromGlobal(souris->globalPosition().toPoint());
    const int x = position.x();
    const int y = position.y();
    const int largeur = width();
    const int hauteur = height();
    // An event a child passed on is not over the window's own margin.
    const bool surFenetre = m_redimensionnement || !childAt(position);

    if (type == QEvent::MouseButtonRelease && souris->button() == Qt::LeftButton && m_redimensionnement) {
        RestaurerCurseur();
        m_redimensionnement = false;
        return false;
    }
    if (type == QEvent::MouseButtonPress && souris->button() == Qt::LeftButton && m_curseurAffiche) {
        m_dernierX = x;
        m_dernierY = y;
        if (surFenetre && !BordsAppui(x, y, largeur, hauteur, surFenetre).aucun())
            m_redimensionnement = true;
        return false;
    }
    if (type != QEvent::MouseMove || m_placement.maximise)
        return false;
    if (!m_redimensionnement) {
        // The margin of the window itself: over a child the cursor is the child's.
        const Bords bords = surFenetre ? BordsDeplacement(x, y, largeur, hauteur, surFenetre) : Bords{};
        if (!bords.aucun())
            CurseurRedimensionnement(bords);
        else
            RestaurerCurseur();
        return false;
    }
    if (souris->buttons() == Qt::NoButton && souris->modifiers() == Qt::NoModifier)
        return false;
    const QSize ecran = TailleEcran();
    QRect g = geometry();
    if (m_bords.droite && 0 < largeur - m_dernierX && largeur - m_dernierX < LargeurBord) {
        g.setWidth(qMin(largeur + x - m_dernierX, ecran.width()));
        m_dernierX = x;
    }
    if (m_bords.gauche && -200 <= m_dernierX && m_dernierX < 200) {
        const int decalage = x - m_dernierX;
        const int nouvelleLargeur = largeur - decalage;
        if (nouvelleLargeur > minimumWidth()) {
            // The right edge stays where it is.
            if (ecran.width() - nouvelleLargeur > g.left() + decalage)
                g.setLeft(g.left() + decalage);
        }
    }
    if (m_bords.bas && 0 < hauteur - m_dernierY && hauteur - m_dernierY < LargeurBord) {
        g.setHeight(qMin(hauteur + y - m_dernierY, ecran.height()));
        m_dernierY = y;
    }
    if (g != geometry())
        setGeometry(g);
    return false;
}

bool TfApplication::eventFilter(QObject* objet, QEvent* evenement)
{
    // Installed on the application: sees every event of every object.
    if (objet == barreApplication) {
        switch (evenement->type()) {
        case QEvent::MouseButtonPress: {
            auto* souris = static_cast<QMouseEvent*>(evenement);
            if (souris->button() == Qt::LeftButton) {
                const QPoint p = mapFromGlobal(souris->globalPosition().toPoint());
                m_saisieX = p.x();
                m_saisieY = p.y();
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* souris = static_cast<QMouseEvent*>(evenement);
            if ((souris->buttons() & Qt::LeftButton) && !m_placement.maximise && !m_doubleClic &&
                m_saisieX != -1) {
                const QPoint p = mapFromGlobal(souris->globalPosition().toPoint());
                move(x() + p.x() - m_saisieX, y() + p.y() - m_saisieY);
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            m_doubleClic = false;
            m_saisieX = m_saisieY = -1;
            break;
        case QEvent::MouseButtonDblClick:
            Image6Click();
            m_doubleClic = true;
            break;
        case QEvent::ContextMenu:
            popupMenuAdmin->popup(static_cast<QContextMenuEvent*>(evenement)->globalPos());
            return true;
        default:
            break;
        }
    }
    TraiterMessageApplication(objet, evenement);
    return QWidget::eventFilter(objet, evenement);
}

// ---------------------------------------------------------------------------------------------
// Timers
//
// No pass while a worker runs under the progress dialog: the worker may hold the database lock
// while it waits for the main thread to show its progress, and a pass would wait for that lock.
// The next tick does the work.

void TfApplication::timerMajInfoASPTimer()
{
    timerMajInfoASP->stop();
    // Also after an error: the next tick may well succeed.
    const auto relance = qScopeGuard([this] {
        if (!m_fermee)
            timerMajInfoASP->start();
    });
    if (fTacheTraitement || ServeurAbsent())
        return;
    // A failure is told, and the tick never leaves through the event loop.
    PourChaquePage([](PageApplication& page) {
        ApplicationEmail::GarderMinuterie([&page] { page.RelireParametresGeneraux(); });
    });
}

bool TfApplication::ServeurAbsent() const
{
    // While the database server is away the ticks leave it alone (each would hold the window for
    // the statements' bound): a probe off the window's thread tells when it is back.
    if (!ServeurIndisponible::Indisponible())
        return false;
    if (dmProg)
        ServeurIndisponible::Sonder(dmProg->sqlConnectionTachePrincipale.connectionName());
    return true;
}

void TfApplication::timerRefreshSuiviParSecuriteTimer()
{
    timerRefreshSuiviParSecurite->stop();
    const auto relance = qScopeGuard([this] {
        if (!m_fermee)
            timerRefreshSuiviParSecurite->start();
    });
    if (fTacheTraitement || ServeurAbsent())
        return;
    PourChaquePage([](PageApplication& page) {
        ApplicationEmail::GarderMinuterie([&page] { page.RafraichirParSecurite(); });
    });
    ApplicationEmail::GarderMinuterie([this] { m_services->SurveillerClientEnvoi(); });
}

// ---------------------------------------------------------------------------------------------
// Administrator menu, settings

void TfApplication::menuItemPasserenmodeadministrateurClick()
{
    if (m_services->DemanderMotDePasseAdmin()) {
        varGlob().DefinirModeAdmin(true);
        m_ihm->MajMenuAdmin();
    }
}

void TfApplication::menuItemQuitterlemodeadministrateurClick()
{
    varGlob().DefinirModeAdmin(false);
    m_ihm->MajMenuAdmin();
}

void TfApplication::menuItemChangerlemotdepasseadministrateurClick()
{
    m_services->ChangerMotDePasseAdmin();
}

void TfApplication::bpParametresClick()
{
    PageApplication* message = Page(PageMessage);
    if (!message) {
        OuvrirParametres();
        return;
    }
    // The settings open once the message page's entries are saved; when they cannot be, the page
    // has told why and the user stays with them.
    message->ApresDernieresSaisies(RaisonFin::Utilisateur,
                                   [fenetre = QPointer<TfApplication>(this)](bool enregistre) {
                                       if (fenetre && enregistre)
                                           fenetre->OuvrirParametres();
                                   });
}

void TfApplication::OuvrirParametres()
{
    if (!BaseDisponible()) {
        m_services->SignalerParametresModifies();
        m_services->RelireParametresPoste();
        return;
    }
    DataSet& generaux = dmProg->tParamsGenerauxAppli;
    DataSet& parametres = dmProg->tParamAppli;
    if (!generaux.Active())
        generaux.Open();
    generaux.Refresh();
    generaux.Edit();
    if (!parametres.Active())
        parametres.Open();
    parametres.Refresh();
    AssurerParametresPoste(parametres, varGlob());
    parametres.Edit();
    for (const auto& [colonne, defaut] :
         {std::pair{QStringLiteral("PortSmtp"), 25}, std::pair{QStringLiteral("PortFtp"), 21}}) {
        ChampDonnees& champ = parametres.FieldByName(colonne);
        if (champ.IsNull() || champ.AsInteger() == 0)
            champ.SetAsInteger(defaut);
    }
    if (m_services->AfficherParametres()) {
        parametres.Post();
        generaux.Post();
        varGlob().DefinirServeurSuivi(
            generaux.FieldByName(QStringLiteral("URLTrackingServer")).AsString(),
            sgbd->LireBooleen(generaux.FieldByName(QStringLiteral("DefaultURLTrackingServer")).Value()));
        PourChaquePage([](PageApplication& page) { page.ParametresModifies(); });
    } else {
        parametres.Cancel();
        generaux.Cancel();
    }
    m_services->SignalerParametresModifies();
    m_services->RelireParametresPoste();
}

// ---------------------------------------------------------------------------------------------
// Texts and the application state

void TfApplication::AppliquerTextesInterface()
{
    bpDossier->setToolTip(QStringLiteral("Open folder / message"));
    bpExit->setToolTip(QStringLiteral("Exit"));
    bpParametres->setToolTip(QStringLiteral("Change Corvanel settings"));
    menuItemPasserenmodeadministrateur->setText(QStringLiteral("Switch in administration mode"));
    menuItemQuitterlemodeadministrateur->setText(QStringLiteral("Exit administration mode"));
    menuItemChangerlemotdepasseadministrateur->setText(QStringLiteral("Change administration password"));
    // The administrator menu is the title bar's context menu (handled in eventFilter).
    barreApplication->setContextMenuPolicy(Qt::DefaultContextMenu);
    PourChaquePage([](PageApplication& page) { page.AppliquerTextes(); });
}

void TfApplication::AfficherModeAdmin(bool admin)
{
    menuItemPasserenmodeadministrateur->setVisible(!admin);
    menuItemQuitterlemodeadministrateur->setVisible(admin);
    menuItemChangerlemotdepasseadministrateur->setVisible(admin);
}

void TfApplication::AfficherPoste(const QString& texte)
{
    affPoste->setText(texte);
}

void TfApplication::AfficherDossier(const QString& nom)
{
    affDossier->setText(nom);
}

void TfApplication::AfficherMessage(const QString& nom)
{
    affMessage->setText(nom);
}

// The launch title's doubled "&" served accelerator captions; these labels are plain text and
// would show it twice, so they take the title as it is.
void TfApplication::AfficherTitreMessage(const QString& titre, const QString&)
{
    affTitreMessage->setText(titre);
    m_messageOuvert->AnnoncerTitre(titre);
}

bool TfApplication::EstCompactageDu(const QDateTime& derniereCompaction, const QDateTime& maintenant)
{
    return DemarragePoste::EstCompactageDu(derniereCompaction, maintenant);
}
