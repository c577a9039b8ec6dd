// ctest-labels: gui
// Mouse moves as window-system events, delivered at once, rather than moves of the real pointer.
#define QTEST_QPA_MOUSE_HANDLING
#include "core/BoiteMessageScriptee.h"
#include "core/ClientHttp.h"
#include "core/PassageEntreFils.h"
#include "core/StockRegistre.h"
#include "core/UtilsAppli.h"
#include "core/UtilsInternet.h"
#include "core/VarGlob.h"
#include "database/CompteursAppli.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/SGBDSQLite.h"
#include "database/Stockage.h"
#include "database/TdmProg.h"
#include "database/VerrousAppli.h"
#include "shell/BoiteMessageGui.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/Ihm.h"
#include "shell/TfApplication.h"
#include "shell/TfTacheTraitement.h"
#include "support/CadreTest.h"
#include "support/InstallationTest.h"
#include "support/PiloteDialogue.h"
#include "support/ServicesDeTest.h"
#include "support/VerrouSQLiteExterne.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace {

// The image button is a sibling of its placeholder, found by name: "bpExit" leads to
// "bpExit_image". The answer is null as long as the images are not built, which is the case after
// a failed start, and again once FormHide has freed them.
BpRollover* image(EmplacementImage* e)
{
    return e->parentWidget()->findChild<BpRollover*>(e->objectName() + QStringLiteral("_image"));
}

// The hint a user sees over the image button: its control's, asked through the button.
QString bulle(EmplacementImage* e)
{
    // Without an image button the hint is empty, so a comparison fails with a readable message
    // instead of a crash.
    BpRollover* b = image(e);
    if (!b)
        return {};
    // The event is sent straight to the button, so neither the pointer's place nor the delay
    // before a tooltip matters. The local and the global position describe the same point, two
    // pixels inside the button.
    QHelpEvent aide(QEvent::ToolTip, QPoint(2, 2), b->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(b, &aide);
    const QString texte = QToolTip::text();
    // QToolTip keeps one tip for the whole application. Hidden here, it cannot be read again as
    // the answer for the next button.
    QToolTip::hideText();
    return texte;
}

int etat(EmplacementImage* e)
{
    // 0 is answered when there is no image button, so the callers can compare the state without
    // testing for null first.
    BpRollover* b = image(e);
    return b ? b->EtatCourant() : 0;
}

// Notes, as it happens, that a widget got a paint event.
class TemoinPeinture : public QObject
{
public:
    // The witness watches through an event filter and needs no change in the widget. Qt drops the
    // filter when either object is destroyed, so the two may go in any order.
    explicit TemoinPeinture(QWidget& widget) { widget.installEventFilter(this); }
    bool peinte = false;

protected:
    bool eventFilter(QObject*, QEvent* evenement) override
    {
        // Once true the flag stays true, whatever events follow. A filter runs before the widget
        // handles the event, so the flag is set as the first paint is about to be done.
        peinte = peinte || evenement->type() == QEvent::Paint;
        // False lets the event go on to the widget; true would swallow it and the window would
        // never be painted.
        return false;
    }
};

// A page whose last entries cannot be saved, as a user meets it: it says so itself and answers
// false, or its commit fails with the database's refusal.
class PageQuiRefuse : public PageApplication
{
public:
    // The two flags fail at different steps: refuser makes the page answer false when asked for
    // its last entries, commitEchoue lets that pass and makes the later commit throw. A test can
    // set one or both.
    bool refuser = false;
    bool commitEchoue = false;
    int commits = 0;
    // The reasons in the order received, which shows both why the page was asked and how many
    // times.
    QList<RaisonFin> raisons;

    void ApresDernieresSaisies(RaisonFin raison, std::function<void(bool)> suite) override
    {
        // Noted before anything else, so a request that ends in a refusal counts as well.
        raisons.append(raison);
        if (refuser && raison == RaisonFin::Utilisateur)
            boiteMessage().erreur(QStringLiteral("The subject could not be saved."));
        // The answer is given at once, within the call. A refusal for the session's end is given
        // without a box, unlike one for the user.
        suite(!refuser);
    }
    void ValiderSaisiesEnCours() override
    {
        // Counted before the throw, so an attempt that failed is counted like one that succeeded.
        ++commits;
        // Built as the database layer would report it, with the message and native code of a full
        // disk. The window must turn this into the words the tests expect, and neither the SQL nor
        // the raw message may show in the box.
        if (commitEchoue)
            throw ErreurBaseDeDonnees(QSqlError(QStringLiteral("database or disk is full"),
                                                QStringLiteral("Unable to fetch row"),
                                                QSqlError::StatementError, QStringLiteral("13")),
                                      QStringLiteral("update Messages set Titre = 'x'"));
    }
};

// Ends the program as the user does: the window manager's close, the exit button, the title bar's
// close icon.
void DemanderFinCommeUtilisateur(TfApplication& fenetre, const QString& geste)
{
    // geste is either this fixed text or the object name of a control, such as "bpExit", which is
    // then looked up and clicked.
    if (geste == QLatin1String("window close")) {
        // What the platform delivers for the window manager's close button.
        QCloseEvent fermeture;
        // Sent synchronously: whatever the window does within its close handler is done when this
        // returns. The event's own answer is not looked at; the callers check the window and the
        // count of ends.
        QApplication::sendEvent(&fenetre, &fermeture);
        return;
    }
    auto* bouton = ControleCadre<EmplacementImage>(fenetre, qPrintable(geste));
    // A failed check leaves this helper alone, not the test that called it: the failure is
    // recorded, and the caller goes on to its own checks.
    QVERIFY(bouton && bouton->isVisible());
    // The click goes through the window at the centre of the placeholder, so it reaches the widget
    // that lies on top there, as a real click would. The window must be on screen for this.
    QTest::mouseClick(bouton, Qt::LeftButton, {}, bouton->rect().center());
}

} // namespace

// Drives the main window in two ways. The first tests build it without a data module, so its start
// fails and they call the steps they need by hand; the later ones create a SQLite installation and
// a TdmProg before the window and let the first show do the start. In both, ServicesDeTest
// replaces what would leave the process, and each test must destroy its window before it returns,
// since cleanup checks that none is left.
class tst_TfApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void compactageDu_data();
    void compactageDu();
    void bordsAppui_data();
    void bordsAppui();
    void bordsDeplacement_data();
    void bordsDeplacement();
    void placementCalcule_data();
    void placementCalcule();

    void demarrageEchoue();
    void boutonsEtPages();
    void changementDePage();
    void pageInscriteDeLExterieur_data();
    void pageInscriteDeLExterieur();
    void minuteries();
    void placementSauveEtRelu();
    void placementMaximiseGardeLesBornes();
    void menuAdministrateur();
    void libellesEtatApplication();

    void demarrageComplet();
    void suiteApresPeintureDansUnAutreTour_data();
    void suiteApresPeintureDansUnAutreTour();
    void pagesConstruitesApresLaPeinture();
    void questionsQuitter_data();
    void questionsQuitter();
    void datesDeCompactageSurSQLite();
    void redimensionnementParLesBords();
    void bordGaucheRespecteLaLargeurMinimale();
    void deplacementParLaBarreDeTitre();
    void ecouteArreteeSansBlocage();
    void boutonParametres_data();
    void boutonParametres();
    void demandesDeFinEffaceesAuDemarrage();
    void baseVerrouilleeALaPremiereApparition();
    void valeursPosteAuDemarrage_data();
    void valeursPosteAuDemarrage();
    void clientEnvoiALaFermeture_data();
    void clientEnvoiALaFermeture();
    void finRefuseeSansEnregistrement_data();
    void finRefuseeSansEnregistrement();
    void changementDePageRefuseSansEnregistrement();
    void finDeSessionSansQuestion();
    void boitesDesRefus_data();
    void boitesDesRefus();

private:
    // Services whose end of the program is counted, not done.
    std::unique_ptr<ServicesDeTest> servicesComptantLesFins();
    // Takes services a test has already prepared, and gives plain ones by default. The window
    // comes back shown, with its start already refused.
    std::unique_ptr<TfApplication>
    fenetreSansBase(std::unique_ptr<ServicesDeTest> services = std::make_unique<ServicesDeTest>());

    // One folder for the whole run. The store's file inside it is deleted before each test, so a
    // placement saved by one test does not reach the next.
    QTemporaryDir m_registre;
    // Not owned: the box belongs to BoiteMessage once installed, and the pointer is good only
    // until another box is installed or cleanup removes this one.
    BoiteMessageScriptee* m_boite = nullptr;
    // How many times the window asked for the program's end. The request is counted instead of
    // obeyed, which would stop the test program.
    int m_finsDemandees = 0;
};

// Set before any window or data module exists and kept for the whole run, so that the results do
// not depend on the account and machine running the tests. The user name is the one the campaign
// rows of questionsQuitter are compared with.
void tst_TfApplication::initTestCase()
{
    qputenv("EMAIL_USER_NAME", "alice");
    qputenv("EMAIL_COMPUTER_NAME", "poste1");
}

void tst_TfApplication::init()
{
    // The real pointer of a shared X server sits in a corner no test window reaches: events it
    // would cause (enter, motion after a window change under it) cannot reach the frame's edge
    // handling between the events a test sends itself.
    const QRect ecran = QGuiApplication::primaryScreen()->geometry();
    QCursor::setPos(ecran.bottomRight());
    // An X server moves the pointer later than the call returns, so the place is polled until it
    // is reached; the events the move caused are then served before the test begins.
    QTRY_COMPARE(QCursor::pos(), ecran.bottomRight());
    QCoreApplication::processEvents();
    // The path is the default for stores built without one, so the StockRegistre of the window and
    // those the tests create read and write the same file.
    StockRegistre::definirCheminParDefaut(m_registre.filePath(QStringLiteral("registre.json")));
    // Removed before each test, and before each data row, so that "no value stored" is the known
    // starting point.
    QFile::remove(m_registre.filePath(QStringLiteral("registre.json")));
    auto boite = std::make_unique<BoiteMessageScriptee>();
    // The address is kept before ownership moves to BoiteMessage; after the move the local pointer
    // is null.
    m_boite = boite.get();
    BoiteMessage::installer(std::move(boite));
    // A new VarGlob for each test: administrator mode, current message and station number do not
    // carry over from the previous one.
    VarGlob::Installer(std::make_unique<VarGlob>());
    varGlob().NomUtilisateur = QStringLiteral("alice");
    m_finsDemandees = 0;
}

void tst_TfApplication::cleanup()
{
    // Qt Test calls this after the test function has returned, so its local windows are already
    // destroyed and none of them can still want to show a box.
    BoiteMessage::installer(nullptr);
    StockRegistre::definirCheminParDefaut({});
    // A window left alive would keep its timers and could disturb the next test, so a leak fails
    // the test that caused it.
    QVERIFY(FenetresCadre().isEmpty());
}

std::unique_ptr<ServicesDeTest> tst_TfApplication::servicesComptantLesFins()
{
    auto services = std::make_unique<ServicesDeTest>();
    // The counter belongs to the fixture, so it can still be read after the window and its
    // services are destroyed.
    services->terminerApplication = [this] { ++m_finsDemandees; };
    return services;
}

std::unique_ptr<TfApplication> tst_TfApplication::fenetreSansBase(std::unique_ptr<ServicesDeTest> services)
{
    // Replaces any end callback the caller had set, and leaves its other callbacks alone.
    services->terminerApplication = [this] { ++m_finsDemandees; };
    auto fenetre = std::make_unique<TfApplication>(std::move(services));
    // The pages must be registered before the show, which is what triggers the start.
    InscrirePagesVides(*fenetre);
    // With no data module this show asks once for the end of the program, so m_finsDemandees is 1,
    // not 0, when the window is handed over.
    fenetre->show();
    return fenetre;
}

// ---------------------------------------------------------------------------------------------

void tst_TfApplication::compactageDu_data()
{
    QTest::addColumn<QDateTime>("derniere");
    QTest::addColumn<QDateTime>("maintenant");
    QTest::addColumn<bool>("du");
    // Days are added to a fixed date, so the rows give the same result whatever the day the tests
    // run.
    const QDateTime t0(QDate(2026, 3, 20), QTime(8, 30));
    QTest::newRow("9 days 23 hours") << t0 << t0.addDays(9).addSecs(23 * 3600) << false;
    // This row and the next one fix the limit to the second: 9 days 23:59:59 is too early, 10 days
    // exactly is due. The limit itself is included.
    QTest::newRow("one second short of 10 days") << t0 << t0.addDays(10).addSecs(-1) << false;
    QTest::newRow("exactly 10 days") << t0 << t0.addDays(10) << true;
    QTest::newRow("40 days") << t0 << t0.addDays(40) << true;
    QTest::newRow("same moment") << t0 << t0 << false;
    // A last compaction dated after the present, as a clock set back can produce, gives a negative
    // age and is not due.
    QTest::newRow("date in the future") << t0.addDays(30) << t0 << false;
    // An invalid QDateTime stands for the date never stored: it means not due, and not infinitely
    // old.
    QTest::newRow("no date stored") << QDateTime() << t0 << false;
    // Wall-clock days: the spring change of daylight-saving time does not delay the limit.
    const QDateTime mars(QDate(2026, 3, 22), QTime(2, 30));
    // 22 March 02:30 to 1 April 02:30 is ten dates apart. Where the clocks go forward in between,
    // only 239 hours have passed, so a count of 240 hours would wrongly answer false.
    QTest::newRow("across a clock change") << mars << QDateTime(QDate(2026, 4, 1), QTime(2, 30)) << true;
}

void tst_TfApplication::compactageDu()
{
    QFETCH(QDateTime, derniere);
    QFETCH(QDateTime, maintenant);
    QFETCH(bool, du);
    QCOMPARE(TfApplication::EstCompactageDu(derniere, maintenant), du);
}

void tst_TfApplication::bordsAppui_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("surFenetre");
    QTest::addColumn<bool>("droite");
    QTest::addColumn<bool>("bas");
    QTest::addColumn<bool>("gauche");
    // A window of 1000 x 700.
    QTest::newRow("19 from the right") << 981 << 300 << true << true << false << false;
    // The edge is 19 pixels deep: in a width of 1000, x = 981 is on it and x = 980 is not. The
    // bottom follows the same rule, with 681 and 680 in a height of 700.
    QTest::newRow("20 from the right") << 980 << 300 << true << false << false << false;
    // x equal to the width is already outside the window, whose last column is 999, so it is no
    // edge although its distance is 0.
    QTest::newRow("on the right line") << 1000 << 300 << true << false << false << false;
    // A press at the right edge counts even in the title rows, at y = 5. The left edge differs:
    // the row at x = 5, y = 20 expects nothing.
    QTest::newRow("right, top rows") << 990 << 5 << true << true << false << false;
    QTest::newRow("19 from the bottom") << 500 << 681 << true << false << true << false;
    QTest::newRow("20 from the bottom") << 500 << 680 << true << false << false << false;
    QTest::newRow("bottom right corner") << 995 << 695 << true << true << true << false;
    QTest::newRow("left margin") << 0 << 300 << true << false << false << true;
    QTest::newRow("19 from the left") << 19 << 300 << true << false << false << true;
    QTest::newRow("20 from the left") << 20 << 300 << true << false << false << false;
    QTest::newRow("left, title rows") << 5 << 20 << true << false << false << false;
    // The left edge needs the window itself under the mouse. The same x over a child gives no
    // edge, so controls along the left side keep their clicks.
    QTest::newRow("left over a child") << 5 << 300 << false << false << false << false;
}

void tst_TfApplication::bordsAppui()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, surFenetre);
    QFETCH(bool, droite);
    QFETCH(bool, bas);
    QFETCH(bool, gauche);
    // The result holds three independent flags; the bottom right corner is simply the right and
    // the bottom both true.
    const auto b = TfApplication::BordsAppui(x, y, 1000, 700, surFenetre);
    QCOMPARE(b.droite, droite);
    QCOMPARE(b.bas, bas);
    QCOMPARE(b.gauche, gauche);
}

void tst_TfApplication::bordsDeplacement_data()
{
    // The same points serve for presses and moves, which keeps the two rules side by side; the one
    // difference is worked into the expected value of the test.
    bordsAppui_data();
}

void tst_TfApplication::bordsDeplacement()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, surFenetre);
    QFETCH(bool, droite);
    QFETCH(bool, bas);
    QFETCH(bool, gauche);
    const auto b = TfApplication::BordsDeplacement(x, y, 1000, 700, surFenetre);
    // A move over the title rows is no right edge, unlike a press.
    QCOMPARE(b.droite, droite && y > 20);
    QCOMPARE(b.bas, bas);
    QCOMPARE(b.gauche, gauche);
}

void tst_TfApplication::placementCalcule_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("maximise");
    QTest::addColumn<QRect>("attendu");
    QTest::newRow("stored") << 10 << 20 << 900 << 650 << false << QRect(10, 20, 900, 650);
    // Each size is cut to the screen, 3000 to 1280 and 2000 to 1024, but the position is kept as
    // stored: the window may reach beyond the screen by its 10 and 20 pixels.
    QTest::newRow("too wide and too high") << 10 << 20 << 3000 << 2000 << false << QRect(10, 20, 1280, 1024);
    // Maximised ignores the stored bounds: the window starts at the corner and takes the full
    // width, and the height less 30 pixels, 1024 - 30 = 994.
    QTest::newRow("maximised") << 10 << 20 << 900 << 650 << true << QRect(0, 0, 1280, 994);
}

void tst_TfApplication::placementCalcule()
{
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, maximise);
    QFETCH(QRect, attendu);
    // The screen size is passed in, so the rows do not depend on the screen of the machine.
    QCOMPARE(TfApplication::CalculerPlacement({left, top, width, height, maximise}, QSize(1280, 1024)),
             attendu);
}

// ---------------------------------------------------------------------------------------------

void tst_TfApplication::demarrageEchoue()
{
    // No data module: the first show asks to end and starts nothing.
    bool ecouteCreee = false;
    bool clientDemarre = false;
    auto services = std::make_unique<ServicesDeTest>();
    // Both callbacks only note that they were called. This one answers no thread, so a window that
    // wrongly started the listener would be caught by the flag alone.
    services->creerEcouteDemandes = [&] {
        ecouteCreee = true;
        return std::unique_ptr<QThread>();
    };
    services->demarrerClientEnvoi = [&] { clientDemarre = true; };
    auto fenetre = fenetreSansBase(std::move(services));
    QCOMPARE(FenetresCadre(), QList<QWidget*>{fenetre.get()});
    // The end is asked once, during the show made by the helper. The window object stays alive
    // afterwards, since the request is only counted.
    QCOMPARE(m_finsDemandees, 1);
    QVERIFY(!fenetre->Demarree());
    QVERIFY(!ControleCadre<QTimer>(*fenetre, "timerMajInfoASP")->isActive());
    QVERIFY(!ControleCadre<QTimer>(*fenetre, "timerRefreshSuiviParSecurite")->isActive());
    QVERIFY(!fenetre->findChild<BpRollover*>());
    QVERIFY(!ecouteCreee);
    QVERIFY(!clientDemarre);
    // The shared objects are created by a successful start; after a failed one they must still be
    // null, or a later start would find leftovers.
    QCOMPARE(verrousAppli, nullptr);
    QCOMPARE(compteursAppli, nullptr);
    QCOMPARE(stockage, nullptr);
    fenetre.reset();
    // No placement of its own to save.
    QVERIFY(!StockRegistre().lireEntier(QStringLiteral("Width")));
}

void tst_TfApplication::boutonsEtPages()
{
    auto fenetre = fenetreSansBase();
    // The failed start skipped these three steps, so the test makes them itself. They are taken in
    // the order texts, images, pages, and the image buttons then show which page is current.
    fenetre->AppliquerTextesInterface();
    fenetre->ConstruireBoutonsImage();
    fenetre->PreparerPages();
    QCOMPARE(OngletsCadre(*fenetre)->count(), 4);
    QVERIFY(OngletsCadre(*fenetre)->tabBar()->isHidden());
    QCOMPARE(OngletsCadre(*fenetre)->currentIndex(), int(TfApplication::PageSuivi));
    // The button's state must always agree with the page shown: the current page's button is
    // selected and the others are normal.
    QCOMPARE(etat(ControleCadre<EmplacementImage>(*fenetre, "bpStats")), int(BpRollover::Selectionne));
    QCOMPARE(etat(ControleCadre<EmplacementImage>(*fenetre, "bpContenu")), int(BpRollover::Normal));
    // The image buttons carry the English hints of their placeholders.
    QCOMPARE(bulle(ControleCadre<EmplacementImage>(*fenetre, "bpExit")), QStringLiteral("Exit"));
    QCOMPARE(bulle(ControleCadre<EmplacementImage>(*fenetre, "bpParametres")),
             QStringLiteral("Change Corvanel settings"));
    QCOMPARE(bulle(ControleCadre<EmplacementImage>(*fenetre, "bpDossier")),
             QStringLiteral("Open folder / message"));

    // Disabled pages: a click changes nothing.
    QTest::mouseClick(image(ControleCadre<EmplacementImage>(*fenetre, "bpDestinataires")), Qt::LeftButton);
    QTest::mouseClick(image(ControleCadre<EmplacementImage>(*fenetre, "bpContenu")), Qt::LeftButton);
    QCOMPARE(OngletsCadre(*fenetre)->currentIndex(), int(TfApplication::PageSuivi));
    QCOMPARE(etat(ControleCadre<EmplacementImage>(*fenetre, "bpStats")), int(BpRollover::Selectionne));
    QCOMPARE(etat(ControleCadre<EmplacementImage>(*fenetre, "bpDestinataires")), int(BpRollover::Normal));

    // The sending page is never disabled.
    QTest::mouseClick(image(ControleCadre<EmplacementImage>(*fenetre, "bpEnvoi")), Qt::LeftButton);
    QCOMPARE(OngletsCadre(*fenetre)->currentIndex(), int(TfApplication::PageEnvoi));
    QCOMPARE(etat(ControleCadre<EmplacementImage>(*fenetre, "bpEnvoi")), int(BpRollover::Selectionne));
    QCOMPARE(etat(ControleCadre<EmplacementImage>(*fenetre, "bpStats")), int(BpRollover::Normal));

    // A loaded message enables the first two.
    fenetre->MessageCourant().DefinirCharge(true);
    // Loading the message enables the pages but does not change page by itself; it takes this
    // click to move there.
    QTest::mouseClick(image(ControleCadre<EmplacementImage>(*fenetre, "bpDestinataires")), Qt::LeftButton);
    QCOMPARE(OngletsCadre(*fenetre)->currentIndex(), int(TfApplication::PageDestinataires));
    QCOMPARE(etat(ControleCadre<EmplacementImage>(*fenetre, "bpDestinataires")),
             int(BpRollover::Selectionne));
    QCOMPARE(etat(ControleCadre<EmplacementImage>(*fenetre, "bpEnvoi")), int(BpRollover::Normal));
    // The same change made by code instead of a click: no button is involved, and the tabs follow
    // all the same.
    fenetre->AllerALaPage(TfApplication::PageMessage);
    QCOMPARE(OngletsCadre(*fenetre)->currentIndex(), int(TfApplication::PageMessage));

    // A page built later takes the place of the empty one.
    auto* envoi = new PageApplication;
    // The page replaced is not the one shown. Removing and inserting a tab can shift the current
    // index in a QTabWidget, so the current page is checked after the exchange.
    fenetre->DefinirPage(TfApplication::PageEnvoi, envoi);
    QCOMPARE(fenetre->Page(TfApplication::PageEnvoi), envoi);
    QCOMPARE(OngletsCadre(*fenetre)->currentIndex(), int(TfApplication::PageMessage));

    // Freed at shutdown; the controls stay as the window left them.
    fenetre->FormHide();
    // The image buttons are freed while their placeholders live on. The placeholder must then
    // forget its button, or it would keep a pointer to a deleted one.
    QVERIFY(!fenetre->findChild<BpRollover*>());
    QVERIFY(ControleCadre<EmplacementImage>(*fenetre, "bpStats")->isVisible());
    QCOMPARE(ControleCadre<EmplacementImage>(*fenetre, "bpStats")->Bouton(), nullptr);
}

void tst_TfApplication::changementDePage()
{
    QStringList appels;
    auto fenetre = fenetreSansBase();
    // The order is that of the page indexes, 0 to 3: the loop passes the same i as page number and
    // as name.
    const QStringList noms = {"message", "destinataires", "envoi", "suivi"};
    for (int i = 0; i < 4; ++i)
        fenetre->DefinirPage(i, new PageDeTest(noms[i], appels));
    fenetre->MessageCourant().DefinirCharge(true);

    // The page left commits its entries before the new one is entered.
    fenetre->AllerALaPage(TfApplication::PageEnvoi);
    // Only the last call is compared, because leaving the first page has added calls of its own
    // before it.
    QCOMPARE(appels.last(), QStringLiteral("envoi:entrer"));
    appels.clear();
    fenetre->AllerALaPage(TfApplication::PageDestinataires);
    // The order matters: the page left is told to go and commits before the next is entered, so
    // the page entered can read what was just saved.
    QCOMPARE(appels, QStringList({"envoi:quitter", "envoi:valider", "destinataires:entrer"}));
    QCOMPARE(fenetre->PageCourante(), fenetre->Page(TfApplication::PageDestinataires));

    // The reopening of the recipient table is asked once, at the next change.
    appels.clear();
    // The request is a flag, not an action: nothing is reopened now. The next change of page
    // consumes it, and the change itself goes through its usual calls.
    fenetre->DemanderReouvertureDestinataires(true);
    fenetre->AllerALaPage(TfApplication::PageMessage);
    QVERIFY(!fenetre->TableDestinatairesARouvrir());
    QCOMPARE(appels, QStringList({"destinataires:quitter", "destinataires:valider", "message:entrer"}));

    // Every page gets the window's texts, settings change, timer passes and shutdown.
    appels.clear();
    fenetre->AppliquerTextesInterface();
    // The timer handlers are called directly, without waiting the seconds of their intervals. They
    // work on this window although its failed start left the timers stopped.
    fenetre->timerRefreshSuiviParSecuriteTimer();
    fenetre->timerMajInfoASPTimer();
    for (const QString& nom : noms) {
        QVERIFY(appels.contains(nom + ":textes"));
        QVERIFY(appels.contains(nom + ":securite"));
        QVERIFY(appels.contains(nom + ":generaux"));
    }
}

void tst_TfApplication::pageInscriteDeLExterieur_data()
{
    QTest::addColumn<bool>("avecMessage");
    QTest::newRow("always shown") << false;
    QTest::newRow("needs a message") << true;
}

// A fifth page is one class and one registration: its tab, its button at the end of the row of
// pages, its picture once the window shows, its frame; a page that needs a message opens only
// while one is loaded.
void tst_TfApplication::pageInscriteDeLExterieur()
{
    QFETCH(bool, avecMessage);
    QStringList appels;
    auto fenetre = fenetreSansBase();
    auto* page = new PageDeTest(QStringLiteral("rapports"), appels);
    // The values give the page's object name, its button's name, the picture's name and whether it
    // needs a message. AjouterPage answers the new page's index, which follows the four already
    // registered.
    const int index = fenetre->AjouterPage({QStringLiteral("pageRapports"), QStringLiteral("bpRapports"),
                                            QStringLiteral("Btn_statistique"), avecMessage, false},
                                           page);
    QCOMPARE(index, 4);
    QCOMPARE(OngletsCadre(*fenetre)->count(), 5);
    QCOMPARE(fenetre->Page(index), page);
    // The page learns its frame from the registration. The cast picks the CadreApplication part of
    // the window, which may have another address than the window itself.
    QCOMPARE(page->Cadre(), static_cast<CadreApplication*>(fenetre.get()));
    QCOMPARE(page->objectName(), QStringLiteral("pageRapports"));
    auto* bouton = ControleCadre<EmplacementImage>(*fenetre, "bpRapports");
    QVERIFY(bouton);
    // After the four the program registers, before the settings button (on a window already on
    // screen, the layout shows the new button once the event loop turns).
    QTRY_VERIFY(bouton->isVisible());
    // Positions are compared next, so the layout is computed now instead of at the next turn of
    // the loop.
    fenetre->layout()->activate();
    const auto* stats = ControleCadre<EmplacementImage>(*fenetre, "bpStats");
    const auto* parametres = ControleCadre<EmplacementImage>(*fenetre, "bpParametres");
    QCOMPARE(bouton->y(), stats->y());
    QVERIFY(bouton->x() > stats->x());
    QVERIFY(parametres->x() > bouton->x());

    fenetre->AppliquerTextesInterface();
    fenetre->ConstruireBoutonsImage();
    fenetre->PreparerPages();
    QVERIFY(appels.contains(QStringLiteral("rapports:textes")));
    QVERIFY(image(bouton) && image(bouton)->isVisible());
    // A page that needs a message is disabled while none is loaded; the other kind can be opened
    // from the start.
    QCOMPARE(OngletsCadre(*fenetre)->isTabEnabled(index), !avecMessage);

    appels.clear();
    QTest::mouseClick(image(bouton), Qt::LeftButton);
    // With avecMessage true the click leaves the tracking page in place, the button normal and the
    // page unentered. With false the same click opens index 4, selects the button and enters the
    // page.
    QCOMPARE(OngletsCadre(*fenetre)->currentIndex(), avecMessage ? int(TfApplication::PageSuivi) : index);
    QCOMPARE(etat(bouton), avecMessage ? int(BpRollover::Normal) : int(BpRollover::Selectionne));
    QCOMPARE(appels.contains(QStringLiteral("rapports:entrer")), !avecMessage);

    // A loaded message opens every page that needs one.
    fenetre->MessageCourant().DefinirCharge(true);
    // In the row that needs no message the page is already open here, and a second click on its
    // button must leave it selected.
    QTest::mouseClick(image(bouton), Qt::LeftButton);
    QCOMPARE(OngletsCadre(*fenetre)->currentIndex(), index);
    QCOMPARE(etat(bouton), int(BpRollover::Selectionne));
    QCOMPARE(etat(ControleCadre<EmplacementImage>(*fenetre, "bpStats")), int(BpRollover::Normal));
    QVERIFY(appels.contains(QStringLiteral("rapports:entrer")));
}

void tst_TfApplication::minuteries()
{
    QList<bool> actifsPendant;
    // The services are needed to build the window, so their callback has to reach it through this
    // pointer, filled in just after. That works because the failed start runs no timer pass.
    TfApplication* f = nullptr;
    int surveillances = 0;
    auto services = std::make_unique<ServicesDeTest>();
    services->surveillerClientEnvoi = [&] {
        ++surveillances;
        // Notes the timer's state from inside the pass. A timer left active there could fire again
        // while a slow pass still runs in a nested event loop.
        actifsPendant << ControleCadre<QTimer>(*f, "timerRefreshSuiviParSecurite")->isActive();
    };
    auto fenetre = fenetreSansBase(std::move(services));
    f = fenetre.get();
    QStringList appels;
    auto* page = new PageDeTest(QStringLiteral("envoi"), appels);
    fenetre->DefinirPage(TfApplication::PageEnvoi, page);
    QCOMPARE(ControleCadre<QTimer>(*fenetre, "timerMajInfoASP")->interval(), 3500);
    QCOMPARE(ControleCadre<QTimer>(*fenetre, "timerRefreshSuiviParSecurite")->interval(), 5000);

    // The timer was stopped after the failed start, so finding it active afterwards shows that the
    // handler itself arms it again at its end.
    fenetre->timerMajInfoASPTimer();
    QVERIFY(ControleCadre<QTimer>(*fenetre, "timerMajInfoASP")->isActive());
    fenetre->timerRefreshSuiviParSecuriteTimer();
    QVERIFY(ControleCadre<QTimer>(*fenetre, "timerRefreshSuiviParSecurite")->isActive());
    // The safety pass watches the sending client too; it was off while it worked.
    QCOMPARE(surveillances, 1);
    // One value, false: the watch ran once, with the timer off.
    QCOMPARE(actifsPendant, QList<bool>({false}));
    QCOMPARE(appels, QStringList({"envoi:generaux", "envoi:securite"}));

    // Ticks that come while a worker runs under the progress dialog (here served in the middle of
    // one of its synchronised calls, where a worker may hold the database lock) leave the pages
    // and the database alone, and the timers stay armed for the next tick.
    appels.clear();
    // The worker is a real thread, owned by the test, and it is started by Lancer below, not here.
    std::unique_ptr<QThread> tache(QThread::create([f] {
        // The call passes from the worker to the main thread and waits for it, so both handlers
        // run while the task is still known to be under way.
        TfTacheTraitement::AppelSynchronise([f](TfTacheTraitement&) {
            f->timerMajInfoASPTimer();
            f->timerRefreshSuiviParSecuriteTimer();
        });
        // Tells the progress dialog that the work ended well; Lancer then returns true, and the
        // appels checked next are those made during the task.
        TfTacheTraitement::TerminerTravail(true);
    }));
    QVERIFY(
        TfTacheTraitement::Lancer(f, *tache, true, false, QStringLiteral("Running"), QStringLiteral("Test")));
    QVERIFY(appels.isEmpty());
    QCOMPARE(surveillances, 1);
    QVERIFY(ControleCadre<QTimer>(*fenetre, "timerMajInfoASP")->isActive());
    QVERIFY(ControleCadre<QTimer>(*fenetre, "timerRefreshSuiviParSecurite")->isActive());
    // The task is over, so the same handler reaches the pages again: skipping was limited to the
    // time of the work.
    fenetre->timerMajInfoASPTimer();
    QCOMPARE(appels, QStringList({"envoi:generaux"}));

    // Shutdown switches them off.
    fenetre->PreparerFermeture();
    // Every handler arms its timer again, so the shutdown has to stop it for good, or a pass could
    // come while the pages are being closed.
    QVERIFY(!ControleCadre<QTimer>(*fenetre, "timerRefreshSuiviParSecurite")->isActive());
}

namespace {

// The size a window of these stored bounds gets on this screen (cut to the screen, never below
// the window's minimum).
QSize tailleAttendue(const QWidget& fenetre, int largeur, int hauteur)
{
    // The position does not affect the size, so 0, 0 is enough. On a screen 800 wide, a stored
    // width of 820 is cut to 800 and then raised again if the window's minimum is larger, just as
    // Qt does for the real window.
    return TfApplication::CalculerPlacement({0, 0, largeur, hauteur, false},
                                            fenetre.screen()->geometry().size())
        .size()
        .expandedTo(fenetre.minimumSize());
}

} // namespace

void tst_TfApplication::placementSauveEtRelu()
{
    // A second store object on the same file as the window's own: it writes what an earlier run
    // would have left, and reads back what the window saves.
    StockRegistre registre;
    QVERIFY(registre.ecrireEntier(QStringLiteral("Left"), 40));
    QVERIFY(registre.ecrireEntier(QStringLiteral("Top"), 30));
    QVERIFY(registre.ecrireEntier(QStringLiteral("Width"), 820));
    QVERIFY(registre.ecrireEntier(QStringLiteral("Height"), 610));
    QVERIFY(registre.ecrireEntier(QStringLiteral("Maximize"), 0));
    auto fenetre = fenetreSansBase();
    fenetre->ChargerPlacement();
    // The size is compared through tailleAttendue because a small test screen may cut it; the
    // memorised position is compared as stored.
    QCOMPARE(fenetre->geometry().size(), tailleAttendue(*fenetre, 820, 610));
    QCOMPARE(fenetre->PlacementMemorise().left, 40);
    QCOMPARE(fenetre->PlacementMemorise().top, 30);

    fenetre->setGeometry(60, 70, 791, 596);
    fenetre->SauverPlacement();
    // Compared with the window's real position rather than 60 and 70, since a window manager is
    // free to place it elsewhere. The size 791 by 596 is expected as given.
    QCOMPARE(registre.lireEntier(QStringLiteral("Left")), std::optional<qint32>(fenetre->geometry().left()));
    QCOMPARE(registre.lireEntier(QStringLiteral("Top")), std::optional<qint32>(fenetre->geometry().top()));
    QCOMPARE(registre.lireEntier(QStringLiteral("Width")), std::optional<qint32>(791));
    QCOMPARE(registre.lireEntier(QStringLiteral("Height")), std::optional<qint32>(596));
    QCOMPARE(registre.lireEntier(QStringLiteral("Maximize")), std::optional<qint32>(0));

    // Missing values keep the defaults: the screen less 20 pixels.
    QVERIFY(registre.supprimer(QStringLiteral("Width")));
    fenetre->ChargerPlacement();
    const QSize ecran = fenetre->screen()->geometry().size();
    QCOMPARE(fenetre->PlacementMemorise().width, ecran.width() - 20);
    QCOMPARE(fenetre->PlacementMemorise().height, 596);
}

void tst_TfApplication::placementMaximiseGardeLesBornes()
{
    StockRegistre registre;
    QVERIFY(registre.ecrireEntier(QStringLiteral("Left"), 40));
    QVERIFY(registre.ecrireEntier(QStringLiteral("Top"), 30));
    QVERIFY(registre.ecrireEntier(QStringLiteral("Width"), 820));
    QVERIFY(registre.ecrireEntier(QStringLiteral("Height"), 610));
    // Maximize was not written: a missing value means not maximised, so the first click below
    // maximises.
    auto fenetre = fenetreSansBase();
    fenetre->ChargerPlacement();
    // The handler toggles: this first call maximises, and the same call further down restores.
    fenetre->Image6Click();
    QVERIFY(fenetre->PlacementMemorise().maximise);
    const QSize ecran = fenetre->screen()->geometry().size();
    // The expected height leaves the same 30 pixels free as the maximised row of placementCalcule.
    QCOMPARE(fenetre->geometry().size(), QSize(ecran.width(), ecran.height() - 30));
    // Saved while maximised: the flag becomes 1 but the width written is still 820, not the
    // screen's. Otherwise restoring the window in the next run would have no normal size to go
    // back to.
    fenetre->SauverPlacement();
    QCOMPARE(registre.lireEntier(QStringLiteral("Maximize")), std::optional<qint32>(1));
    QCOMPARE(registre.lireEntier(QStringLiteral("Width")), std::optional<qint32>(820));
    // Restored: the bounds loaded at start, not the maximised ones.
    fenetre->Image6Click();
    QCOMPARE(fenetre->geometry().size(), tailleAttendue(*fenetre, 820, 610));
}

void tst_TfApplication::menuAdministrateur()
{
    bool motDePasseJuste = false;
    int demandes = 0;
    int changements = 0;
    auto services = std::make_unique<ServicesDeTest>();
    // The variables are captured by reference, so changing motDePasseJuste later changes the
    // answer of the same service, and demandes shows how often the password was asked.
    services->demanderMotDePasseAdmin = [&] {
        ++demandes;
        return motDePasseJuste;
    };
    services->changerMotDePasseAdmin = [&] { ++changements; };
    auto fenetre = fenetreSansBase(std::move(services));
    fenetre->AppliquerTextesInterface();
    fenetre->DonnerIhm()->MajMenuAdmin();
    QCOMPARE(ControleCadre<QAction>(*fenetre, "menuItemPasserenmodeadministrateur")->text(),
             QStringLiteral("Switch in administration mode"));
    QCOMPARE(ControleCadre<QAction>(*fenetre, "menuItemQuitterlemodeadministrateur")->text(),
             QStringLiteral("Exit administration mode"));
    QCOMPARE(ControleCadre<QAction>(*fenetre, "menuItemChangerlemotdepasseadministrateur")->text(),
             QStringLiteral("Change administration password"));
    // Outside administrator mode only the entry that switches to it is shown; once in that mode,
    // the other two take its place.
    QVERIFY(ControleCadre<QAction>(*fenetre, "menuItemPasserenmodeadministrateur")->isVisible());
    QVERIFY(!ControleCadre<QAction>(*fenetre, "menuItemQuitterlemodeadministrateur")->isVisible());
    QVERIFY(!ControleCadre<QAction>(*fenetre, "menuItemChangerlemotdepasseadministrateur")->isVisible());
    QCOMPARE(ControleCadre<QLabel>(*fenetre, "affPoste")->text(), QStringLiteral("Station alice"));

    ControleCadre<QAction>(*fenetre, "menuItemPasserenmodeadministrateur")->trigger();
    // The password was asked and refused: the mode and the menu stay exactly as they were, so the
    // user can try again.
    QCOMPARE(demandes, 1);
    QVERIFY(!varGlob().EstModeAdmin());
    QVERIFY(ControleCadre<QAction>(*fenetre, "menuItemPasserenmodeadministrateur")->isVisible());

    motDePasseJuste = true;
    ControleCadre<QAction>(*fenetre, "menuItemPasserenmodeadministrateur")->trigger();
    QVERIFY(varGlob().EstModeAdmin());
    QVERIFY(!ControleCadre<QAction>(*fenetre, "menuItemPasserenmodeadministrateur")->isVisible());
    QVERIFY(ControleCadre<QAction>(*fenetre, "menuItemQuitterlemodeadministrateur")->isVisible());
    QVERIFY(ControleCadre<QAction>(*fenetre, "menuItemChangerlemotdepasseadministrateur")->isVisible());
    // The space after "Admin" belongs to the label as the window builds it; the comparison is
    // exact.
    QCOMPARE(ControleCadre<QLabel>(*fenetre, "affPoste")->text(), QStringLiteral("Station alice - Admin "));

    ControleCadre<QAction>(*fenetre, "menuItemChangerlemotdepasseadministrateur")->trigger();
    QCOMPARE(changements, 1);

    ControleCadre<QAction>(*fenetre, "menuItemQuitterlemodeadministrateur")->trigger();
    // Still 2, the two attempts to enter: leaving the mode asks for no password.
    QCOMPARE(demandes, 2);
    QVERIFY(!varGlob().EstModeAdmin());
    QCOMPARE(ControleCadre<QLabel>(*fenetre, "affPoste")->text(), QStringLiteral("Station alice"));
}

void tst_TfApplication::libellesEtatApplication()
{
    auto fenetre = fenetreSansBase();
    // The window is the observer of the global state: the setters below change no label
    // themselves, they notify it.
    varGlob().DefinirObservateur(fenetre.get());
    varGlob().DefinirDossierCourant(QStringLiteral("Spring"));
    varGlob().DefinirMessageCourant(QStringLiteral("Newsletter"));
    varGlob().DefinirTitreMessage(QStringLiteral("News & offers"));
    // Taken off before the window is destroyed. varGlob outlives this test's window and would
    // otherwise keep a pointer to it.
    varGlob().DefinirObservateur(nullptr);
    QCOMPARE(ControleCadre<QLabel>(*fenetre, "affDossier")->text(), QStringLiteral("Spring"));
    QCOMPARE(ControleCadre<QLabel>(*fenetre, "affMessage")->text(), QStringLiteral("Newsletter"));
    // A plain-text label: "&" shows as typed, not doubled.
    QCOMPARE(ControleCadre<QLabel>(*fenetre, "affTitreMessage")->text(), QStringLiteral("News & offers"));
}

// ---------------------------------------------------------------------------------------------
// On a real SQLite installation

void tst_TfApplication::demarrageComplet()
{
    Installation installation;
    // Opened on the installation's own database and declared after it, so it is destroyed first.
    // The window needs the module ready before its first show.
    TdmProg module(nullptr, installation.options());
    QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
    QCOMPARE(dmProg, &module);

    int clients = 0;
    QStringList appels;
    auto services = servicesComptantLesFins();
    // The client starts once the window is painted, not before.
    const bool* peinte = nullptr;
    bool clientApresPeinture = false;
    services->demarrerClientEnvoi = [&] {
        ++clients;
        clientApresPeinture = peinte && *peinte;
    };
    {
        auto fenetre = std::make_unique<TfApplication>(std::move(services));
        InscrirePagesVides(*fenetre);
        auto* pageMessage = new PageDeTest(QStringLiteral("message"), appels);
        // Replaces one of the empty pages before the show, so this page receives the whole start
        // and notes each call in appels.
        fenetre->DefinirPage(TfApplication::PageMessage, pageMessage);
        TemoinPeinture temoin(*fenetre);
        peinte = &temoin.peinte;
        // The last message is reopened once the window was painted, with its folder button hidden
        // until the opening is over; the listener and the timers start after it.
        bool reouvertureApresPeinture = false;
        bool dossierCacheAvant = false;
        bool minuteriesArreteesAvant = false;
        // Runs at the page's first step after the paint. The state is copied into flags here
        // because it lasts only for that moment: when the start ends, the folder button is visible
        // and the timers run.
        pageMessage->auPremierAffichage = [&] {
            reouvertureApresPeinture = temoin.peinte;
            dossierCacheAvant = !image(ControleCadre<EmplacementImage>(*fenetre, "bpDossier"))->isVisible();
            minuteriesArreteesAvant = !ControleCadre<QTimer>(*fenetre, "timerMajInfoASP")->isActive();
            // What the user sees while the last message opens.
            const QString dossierImages = QStringLiteral(EMAIL_BINARY_DIR) + QStringLiteral("/screenshots");
            QDir().mkpath(dossierImages);
            QVERIFY(fenetre->grab().save(dossierImages + QStringLiteral("/main-window-first-paint.png")));
        };
        // Set up before the show, so that the signal cannot be missed, however soon it comes.
        QSignalSpy termine(fenetre.get(), &TfApplication::demarrageTermine);
        fenetre->show();
        // The show returns with the database part done but the start unfinished: what follows the
        // paint needs the event loop, which runs only in the wait below.
        QVERIFY(fenetre->Demarree());
        QVERIFY(!fenetre->DemarrageTermine());
        QVERIFY(!appels.contains(QStringLiteral("message:apres peinture")));
        QVERIFY(termine.wait());
        QVERIFY(fenetre->DemarrageTermine());
        QVERIFY(reouvertureApresPeinture);
        QVERIFY(dossierCacheAvant);
        QVERIFY(minuteriesArreteesAvant);
        QCOMPARE(appels.count(QStringLiteral("message:apres peinture")), 1);
        // The signal of the finished start does not promise that the client is running, so its
        // start is awaited separately.
        QVERIFY(QTest::qWaitFor([&] { return clients > 0; }));
        QVERIFY(clientApresPeinture);
        QCOMPARE(m_finsDemandees, 0);
        QVERIFY(verrousAppli);
        QVERIFY(compteursAppli);
        QVERIFY(stockage);
        QVERIFY(varGlob().IndicePoste > 0);
        // The program's number in the exchange of demands is the station's number, taken from the
        // database during the start.
        QCOMPARE(varGlob().IdNumber, varGlob().IndicePoste);
        QCOMPARE(clients, 1);
        // The pages start once the database work is done (the message page reopens the last
        // message there).
        QCOMPARE(appels.count(QStringLiteral("message:demarrer")), 1);
        // Compared by position in the list: the images are built before the page's start, so a
        // page that opens a message in its start already has its buttons.
        QVERIFY(appels.indexOf(QStringLiteral("message:boutons")) <
                appels.indexOf(QStringLiteral("message:demarrer")));
        QVERIFY(ControleCadre<QTimer>(*fenetre, "timerMajInfoASP")->isActive());
        QVERIFY(ControleCadre<QTimer>(*fenetre, "timerRefreshSuiviParSecurite")->isActive());
        QCOMPARE(OngletsCadre(*fenetre)->currentIndex(), int(TfApplication::PageSuivi));
        // No message is loaded on a new installation, so the two pages that need one are closed
        // while the tracking page is shown.
        QVERIFY(!OngletsCadre(*fenetre)->isTabEnabled(TfApplication::PageMessage));
        QVERIFY(!OngletsCadre(*fenetre)->isTabEnabled(TfApplication::PageDestinataires));
        QVERIFY(image(ControleCadre<EmplacementImage>(*fenetre, "bpDossier")) &&
                image(ControleCadre<EmplacementImage>(*fenetre, "bpDossier"))->isVisible());
        QCOMPARE(ControleCadre<QLabel>(*fenetre, "affPoste")->text(), QStringLiteral("Station alice"));
        QVERIFY(module.tParamAppli.Active());
        QVERIFY(module.tParamAppli.FieldByName(QStringLiteral("ForwardMsgNonTraite")).AsBoolean());
        QCOMPARE(
            QDir::cleanPath(module.tParamAppli.FieldByName(QStringLiteral("DefaultMessagesPath")).AsString()),
            QDir::cleanPath(DonnerDossierMessages()));

        // One picture of each page of the main window.
        const QString dossierImages = QStringLiteral(EMAIL_BINARY_DIR) + QStringLiteral("/screenshots");
        QDir().mkpath(dossierImages);
        for (int page = 0; page < 4; ++page) {
            // Two of the pages are disabled, and QTabWidget does not make a disabled tab current
            // on request; each is enabled first, for the picture only.
            OngletsCadre(*fenetre)->setTabEnabled(page, true);
            OngletsCadre(*fenetre)->setCurrentIndex(page);
            QVERIFY(
                fenetre->grab().save(dossierImages + QStringLiteral("/main-window-page-%1.png").arg(page)));
        }
        // A size unlike the default, set just before the window is destroyed: finding 792 in the
        // store proves that the shutdown wrote it.
        fenetre->setGeometry(50, 60, 792, 597);
    }
    // The shutdown freed the shared objects, closed the datasets and saved the placement.
    QCOMPARE(verrousAppli, nullptr);
    QCOMPARE(compteursAppli, nullptr);
    QCOMPARE(stockage, nullptr);
    // The module still lives here, so its dataset was closed by the window and not by the module's
    // own end.
    QVERIFY(!module.tParamAppli.Active());
    QCOMPARE(StockRegistre().lireEntier(QStringLiteral("Width")), std::optional<qint32>(792));

    // The next start finds the placement as the last run left it.
    {
        // A second window in the same process, on the same open module, takes the place of a
        // second run of the program.
        TfApplication fenetre(std::make_unique<ServicesDeTest>());
        InscrirePagesVides(fenetre);
        fenetre.show();
        QCOMPARE(fenetre.geometry().size(), tailleAttendue(fenetre, 792, 597));
    }
}

void tst_TfApplication::suiteApresPeintureDansUnAutreTour_data()
{
    QTest::addColumn<bool>("echec");
    QTest::newRow("suite") << false;
    QTest::newRow("suite en echec") << true;
}

// The steps a page leaves for later after the first paint run once each, in order, each in a turn
// of the window's loop of its own, before the start-up ends; one that fails shows its error, the
// steps after it are dropped and the start-up still ends.
void tst_TfApplication::suiteApresPeintureDansUnAutreTour()
{
    QFETCH(bool, echec);
    Installation installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
    QStringList appels;
    auto services = servicesComptantLesFins();
    auto fenetre = std::make_unique<TfApplication>(std::move(services));
    InscrirePagesVides(*fenetre);
    auto* pageMessage = new PageDeTest(QStringLiteral("message"), appels);
    fenetre->DefinirPage(TfApplication::PageMessage, pageMessage);
    // Each step posts a call: the loop has served it when the next step runs.
    QStringList ordre;
    // Each posted call waits in the queue until the window's loop turns. Its place in ordre
    // therefore tells whether the loop ran between two steps or whether they ran one straight
    // after the other.
    const auto poster = [&](const QString& nom) {
        QMetaObject::invokeMethod(
            fenetre.get(), [&ordre, nom] { ordre << nom; }, Qt::QueuedConnection);
    };
    pageMessage->auPremierAffichage = [&] { poster(QStringLiteral("served after the hook")); };
    // Collected over all the steps: once true they stay true, so a start declared finished before
    // any step ran is noticed at the end.
    bool termineAvant = false;
    bool minuteriesAvant = false;
    // Makes a step with a given name. The name is copied into it because the step runs long after
    // this call; the lists and the window are captured by reference and outlive the start.
    const auto suite = [&](const QString& nom) {
        return [&, nom] {
            // Written before the throw, so a failing step still shows in the order.
            ordre << nom;
            termineAvant = termineAvant || fenetre->DemarrageTermine();
            minuteriesAvant =
                minuteriesAvant || ControleCadre<QTimer>(*fenetre, "timerMajInfoASP")->isActive();
            if (echec)
                throw std::runtime_error("The folder cannot be read");
            poster(QStringLiteral("served after ") + nom);
        };
    };
    // Both steps are built alike and would both fail in the failing row. Only "first" appears
    // there, since the second is never reached.
    pageMessage->suitesPremierAffichage = {suite(QStringLiteral("first")), suite(QStringLiteral("second"))};
    QSignalSpy termine(fenetre.get(), &TfApplication::demarrageTermine);
    fenetre->show();
    QVERIFY(termine.wait());
    QVERIFY(!termineAvant);
    QVERIFY(!minuteriesAvant);
    QCOMPARE(appels.count(QStringLiteral("message:apres peinture")), 1);
    if (echec) {
        // The hook's posted call was served before the first step, then that step threw before
        // posting anything: two entries, and nothing of "second".
        QCOMPARE(ordre, (QStringList{QStringLiteral("served after the hook"), QStringLiteral("first")}));
        QCOMPARE(m_boite->textes(), QStringList{QStringLiteral("The folder cannot be read")});
        // After the error the start is finished, since the signal came, yet the timers are left
        // off; in the row without error they run.
        QVERIFY(!ControleCadre<QTimer>(*fenetre, "timerMajInfoASP")->isActive());
    } else {
        // Each "served after" stands between its step and the next one. Steps run in a single turn
        // would give "first", "second" and then the posted calls together.
        QCOMPARE(ordre, (QStringList{QStringLiteral("served after the hook"), QStringLiteral("first"),
                                     QStringLiteral("served after first"), QStringLiteral("second"),
                                     QStringLiteral("served after second")}));
        QVERIFY(m_boite->textes().isEmpty());
        QVERIFY(ControleCadre<QTimer>(*fenetre, "timerMajInfoASP")->isActive());
    }
    QCOMPARE(m_finsDemandees, 0);
}

// The pages the start does not show are built once the window has been painted, in their order,
// before the pages' own steps after that paint (the last message's reopening, which they hear):
// each gets what the first show gave the others, and its button shows it. A page registered on a
// window already started is built at once.
void tst_TfApplication::pagesConstruitesApresLaPeinture()
{
    Installation installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
    QStringList appels;
    auto fenetre = std::make_unique<TfApplication>(servicesComptantLesFins());
    TemoinPeinture temoin(*fenetre);
    // The message page is built at once, since its after-paint step serves as the mark the other
    // pages must come before.
    fenetre->AjouterPage(CadreApplication::DescriptionProgramme(CadreApplication::PageMessage),
                         new PageDeTest(QStringLiteral("message"), appels));
    QStringList construitesApresPeinture;
    // A factory is handed over instead of a page. It notes its own call, so the test knows the
    // moment the window decides to build.
    const auto fabrique = [&](const QString& nom) {
        return [&, nom]() -> PageApplication* {
            // True only between the first paint and the message page's own step. A page built too
            // early or too late is missing from the list, which then differs from noms.
            if (temoin.peinte && !appels.contains(QStringLiteral("message:apres peinture")))
                construitesApresPeinture << nom;
            appels << nom + QStringLiteral(":construite");
            return new PageDeTest(nom, appels);
        };
    };
    const QStringList noms = {QStringLiteral("destinataires"), QStringLiteral("envoi"),
                              QStringLiteral("suivi")};
    // noms leaves out the message page, so page 1 is at index 0: page - 1. The index answered at
    // the registration must be the page's final one, because buttons and code refer to it before
    // the page exists.
    for (int page = CadreApplication::PageDestinataires; page <= CadreApplication::PageSuivi; ++page)
        QCOMPARE(fenetre->AjouterPageApresAffichage(CadreApplication::DescriptionProgramme(page),
                                                    fabrique(noms[page - 1])),
                 page);
    // Until then a stand-in holds each place under the page's name.
    QVERIFY(!dynamic_cast<PageDeTest*>(fenetre->Page(CadreApplication::PageEnvoi)));
    QCOMPARE(fenetre->Page(CadreApplication::PageEnvoi)->objectName(),
             CadreApplication::DescriptionProgramme(CadreApplication::PageEnvoi).nom);

    // The signal is awaited further down; nothing may be built in between, which the check right
    // after the show confirms while the loop has not yet turned.
    QSignalSpy termine(fenetre.get(), &TfApplication::demarrageTermine);
    fenetre->show();
    QVERIFY(appels.filter(QStringLiteral(":construite")).isEmpty());
    QVERIFY(termine.wait());
    QCOMPARE(construitesApresPeinture, noms);
    for (const QString& nom : noms) {
        const QStringList suite = {nom + ":construite", nom + ":textes", nom + ":boutons", nom + ":demarrer",
                                   nom + ":apres peinture"};
        // The calls of the three pages may be mixed in appels, so those of one page are picked out
        // in their order and compared alone. Any call outside the five is ignored.
        QStringList vus;
        for (const QString& appel : appels)
            if (suite.contains(appel))
                vus << appel;
        QCOMPARE(vus, suite);
    }

    // The user's click on the page's button shows the page that was built.
    auto* bouton = ControleCadre<EmplacementImage>(*fenetre, "bpEnvoi");
    // The image of a page built late may become visible a little after the start ends, so it is
    // polled before the click.
    QTRY_VERIFY(image(bouton) && image(bouton)->isVisible());
    appels.clear();
    QTest::mouseClick(image(bouton), Qt::LeftButton);
    QVERIFY(appels.contains(QStringLiteral("envoi:entrer")));
    QVERIFY(dynamic_cast<PageDeTest*>(fenetre->Page(CadreApplication::PageEnvoi))->isVisible());

    // Late on a started window: built at once.
    appels.clear();
    // Nothing follows the paint here, because it is long past: the page gets its construction,
    // texts, buttons and start within this call, and no "apres peinture".
    const int index =
        fenetre->AjouterPageApresAffichage({QStringLiteral("pageRapports"), QStringLiteral("bpRapports"),
                                            QStringLiteral("Btn_statistique"), false, false},
                                           fabrique(QStringLiteral("rapports")));
    QVERIFY(dynamic_cast<PageDeTest*>(fenetre->Page(index)));
    QCOMPARE(appels, (QStringList{"rapports:construite", "rapports:textes", "rapports:boutons",
                                  "rapports:demarrer"}));
}

void tst_TfApplication::questionsQuitter_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("poste");
    QTest::addColumn<int>("viaASP");
    QTest::addColumn<bool>("boutonSortie");
    QTest::addColumn<int>("reponse");
    QTest::addColumn<bool>("question");
    QTest::addColumn<bool>("fin");
    const int oui = BoiteMessage::Oui;
    const int non = BoiteMessage::Non;
    // A status of -1 means that no campaign is inserted. The answer is still scripted, so a
    // question asked by mistake would be counted instead of blocking the test.
    QTest::newRow("no campaign, close") << -1 << "alice" << 0 << false << oui << false << true;
    QTest::newRow("no campaign, exit") << -1 << "alice" << 0 << true << oui << false << true;
    QTest::newRow("queued, close, yes") << 2 << "alice" << 0 << false << oui << true << true;
    QTest::newRow("queued, close, no") << 2 << "alice" << 0 << false << non << true << false;
    QTest::newRow("queued, exit, yes") << 2 << "alice" << 0 << true << oui << true << true;
    QTest::newRow("queued, exit, no") << 2 << "alice" << 0 << true << non << true << false;
    // The answer is No in the rows that expect no question: if one were asked, the end would be
    // refused and the row would fail twice over.
    QTest::newRow("paused only, exit") << 9 << "alice" << 0 << true << non << false << true;
    QTest::newRow("paused only, close") << 9 << "alice" << 0 << false << non << false << true;
    QTest::newRow("other user, exit") << 2 << "bob" << 0 << true << non << false << true;
    QTest::newRow("other user, close") << 2 << "bob" << 0 << false << non << false << true;
    // The two ways out differ for a campaign sent by the hosted service: the exit button asks
    // nothing, while closing the window does ask.
    QTest::newRow("hosted service, exit") << 2 << "alice" << 1 << true << non << false << true;
    QTest::newRow("hosted service, close, no") << 2 << "alice" << 1 << false << non << true << false;
}

void tst_TfApplication::questionsQuitter()
{
    QFETCH(int, status);
    QFETCH(QString, poste);
    QFETCH(int, viaASP);
    QFETCH(bool, boutonSortie);
    QFETCH(int, reponse);
    QFETCH(bool, question);
    QFETCH(bool, fin);

    Installation installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
    // Inserted before the window is made, so the campaign is there from its start. The text goes
    // through FormaterTexteSQL, which quotes it; the numbers are put in as they are.
    if (status >= 0)
        sgbd->ExecuterRequeteFormat(
            QStringLiteral("insert into Ent_Suivis ([Indice Suivi], Status, Poste, SendViaASP) "
                           "values (%d, %d, %s, %d)"),
            5, status, sgbd->FormaterTexteSQL(poste), viaASP);
    auto services = servicesComptantLesFins();
    TfApplication fenetre(std::move(services));
    InscrirePagesVides(fenetre);
    fenetre.show();
    QVERIFY(fenetre.Demarree());
    // Drops any box of the start, so that the count at the end is that of the question alone.
    m_boite->effacer();
    m_boite->repondre(static_cast<BoiteMessage::Bouton>(reponse));
    if (boutonSortie) {
        // The button's handler decides at once, so the count can be read without turning the loop.
        fenetre.bpExitClick();
        QCOMPARE(m_finsDemandees, fin ? 1 : 0);
    } else {
        // The window stays until the end comes (at once here: no page awaits an answer).
        QVERIFY(!fenetre.close());
        QCOMPARE(m_finsDemandees, fin ? 1 : 0);
    }
    // Once the end is decided, the window's own close (the application closes its windows as it
    // quits) asks nothing more; after a No the program goes on.
    if (fin)
        QVERIFY(fenetre.close());
    else
        QVERIFY(fenetre.isVisible());
    const auto boites = m_boite->affichages();
    // Also counts a box from the second close: the total stays at 1 after a Yes, so the question
    // was not repeated.
    QCOMPARE(boites.size(), question ? 1 : 0);
    if (question) {
        QCOMPARE(boites.first().texte,
                 QStringLiteral("Emailing in sending queue. \n Do you want to quit the application ?"));
        QCOMPARE(boites.first().genre, BoiteMessage::Genre::Information);
        // The box offers exactly these two answers, with no Cancel.
        QCOMPARE(boites.first().boutons, int(BoiteMessage::Oui | BoiteMessage::Non));
    }
}

void tst_TfApplication::datesDeCompactageSurSQLite()
{
    // On SQLite no compaction runs: a stored date becomes the start time, a null one stays null.
    Installation installation;
    {
        // A first run in its own block: window and module are both closed before the second run
        // opens the same database.
        TdmProg module(nullptr, installation.options());
        QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
        auto services = servicesComptantLesFins();
        TfApplication fenetre(std::move(services));
        InscrirePagesVides(fenetre);
        fenetre.show();
        QVERIFY(fenetre.Demarree());
        // A new installation has no date, and the start must not invent one: the null survives it.
        QVERIFY(module.tParamAppli.FieldByName(QStringLiteral("Last Database Compress")).IsNull());
        // Written after this run's start, so only the next start can replace it. The date is far
        // enough in the past for a compaction to be due by the ten-day rule.
        sgbd->ExecuterRequeteFormat(QStringLiteral("update Parametres set [Last Database Compress]=%s"),
                                    sgbd->FormaterDateHeureSQL(QDateTime(QDate(2020, 1, 1), QTime(10, 0))));
    }
    TdmProg module(nullptr, installation.options());
    QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
    // Taken before the window is made. The two seconds leave room for a stored time cut to the
    // whole second, which could otherwise seem earlier than the start.
    const QDateTime avant = QDateTime::currentDateTime().addSecs(-2);
    auto services = servicesComptantLesFins();
    TfApplication fenetre(std::move(services));
    InscrirePagesVides(fenetre);
    fenetre.show();
    QVERIFY(fenetre.Demarree());
    QVERIFY(module.tParamAppli.FieldByName(QStringLiteral("Last Database Compress")).AsDateTime() >= avant);
}

namespace {

// Geometry reaches a real X server later: wait until the window is where it was put.
bool placer(QWidget& fenetre, const QRect& bornes)
{
    fenetre.setGeometry(bornes);
    // Waits until both the widget and its native window have the bounds. The widget knows them at
    // once, but mouse events are placed by the window. After the waiting time it answers false,
    // which fails the test at the call.
    return QTest::qWaitFor([&] {
        return fenetre.geometry() == bornes && fenetre.windowHandle() &&
               fenetre.windowHandle()->geometry() == bornes;
    });
}

} // namespace

void tst_TfApplication::redimensionnementParLesBords()
{
    auto fenetre = fenetreSansBase();
    // Narrow enough to grow on the smallest test screen.
    QVERIFY(QTest::qWaitForWindowExposed(fenetre.get()));
    // The mouse positions below are counted from these sizes, so the window has to be there before
    // the first move.
    QVERIFY(placer(*fenetre, QRect(0, 0, TfApplication::LargeurMinimale, TfApplication::HauteurMinimale)));
    const int largeur = fenetre->width();
    const int hauteur = fenetre->height();
    // 20 pixels away: over a child, neither cursor nor resize.
    QTest::mouseMove(fenetre.get(), QPoint(largeur - 20, 300));
    QVERIFY(!QGuiApplication::overrideCursor());
    QTest::mouseMove(fenetre.get(), QPoint(largeur - 19, 300));
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::SizeHorCursor);
    QTest::mousePress(fenetre.get(), Qt::LeftButton, {}, QPoint(largeur - 19, 300));
    QTest::mouseMove(fenetre.get(), QPoint(largeur - 14, 300));
    // The mouse went from 19 to 14 pixels before the old edge, 5 to the right, so the width grows
    // by 5. The height does not move, as only the right edge was taken.
    QCOMPARE(fenetre->width(), largeur + 5);
    // The native window follows later. Without waiting, the positions of the next events would be
    // worked out on the old size.
    QTRY_COMPARE(fenetre->windowHandle()->width(), largeur + 5);
    QCOMPARE(fenetre->height(), hauteur);
    QTest::mouseRelease(fenetre.get(), Qt::LeftButton, {}, QPoint(largeur - 14, 300));
    // The mouse is now 19 pixels from the new edge as well, yet the release ends the resize and
    // puts the ordinary cursor back until the next move.
    QVERIFY(!QGuiApplication::overrideCursor());

    // The bottom right corner: the diagonal cursor, both sizes follow.
    QTest::mouseMove(fenetre.get(), QPoint(fenetre->width() - 5, hauteur - 5));
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::SizeFDiagCursor);
    // Off the edges the cursor comes back.
    QTest::mouseMove(fenetre.get(), QPoint(fenetre->width() / 2, hauteur - 5));
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::SizeVerCursor);
    QTest::mouseMove(fenetre.get(), QPoint(fenetre->width() / 2, hauteur / 2));
    QVERIFY(!QGuiApplication::overrideCursor());

    // Maximised, the mouse neither shows the cursor nor resizes.
    fenetre->Image6Click();
    // The same distance from the right edge that showed a cursor before: the maximised state alone
    // makes the difference.
    QTest::mouseMove(fenetre.get(), QPoint(fenetre->width() - 5, 300));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void tst_TfApplication::bordGaucheRespecteLaLargeurMinimale()
{
    auto fenetre = fenetreSansBase();
    QVERIFY(QTest::qWaitForWindowExposed(fenetre.get()));
    // Only 5 pixels wider than the minimum, so that a short pull on the left edge is enough to go
    // below it.
    QVERIFY(placer(*fenetre, QRect(0, 10, TfApplication::LargeurMinimale + 5, 600)));
    QTest::mouseMove(fenetre.get(), QPoint(5, 300));
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::SizeHorCursor);
    QTest::mousePress(fenetre.get(), Qt::LeftButton, {}, QPoint(5, 300));
    // Pulling the left edge 55 pixels to the right would leave the minimum less 50. The move is
    // refused as a whole: the width does not shrink to the minimum, and the window does not slide
    // to the right either.
    QTest::mouseMove(fenetre.get(), QPoint(60, 300));
    QCOMPARE(fenetre->width(), TfApplication::LargeurMinimale + 5);
    QCOMPARE(fenetre->x(), 0);
    QTest::mouseRelease(fenetre.get(), Qt::LeftButton, {}, QPoint(60, 300));
    // The title rows are no left edge.
    QTest::mouseMove(fenetre.get(), QPoint(5, 10));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void tst_TfApplication::deplacementParLaBarreDeTitre()
{
    auto fenetre = fenetreSansBase();
    QVERIFY(QTest::qWaitForWindowExposed(fenetre.get()));
    QVERIFY(placer(*fenetre, QRect(0, 0, TfApplication::LargeurMinimale, 600)));
    QWidget* barre = ControleCadre<QWidget>(*fenetre, "barreApplication");
    // The point grabbed is kept for the drag: the window moves so that this point of the bar stays
    // under the mouse.
    QTest::mousePress(barre, Qt::LeftButton, {}, QPoint(300, 10));
    QTest::mouseMove(barre, QPoint(340, 25));
    // From (300, 10) to (340, 25) the mouse went 40 right and 15 down, and the window, first at
    // (0, 0), does the same.
    QCOMPARE(fenetre->pos(), QPoint(40, 15));
    // The moves that follow are placed relative to the window, so its native position must have
    // caught up first.
    QTRY_COMPARE(fenetre->windowHandle()->position(), QPoint(40, 15));
    // The window moved under the mouse: the mouse is back over the point it grabbed.
    QTest::mouseRelease(barre, Qt::LeftButton, {}, QPoint(300, 10));
    // Released: moves no longer drag.
    QTest::mouseMove(barre, QPoint(360, 25));
    QCOMPARE(fenetre->pos(), QPoint(40, 15));

    // A double-click maximises, another restores; the mouse held after it does not drag.
    fenetre->ChargerPlacement();
    const QRect restauree = fenetre->geometry();
    // Built by hand and sent to the bar, so that the double-click is certain and does not depend
    // on the delay between two clicks. The same event serves twice, since each one toggles the
    // state.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(300, 10), barre->mapToGlobal(QPointF(300, 10)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(barre, &dbl);
    QVERIFY(fenetre->PlacementMemorise().maximise);
    QCoreApplication::sendEvent(barre, &dbl);
    QVERIFY(!fenetre->PlacementMemorise().maximise);
    QCOMPARE(fenetre->geometry(), restauree);
    // A move with the left button held but without a press that began a drag, as comes when the
    // button stays down after the second click. The window must keep its restored bounds.
    QMouseEvent glisse(QEvent::MouseMove, QPointF(350, 30), barre->mapToGlobal(QPointF(350, 30)),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(barre, &glisse);
    QCOMPARE(fenetre->geometry(), restauree);
}

void tst_TfApplication::ecouteArreteeSansBlocage()
{
    // A listener that keeps making blocking calls to the main thread while it is stopped.
    class Ecoute : public QThread
    {
    public:
        std::atomic<int> appels{0};

    protected:
        void run() override
        {
            while (!isInterruptionRequested()) {
                // Blocks this thread until the main thread has served the call. If the shutdown
                // merely waited for the thread's end, each side would wait for the other for ever.
                PassageEntreFils::Appeler(
                    qApp, [this] { ++appels; }, Qt::BlockingQueuedConnection);
                msleep(5);
            }
            // One more on its way out.
            PassageEntreFils::Appeler(
                qApp, [this] { ++appels; }, Qt::BlockingQueuedConnection);
        }
    };
    Installation installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
    Ecoute* ecoute = nullptr;
    auto services = servicesComptantLesFins();
    services->creerEcouteDemandes = [&ecoute]() -> std::unique_ptr<QThread> {
        // Its address is kept before ownership goes to the window: the test watches the counter
        // through it. The pointer is of no use once the window is destroyed.
        auto e = std::make_unique<Ecoute>();
        ecoute = e.get();
        return e;
    };
    auto fenetre = std::make_unique<TfApplication>(std::move(services));
    InscrirePagesVides(*fenetre);
    fenetre->show();
    // The listener starts once the window has been painted.
    QVERIFY(QTest::qWaitFor([&] { return ecoute != nullptr; }));
    // Several calls were served, so the thread is well into its loop and the stop below meets it
    // at work.
    QTRY_VERIFY(ecoute->appels > 3);
    QVERIFY(ecoute->isRunning());
    // The destruction stops the listener: it must ask for the interruption and go on serving calls
    // until the thread has made its last one. A deadlock would show as a test that never ends.
    fenetre.reset();
}

void tst_TfApplication::boutonParametres_data()
{
    QTest::addColumn<bool>("enregistre"); // the message page's entries could be saved
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK posts") << true << true;
    QTest::newRow("Cancel cancels") << true << false;
    QTest::newRow("entries not saved: no settings") << false << true;
}

void tst_TfApplication::boutonParametres()
{
    QFETCH(bool, enregistre);
    QFETCH(bool, ok);
    Installation installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
    QStringList appels;
    int portVu = -1;
    int portFtpVu = -1;
    auto services = servicesComptantLesFins();
    // Plays the user in the settings dialog: notes the ports offered, types a tracking address and
    // answers OK or Cancel. The address is typed in both cases, so Cancel is seen to undo it.
    services->afficherParametres = [&] {
        appels << QStringLiteral("dialogue");
        portVu = int(module.tParamAppli.FieldByName(QStringLiteral("PortSmtp")).AsInteger());
        portFtpVu = int(module.tParamAppli.FieldByName(QStringLiteral("PortFtp")).AsInteger());
        module.tParamsGenerauxAppli.FieldByName(QStringLiteral("URLTrackingServer"))
            .SetAsString(QStringLiteral("https://tracking.example.org/"));
        return ok;
    };
    services->signalerParametresModifies = [&] { appels << QStringLiteral("demande 11"); };
    services->rafraichirParametresPoste = [&] { appels << QStringLiteral("poste"); };
    TfApplication fenetre(std::move(services));
    InscrirePagesVides(fenetre);
    auto* page = new PageDeTest(QStringLiteral("message"), appels);
    // Decides whether the page could save its last entries, in place of the page's own work.
    page->dernieresSaisies = [&] { return enregistre; };
    fenetre.DefinirPage(TfApplication::PageMessage, page);
    fenetre.show();
    QVERIFY(fenetre.Demarree());
    // The calls of the start are dropped, so the comparison below begins at the click.
    appels.clear();
    // A port of 0 and a null port, the two forms of "not set": the dialog must be offered the
    // usual 25 and 21 in their place.
    sgbd->ExecuterRequete(QStringLiteral("update Parametres set PortSmtp=0, PortFtp=NULL"));
    const QString serveurAvant = varGlob().UrlServeurSuivi;

    fenetre.bpParametresClick();
    // The message page saves its entries first: the settings open only when they are saved (the
    // page told why otherwise, and the user stays with them); a page learns of a change only on OK.
    QStringList attendus = {QStringLiteral("message:dernieres saisies")};
    if (!enregistre) {
        QCOMPARE(appels.join(','), attendus.join(','));
        // Still -1, the value from before: the dialog was never opened.
        QCOMPARE(portVu, -1);
        return;
    }
    QCOMPARE(portVu, 25);
    QCOMPARE(portFtpVu, 21);
    attendus << QStringLiteral("dialogue");
    if (ok)
        attendus << QStringLiteral("message:parametres");
    // These two follow after Cancel as well as after OK; only the message to the page depends on
    // the answer.
    attendus << QStringLiteral("demande 11") << QStringLiteral("poste");
    QCOMPARE(appels.join(','), attendus.join(','));
    // Read again from the database, to see what was stored and not what the edit left in the
    // dataset.
    module.tParamAppli.Refresh();
    // After OK the proposed 25 is stored. After Cancel the 0 is still there, so offering a default
    // writes nothing by itself.
    QCOMPARE(module.tParamAppli.FieldByName(QStringLiteral("PortSmtp")).AsInteger(), ok ? 25 : 0);
    QCOMPARE(varGlob().UrlServeurSuivi, ok ? QStringLiteral("https://tracking.example.org/") : serveurAvant);
}

namespace {

int compter(const QString& sql)
{
    RequeteLiberee requete = sgbd->OuvrirRequete(sql);
    // -1 when the query gives no row at all, which a count never does: it cannot be confused with
    // a count of 0.
    const int nombre = requete->Eof() ? -1 : requete->Valeur(0).toInt();
    return nombre;
}

} // namespace

void tst_TfApplication::demandesDeFinEffaceesAuDemarrage()
{
    Installation installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
    auto services = servicesComptantLesFins();
    int idNumber = 0;
    {
        TfApplication fenetre(std::move(services));
        InscrirePagesVides(fenetre);
        fenetre.show();
        QVERIFY(fenetre.Demarree());
        // The number is taken during a start, so a first run is needed to know which demands are
        // this installation's.
        idNumber = varGlob().IdNumber;
    }
    QVERIFY(idNumber > 0);
    const QString insertion = QStringLiteral(
        "insert into DmdInterProcess (IdNumber, Dmd, Param1, Param2, Destination) values (%d, %d, 0, 0, 1)");
    // Three demands: this installation's 5 and 1, and a 5 for the next number. Together they show
    // that both the number and the kind of demand decide what is deleted.
    sgbd->ExecuterRequeteFormat(insertion, idNumber, 5);
    sgbd->ExecuterRequeteFormat(insertion, idNumber, 1);
    sgbd->ExecuterRequeteFormat(insertion, idNumber + 1, 5);
    {
        TfApplication fenetre(std::make_unique<ServicesDeTest>());
        InscrirePagesVides(fenetre);
        fenetre.show();
        QVERIFY(fenetre.Demarree());
    }
    // Only this installation's quit demand is gone.
    QCOMPARE(compter(QStringLiteral("select count(*) from DmdInterProcess where Dmd=5")), 1);
    QCOMPARE(compter(QStringLiteral("select count(*) from DmdInterProcess where IdNumber=%1 and Dmd=5")
                         .arg(idNumber + 1)),
             1);
    QCOMPARE(compter(QStringLiteral("select count(*) from DmdInterProcess where Dmd=1")), 1);
}

// The database file taken by another program between the data module's start and the window's:
// the start-up's first write waits for it, then the reason is told in words, the window never
// comes on screen and the program ends, as a failed start.
void tst_TfApplication::baseVerrouilleeALaPremiereApparition()
{
    Installation installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
    const QString fichier = installation.chemin(QStringLiteral("data/email.db"));
    // Made before the lock is taken, but not shown: the start happens at the show, so the lock is
    // met there.
    TfApplication fenetre(servicesComptantLesFins());
    InscrirePagesVides(fenetre);
    VerrouSQLiteExterne verrou;
    QString erreur;
    // Taken only after the module has started, or the module itself would fail and the window
    // would never get that far.
    QVERIFY2(verrou.Prendre(fichier, 60000, erreur), qPrintable(erreur));
    // Returns only after the waiting time for the database has passed, with the failure already
    // reported.
    fenetre.show();
    QVERIFY(!fenetre.Demarree());
    QCOMPARE(m_finsDemandees, 1);
    // The native window may not exist at all, or exist and stay hidden; both mean that nothing
    // came on screen.
    QVERIFY(!fenetre.windowHandle() || !fenetre.windowHandle()->isVisible());
    QCOMPARE(m_boite->affichages().size(), 1);
    QCOMPARE(m_boite->affichages().first().genre, BoiteMessage::Genre::Erreur);
    QCOMPARE(m_boite->affichages().first().texte,
             QStringLiteral("The database file %1 is locked by another program, which still held it after 5 "
                            "seconds.\nClose the program that works on this file (a database tool, a backup "
                            "or copy), then start the program again.\nThe program could not start and will "
                            "close.")
                 .arg(QDir::toNativeSeparators(fichier)));
}

void tst_TfApplication::valeursPosteAuDemarrage_data()
{
    // The three states the stored value can have. The test expects true after the start for each,
    // so the start sets it instead of completing a missing value.
    QTest::addColumn<QString>("transfert");
    QTest::newRow("null") << QStringLiteral("NULL");
    QTest::newRow("false") << QStringLiteral("0");
    QTest::newRow("true") << QStringLiteral("-1");
}

void tst_TfApplication::valeursPosteAuDemarrage()
{
    QFETCH(QString, transfert);
    Installation installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
    auto services = servicesComptantLesFins();
    {
        TfApplication fenetre(std::move(services));
        InscrirePagesVides(fenetre);
        fenetre.show();
        QVERIFY(fenetre.Demarree());
    }
    // Puts old values in the row, each different from what the start should write, so a value left
    // untouched is recognised.
    sgbd->ExecuterRequete(
        QStringLiteral("update Parametres set ForwardMsgNonTraite=%1, DefaultMessagesPath='/old', "
                       "HostProxyHttp='proxy.invalid', PortProxyHttp=3128")
            .arg(transfert));
    sgbd->ExecuterRequete(
        QStringLiteral("update ParamsGenerauxAppli set URLTrackingServer=' https://t.example.org/ ', "
                       "DefaultURLTrackingServer=0"));
    // Set back to 0, so that the numbers checked at the end can only come from the second start
    // and not from the first.
    varGlob().IndicePoste = 0;
    varGlob().IdNumber = 0;
    TfApplication fenetre(std::move(services));
    InscrirePagesVides(fenetre);
    fenetre.show();
    QVERIFY(fenetre.Demarree());
    DataSet& parametres = module.tParamAppli;
    // Read through LireBooleen, which knows how this database writes a boolean; in the rows true
    // is given as -1.
    QVERIFY(sgbd->LireBooleen(parametres.FieldByName(QStringLiteral("ForwardMsgNonTraite")).Value()));
    QCOMPARE(parametres.FieldByName(QStringLiteral("DefaultMessagesPath")).AsString(),
             DonnerDossierMessages());
    // The proxy is looked up once the window is painted, which the first screen does not need:
    // then the row holds the one the HTTP client found (none in this environment unless
    // http_proxy says so).
    QCOMPARE(parametres.FieldByName(QStringLiteral("HostProxyHttp")).AsString(),
             QStringLiteral("proxy.invalid"));
    QVERIFY(QTest::qWaitFor([&fenetre] { return fenetre.DemarrageTermine(); }));
    ClientHttp client;
    // A client of the test's own, set up for an https address, gives the expected proxy. The test
    // then holds with or without a proxy on the machine.
    ConfigurerClientHttp(client, QStringLiteral("https://www.example.com/"));
    QCOMPARE(parametres.FieldByName(QStringLiteral("HostProxyHttp")).AsString(), client.proxyHote());
    QCOMPARE(parametres.FieldByName(QStringLiteral("PortProxyHttp")).AsInteger(), qint64(client.proxyPort()));
    QVERIFY(varGlob().IndicePoste > 0);
    QCOMPARE(varGlob().IdNumber, varGlob().IndicePoste);
    // The spaces around the address in the database are gone, since the address is used to build
    // others.
    QCOMPARE(varGlob().UrlServeurSuivi, QStringLiteral("https://t.example.org/"));
    QVERIFY(!varGlob().ServeurSuiviParDefaut);
}

void tst_TfApplication::clientEnvoiALaFermeture_data()
{
    QTest::addColumn<bool>("autreInstance");
    QTest::newRow("this instance's client") << false;
    QTest::newRow("another instance runs") << true;
}

void tst_TfApplication::clientEnvoiALaFermeture()
{
    QFETCH(bool, autreInstance);
    Installation installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
    QStringList appels;
    auto services = servicesComptantLesFins();
    services->fermerClientEnvoi = [&] { appels << QStringLiteral("client"); };
    {
        TfApplication fenetre(std::move(services));
        InscrirePagesVides(fenetre);
        // The sending page writes in the same list as the client's callback, so one comparison
        // covers the order between them.
        fenetre.DefinirPage(TfApplication::PageEnvoi, new PageDeTest(QStringLiteral("envoi"), appels));
        fenetre.show();
        QVERIFY(fenetre.Demarree());
        // Set only after the window has started, so the start runs as usual and the shutdown alone
        // sees the flag.
        DemarrageAvorte = autreInstance;
        appels.clear();
    }
    // The flag is global: put back after the window is destroyed, when the shutdown has read it,
    // so the tests that follow are not affected.
    DemarrageAvorte = false;
    // Pages commit and stop first; the client is asked to quit after the listener, unless it
    // belongs to the instance that runs.
    QStringList attendus = {QStringLiteral("envoi:valider"), QStringLiteral("envoi:arreter")};
    if (!autreInstance)
        attendus << QStringLiteral("client");
    QCOMPARE(appels, attendus);
}

// Builds a QApplication, since these tests show real widgets. The test methods defined further
// down are declared as slots in the class, so they run like the others.
QTEST_MAIN(tst_TfApplication)
#include "tst_TfApplication.moc"

void tst_TfApplication::finRefuseeSansEnregistrement_data()
{
    QTest::addColumn<QString>("geste");
    QTest::addColumn<bool>("pageRefuse");
    QTest::addColumn<QString>("texte");
    const QString disquePlein = QStringLiteral(
        "What you typed could not be saved: the disk of the database is full.\nMake room on that disk, "
        "then try again.\nThe program stays open with what you typed.");
    // Three ways to end and two ways to fail give six rows. The way decides the gesture, the
    // failure decides the text: the page's own words, or those the window makes from the database
    // error.
    for (const char* geste : {"window close", "bpExit", "iconeFermetureAppli"}) {
        QTest::addRow("%s, the page refuses", geste)
            << QString::fromLatin1(geste) << true << QStringLiteral("The subject could not be saved.");
        QTest::addRow("%s, the commit fails", geste) << QString::fromLatin1(geste) << false << disquePlein;
    }
}

// Entries that could not be saved keep the program open, whatever way the user asked its end: one
// box says why, nothing leaves the handler, and the next end, once the page saves, goes through.
void tst_TfApplication::finRefuseeSansEnregistrement()
{
    QFETCH(QString, geste);
    QFETCH(bool, pageRefuse);
    QFETCH(QString, texte);
    Installation installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
    TfApplication fenetre(servicesComptantLesFins());
    InscrirePagesVides(fenetre);
    auto* page = new PageQuiRefuse;
    // Exactly one of the two fails in each row, so the single box expected has a single possible
    // source.
    page->refuser = pageRefuse;
    page->commitEchoue = !pageRefuse;
    // Placed on the tracking page, the one shown at the start, so it is the current page when the
    // end is asked.
    fenetre.DefinirPage(TfApplication::PageSuivi, page);
    fenetre.show();
    // The clicks need a window on screen, and the helper requires the control to be visible.
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    QVERIFY(fenetre.Demarree());
    m_boite->effacer();

    DemanderFinCommeUtilisateur(fenetre, geste);
    QCOMPARE(m_boite->textes(), QStringList{texte});
    QCOMPARE(m_boite->affichages().first().genre, BoiteMessage::Genre::Erreur);
    QCOMPARE(m_finsDemandees, 0);
    // The refusal also takes back the request itself; otherwise the window would believe that it
    // is already ending and ignore the next attempt.
    QVERIFY(!fenetre.FinDemandee());
    QVERIFY(fenetre.isVisible());
    // Asked once, for the user's reason, in both kinds of failure: the commit that throws comes
    // after the page had agreed.
    QCOMPARE(page->raisons, QList<RaisonFin>{RaisonFin::Utilisateur});

    // Saved the second time: the end goes on.
    page->refuser = page->commitEchoue = false;
    m_boite->effacer();
    // The same gesture as before: nothing of the first refusal remains to stop it, and no box is
    // shown.
    DemanderFinCommeUtilisateur(fenetre, geste);
    QCOMPARE(m_finsDemandees, 1);
    QVERIFY(fenetre.FinDemandee());
    QCOMPARE(m_boite->textes(), QStringList());
}

// Leaving a page whose entries cannot be saved: the user stays on it, told why once.
void tst_TfApplication::changementDePageRefuseSansEnregistrement()
{
    Installation installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
    TfApplication fenetre(servicesComptantLesFins());
    InscrirePagesVides(fenetre);
    auto* page = new PageQuiRefuse;
    fenetre.DefinirPage(TfApplication::PageSuivi, page);
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    QCOMPARE(OngletsCadre(fenetre)->currentIndex(), int(TfApplication::PageSuivi));
    // Set after the start, so that nothing before the click can meet the failure.
    page->commitEchoue = true;
    m_boite->effacer();
    auto* envoi = ControleCadre<EmplacementImage>(fenetre, "bpEnvoi");
    QVERIFY(envoi && envoi->isVisible());
    // The click asks for the sending page, which is always enabled, so only the failed commit can
    // keep the user here.
    QTest::mouseClick(envoi, Qt::LeftButton, {}, envoi->rect().center());
    QCOMPARE(m_boite->textes(), QStringList{QStringLiteral(
                                    "What you typed could not be saved: the disk of the database is full.\n"
                                    "Make room on that disk, then try again.\nYou stay on this page "
                                    "with what you typed.")});
    QCOMPARE(OngletsCadre(fenetre)->currentIndex(), int(TfApplication::PageSuivi));
    // The click may already have marked the other button. After the refusal the marks must agree
    // with the page that stayed.
    QCOMPARE(etat(ControleCadre<EmplacementImage>(fenetre, "bpStats")), int(BpRollover::Selectionne));
    QVERIFY(etat(envoi) != int(BpRollover::Selectionne));

    page->commitEchoue = false;
    m_boite->effacer();
    // The same click once the commit works: the change goes through without a word.
    QTest::mouseClick(envoi, Qt::LeftButton, {}, envoi->rect().center());
    QCOMPARE(OngletsCadre(fenetre)->currentIndex(), int(TfApplication::PageEnvoi));
    QCOMPARE(m_boite->textes(), QStringList());
}

// The session's end asks nothing and ends whatever the pages answer; it also ends an end the
// user asked that a page still holds.
void tst_TfApplication::finDeSessionSansQuestion()
{
    Installation installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
    // A queued campaign of this user, the case in which questionsQuitter expects a question when
    // the user ends the program.
    sgbd->ExecuterRequete(QStringLiteral(
        "insert into Ent_Suivis ([Indice Suivi], Status, Poste, SendViaASP) values (5, 2, 'alice', 0)"));
    TfApplication fenetre(servicesComptantLesFins());
    InscrirePagesVides(fenetre);
    auto* page = new PageQuiRefuse;
    // Both failures at once, the worst the page can do: it answers false and its commit throws.
    page->refuser = page->commitEchoue = true;
    fenetre.DefinirPage(TfApplication::PageSuivi, page);
    fenetre.show();
    QVERIFY(fenetre.Demarree());
    m_boite->effacer();
    // Called directly, as at the end of a desktop session. The end has been asked by the time it
    // returns.
    fenetre.TerminerSession();
    QCOMPARE(m_finsDemandees, 1);
    // Neither the queue's question nor any box: nobody may be there to answer.
    QCOMPARE(m_boite->textes(), QStringList());
    // The page is told that the session ends, which lets it leave out a box that it would show to
    // the user.
    QCOMPARE(page->raisons, QList<RaisonFin>{RaisonFin::Session});
    // The commit is still tried, once, although the page had answered false: what can be saved is
    // saved, and the error it throws does not stop the end.
    QCOMPARE(page->commits, 1);
}

void tst_TfApplication::boitesDesRefus_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("texte");
    // Makes the error SQLite would give, with its message and its native code as text, so the
    // explanations can be shown without filling a disk or protecting a file.
    const auto sqlite = [](const char* message, int code) {
        return ErreurBaseDeDonnees(QSqlError(QString::fromLatin1(message), QString(),
                                             QSqlError::ConnectionError, QString::number(code)));
    };
    const QString fichier = QStringLiteral("/home/alice/corvanel/data/email.db");
    // The last argument chooses the closing sentence: true for an end of the program that was
    // refused, false for a change of page.
    QTest::newRow("end refused") << "box-end-refused.png"
                                 << TfApplication::TexteEchecEnregistrement(
                                        QStringLiteral("the disk of the database is full"),
                                        QStringLiteral("Make room on that disk, then try again."), true);
    QTest::newRow("page change refused")
        << "box-page-change-refused.png"
        << TfApplication::TexteEchecEnregistrement(QStringLiteral("the disk of the database is full"),
                                                   QStringLiteral("Make room on that disk, then try again."),
                                                   false);
    // The file is only named in the text; nothing is opened, so the path need not exist.
    QTest::newRow("start, disk full")
        << "box-start-disk-full.png"
        << SGBDSQLite::ExpliquerErreurFichier(fichier, sqlite("database or disk is full", 13));
    QTest::newRow("start, read-only")
        << "box-start-read-only.png"
        << SGBDSQLite::ExpliquerErreurFichier(fichier, sqlite("attempt to write a readonly database", 8));
}

// The boxes of the refusals as the user sees them, kept as pictures: nothing cut.
void tst_TfApplication::boitesDesRefus()
{
    QFETCH(QString, image);
    QFETCH(QString, texte);
    // The real box replaces the scripted one for this test, since a picture needs a widget.
    // m_boite must not be used after this; cleanup removes the box installed here.
    BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
    // The pictures go to the folder named by the environment variable, or to the build folder when
    // it is not set.
    const QString dossier =
        qEnvironmentVariable("EMAIL_CAPTURES_DIR", QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
    QDir().mkpath(dossier);
    QString lu;
    bool expire = false;
    // Must come before the box is opened: erreur() returns only when the box is closed, so the
    // code that reads, pictures and accepts it has to be waiting already.
    QuandDialogue<QMessageBox>(
        [&](QMessageBox& boite) {
            lu = boite.text();
            QVERIFY(boite.grab().save(dossier + QLatin1Char('/') + image));
            boite.accept();
        },
        &expire);
    boiteMessage().erreur(texte);
    // Tells a box that never came from one with the wrong text, which the next comparison catches.
    QVERIFY(!expire);
    QCOMPARE(lu, texte);
}
