// ctest-labels: gui
#include "core/BoiteMessageScriptee.h"
#include "database/TacheCompacterDatabase.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/FinSession.h"
#include "shell/TfTacheTraitement.h"
#include "support/DureeHorsFileAttente.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

// A worker whose body the test gives.
class Travailleur : public QThread
{
public:
    // The body receives the worker itself, so a test's lambda can poll isInterruptionRequested()
    // or count in appels without capturing an object that is still being built.
    explicit Travailleur(std::function<void(Travailleur&)> corps) : m_corps(std::move(corps)) {}
    // Atomic because the worker thread writes it and the test reads it. It becomes true after the
    // body has returned, so it tells "the work has ended", not merely "the dialog has closed".
    std::atomic<bool> termine{false};
    std::atomic<int> appels{0};

protected:
    void run() override
    {
        m_corps(*this);
        termine = true;
    }

private:
    std::function<void(Travailleur&)> m_corps;
};

// Clicks the Cancel image button of the dialog of the run in progress once it shows.
// `clique`, when given, is set once the click (and the question it asks) is over.
void cliquerAnnulerApres(int ms, std::atomic<bool>* clique = nullptr)
{
    // The delay must be armed before the run starts: Lancer blocks its caller, and this lambda
    // then fires on the main thread from the event loop turning inside that run.
    QTimer::singleShot(ms, qApp, [clique] {
        QVERIFY(fTacheTraitement);
        auto* bouton = fTacheTraitement->findChild<BpRollover*>();
        QVERIFY(bouton);
        QTest::mouseClick(bouton, Qt::LeftButton);
        // mouseClick delivers its events directly, so the handler and its scripted question have
        // returned by now. A worker waiting on this flag cannot end while the question is still
        // being asked.
        if (clique)
            *clique = true;
    });
}

} // namespace

// Each case drives a real worker thread under the dialog and checks what the run returns once that
// thread has ended. Workers reach the dialog through static calls that name none, hence the global
// fTacheTraitement: Lancer provides it, while cases that need their own dialog to inspect set it
// and clear it by hand.
class tst_TfTacheTraitement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void finNormale();
    void finImmediate();
    void echecDuTravailleur();
    void travailleurMortSansFermer();
    void annulation();
    // A worker that stops its statement: Cancel asks it to stop, and the dialog stays, saying so and
    // without Cancel, until the worker has ended.
    void annulationAttendLaFinDuTravailleur();
    void finDeSessionArreteCommeAnnuler();
    void annulationAvecConfirmation_data();
    void annulationAvecConfirmation();
    void appelsSynchronisesPendantAnnulation();
    void appelTardifApresAnnulation();
    void sansAffichage();
    void echapSansAnnuler();
    void animation();
    void uneSeuleLigneEtBoutonOkCache();
    void executeurPourLaCompaction();

private:
    BoiteMessageScriptee* m_boite = nullptr;
};

void tst_TfTacheTraitement::init()
{
    // The raw pointer is taken before the move because the installer becomes the owner. m_boite
    // only observes, and must not be used once cleanup has installed nullptr.
    auto boite = std::make_unique<BoiteMessageScriptee>();
    m_boite = boite.get();
    BoiteMessage::installer(std::move(boite));
}

void tst_TfTacheTraitement::cleanup()
{
    BoiteMessage::installer(nullptr);
    // Catches a run or a case that leaves the global set: it would point to a dialog already
    // destroyed with its stack frame.
    QCOMPARE(fTacheTraitement, nullptr);
}

void tst_TfTacheTraitement::finNormale()
{
    QStringList vus;
    Travailleur tache([&vus](Travailleur& t) {
        for (int i = 1; i <= 5 && !t.isInterruptionRequested(); ++i) {
            // The call blocks the worker until the main thread has run the closure, so vus can be
            // filled without a lock.
            TfTacheTraitement::AppelSynchronise([i, &vus](TfTacheTraitement& d) {
                d.DefinirPosition(i * 20);
                d.DefinirMessage1(QStringLiteral("Step %1").arg(i));
                // Read back from the widgets rather than from i, which proves that both setters
                // took effect. With i = 5 the position is 5 * 20 = 100, hence the last entry "Step
                // 5/100".
                vus << d.affMsg1->text() + QLatin1Char('/') + QString::number(d.progressBar->value());
            });
            QThread::msleep(20);
        }
        TfTacheTraitement::TerminerTravail(true);
    });
    const DureeHorsFileAttente duree;
    const bool resultat = TfTacheTraitement::Lancer(nullptr, tache, true, false, QStringLiteral("Running"),
                                                    QStringLiteral("Campaign verification"));
    QVERIFY(resultat);
    QVERIFY(tache.termine);
    // The thread itself must be over, not just its body: tache is a local, and Qt aborts the
    // program when a running QThread is destroyed.
    QVERIFY(tache.isFinished());
    QCOMPARE(vus.size(), 5);
    QCOMPARE(vus.last(), QStringLiteral("Step 5/100"));
    QVERIFY(m_boite->affichages().isEmpty());
    // The worker's 250 ms sleeps end at the first step after the runner asked.
    QVERIFY2(duree.Ms() < 20000, qPrintable(QString::number(duree.Ms())));
}

void tst_TfTacheTraitement::finImmediate()
{
    // The worker may ask for the closing before the dialog's loop has begun to turn; that request
    // must not be lost, or the run would never return true.
    Travailleur tache([](Travailleur&) { TfTacheTraitement::TerminerTravail(true); });
    QVERIFY(TfTacheTraitement::Lancer(nullptr, tache, false, true, QStringLiteral("Corvanel"),
                                      QStringLiteral("Database optimization")));
    QVERIFY(tache.termine);
}

void tst_TfTacheTraitement::echecDuTravailleur()
{
    bool fermeParLeTravailleur = false;
    Travailleur tache([](Travailleur&) { TfTacheTraitement::TerminerTravail(false); });
    TfTacheTraitement dialogue;
    // Set by hand because this case calls ExecuterTache on its own dialog, so as to watch its
    // signal and its failure flag, which Lancer would keep out of reach.
    fTacheTraitement = &dialogue;
    connect(&dialogue, &QDialog::accepted, this, [&] { fermeParLeTravailleur = true; });
    const bool resultat = dialogue.ExecuterTache(tache, false, true, true, 0, QStringLiteral("Corvanel"),
                                                 QStringLiteral("Updating recipients"));
    fTacheTraitement = nullptr;
    // A failed worker still closes the dialog as accepted. The failure travels apart, through
    // EchecSignale(), and turns the run's result to false.
    QVERIFY(fermeParLeTravailleur);
    QVERIFY(dialogue.EchecSignale());
    QVERIFY(!resultat);
    QVERIFY(tache.termine);
}

void tst_TfTacheTraitement::travailleurMortSansFermer()
{
    // No Cancel button: only the end of the thread can close this dialog.
    Travailleur tache([](Travailleur&) { QThread::msleep(100); });
    // The body never calls TerminerTravail, so no success was reported, and the result is false
    // although the thread ended by itself.
    QVERIFY(!TfTacheTraitement::Lancer(nullptr, tache, false, true, QStringLiteral("Corvanel"),
                                       QStringLiteral("Updating recipients")));
    QVERIFY(tache.termine);
}

void tst_TfTacheTraitement::annulation()
{
    std::atomic<bool> okEnvoye{false};
    Travailleur tache([&okEnvoye](Travailleur& t) {
        // Units of work of 50 ms, checked between them.
        while (!t.isInterruptionRequested())
            QThread::msleep(50);
        // Asked to stop: no OK call.
        if (!t.isInterruptionRequested())
            okEnvoye = true;
        // The worker reports success even though it was asked to stop. The run must still return
        // false: once Cancel has been taken, a later OK does not count.
        TfTacheTraitement::TerminerTravail(true);
    });
    cliquerAnnulerApres(200);
    const bool resultat = TfTacheTraitement::Lancer(
        nullptr, tache, true, true, QStringLiteral("Search HTML editor"), QStringLiteral("Search"));
    QVERIFY(!resultat);
    // The run returns only after the worker ended.
    QVERIFY(tache.termine);
    QVERIFY(!okEnvoye);
    // No question was passed to Lancer, so Cancel acts at once without a message box.
    QVERIFY(m_boite->affichages().isEmpty());
}

void tst_TfTacheTraitement::annulationAttendLaFinDuTravailleur()
{
    // Bit 1: the stop asked; bit 2: the test's word that the worker may end.
    constexpr int Arrete = 1;
    constexpr int FinDemandee = 2;
    // Goes from 0 to 1 when Cancel gives the stop, then to 3 when the test has finished looking at
    // the dialog. The worker leaves its loop only at 3, which holds the dialog in its cancelling
    // state in between.
    std::atomic<int> etat{0};
    const auto signaler = [&etat](int bit) {
        // Or-ing keeps the bit the other side may already have set; a plain store could erase it
        // and leave the worker waiting for ever.
        etat.fetch_or(bit);
        etat.notify_all();
    };
    Travailleur tache([&](Travailleur&) {
        // The stop is seen as a statement sees it; the end waits for the test's word.
        for (int vu = etat.load(); (vu & (Arrete | FinDemandee)) != (Arrete | FinDemandee); vu = etat.load())
            etat.wait(vu);
        TfTacheTraitement::TerminerTravail(false);
    });
    bool visibleApres = false;
    bool annulerCache = false;
    QString message;
    QTimer::singleShot(50, qApp, [&] {
        QVERIFY(fTacheTraitement);
        auto* bouton = fTacheTraitement->findChild<BpRollover*>();
        QVERIFY(bouton);
        QTest::mouseClick(bouton, Qt::LeftButton, {}, bouton->rect().center());
        // Copied into locals because the dialog can no longer be examined once the run has
        // returned; the checks come after it.
        visibleApres = fTacheTraitement->isVisible();
        annulerCache = fTacheTraitement->bpAnnuler->isHidden();
        message = fTacheTraitement->affMsg1->text();
        const QString captures =
            qEnvironmentVariable("EMAIL_CAPTURES_DIR", QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
        QDir().mkpath(captures);
        fTacheTraitement->grab().save(captures + QStringLiteral("/task-cancelling.png"));
        // Escape no longer cancels anything.
        QTest::keyClick(fTacheTraitement, Qt::Key_Escape);
        // Combined with the earlier reading: the dialog must have survived both the click and
        // Escape.
        visibleApres = visibleApres && fTacheTraitement->isVisible();
        // Has to come last. Until this bit is set the worker cannot end, so nothing but the click
        // or Escape could have closed the dialog above.
        signaler(FinDemandee);
    });
    const bool resultat = TfTacheTraitement::LancerArretable(
        nullptr, tache, [&signaler] { signaler(Arrete); }, true, QStringLiteral("Corvanel"),
        QStringLiteral("Work"));
    QVERIFY(!resultat);
    // Bit 1 is set only by the callback given to LancerArretable, so this proves that Cancel
    // really called it.
    QVERIFY(etat & Arrete);
    QVERIFY(tache.termine);
    QVERIFY(visibleApres);
    QVERIFY(annulerCache);
    QVERIFY2(message.startsWith(QLatin1String("Cancelling")), qPrintable(message));
    QVERIFY(m_boite->affichages().isEmpty());
}

// A logout while the work runs stops it as Cancel does: its statement is stopped
// (and undone by the worker), never left to run to its end while the program waits for it.
void tst_TfTacheTraitement::finDeSessionArreteCommeAnnuler()
{
    std::mutex verrou;
    std::condition_variable reveil;
    // A plain bool, guarded by verrou wherever the worker and the stop callback touch it.
    bool arrete = false;
    Travailleur tache([&](Travailleur&) {
        // The wait tests arrete before sleeping and releases the lock while it sleeps, so a stop
        // given before the worker gets here is seen at once, and one given later can take the
        // lock.
        std::unique_lock attente(verrou);
        // Bounded, so that a stop never given fails the test rather than hang it.
        reveil.wait_for(attente, std::chrono::seconds(60), [&arrete] { return arrete; });
    });
    // Runs even when a QVERIFY returns early, so the session end begun here does not carry over
    // into the next cases.
    const auto oublier = qScopeGuard([] { FinSession::Oublier(); });
    // With no delay it fires as soon as the run's event loop turns; the dialog must already be
    // showing by then.
    QTimer::singleShot(0, qApp, [] {
        QVERIFY(fTacheTraitement && fTacheTraitement->isVisible());
        FinSession::Commencer();
    });
    const bool resultat = TfTacheTraitement::LancerArretable(
        nullptr, tache,
        [&] {
            const std::lock_guard garde(verrou);
            arrete = true;
            reveil.notify_all();
        },
        true, QStringLiteral("Corvanel"), QStringLiteral("Work"));
    QVERIFY(!resultat);
    QVERIFY(tache.termine);
    {
        const std::lock_guard garde(verrou);
        QVERIFY(arrete);
    }
    QVERIFY(m_boite->affichages().isEmpty());
}

void tst_TfTacheTraitement::annulationAvecConfirmation_data()
{
    QTest::addColumn<int>("reponse");
    QTest::addColumn<bool>("fermeeParAnnuler");
    // Yes stops the worker and the run returns false. With No the worker goes on, sees the click
    // flag, and ends by itself with success.
    QTest::newRow("yes closes") << int(BoiteMessage::Oui) << true;
    QTest::newRow("no keeps it open") << int(BoiteMessage::Non) << false;
}

void tst_TfTacheTraitement::annulationAvecConfirmation()
{
    QFETCH(int, reponse);
    QFETCH(bool, fermeeParAnnuler);
    const QString question = QStringLiteral("Stop the verification ?");
    // The answer must be ready before the click, since the question is asked and answered inside
    // it.
    m_boite->repondre(static_cast<BoiteMessage::Bouton>(reponse));
    // Ends by itself after the click, unless the click stopped it.
    std::atomic<bool> clique = false;
    Travailleur tache([&clique](Travailleur& t) {
        while (!t.isInterruptionRequested() && !clique)
            QThread::msleep(20);
        TfTacheTraitement::TerminerTravail(true);
    });
    cliquerAnnulerApres(150, &clique);
    const bool resultat = TfTacheTraitement::Lancer(nullptr, tache, true, false, QStringLiteral("Running"),
                                                    QStringLiteral("Emails list verification"), question);
    // The outcome is the reverse of the column: closed by Cancel means false, kept open means the
    // worker's own true.
    QCOMPARE(resultat, !fermeeParAnnuler);
    QVERIFY(tache.termine);
    const auto boites = m_boite->affichages();
    QCOMPARE(boites.size(), 1);
    QCOMPARE(boites.first().texte, question);
    QCOMPARE(boites.first().genre, BoiteMessage::Genre::Confirmation);
    QCOMPARE(boites.first().boutons, int(BoiteMessage::Oui | BoiteMessage::Non));
}

void tst_TfTacheTraitement::appelsSynchronisesPendantAnnulation()
{
    // A worker that keeps making blocking synchronised calls, also after it was asked to stop,
    // while the user cancels: the main thread serves them while it waits, so nothing locks up.
    Travailleur tache([](Travailleur& t) {
        int apresDemande = 0;
        // Counts only the calls made after the stop was seen, so twenty more blocking calls must
        // be served while the run is already waiting for the thread to end.
        while (apresDemande < 20) {
            TfTacheTraitement::AppelSynchronise(
                [&t](TfTacheTraitement& d) { d.DefinirMessage1(QString::number(++t.appels)); });
            if (t.isInterruptionRequested())
                ++apresDemande;
        }
        TfTacheTraitement::TerminerTravail(true);
    });
    cliquerAnnulerApres(100);
    const DureeHorsFileAttente duree;
    QVERIFY(!TfTacheTraitement::Lancer(nullptr, tache, true, false, QStringLiteral("Running"),
                                       QStringLiteral("Campaign verification")));
    QVERIFY(tache.termine);
    // Twenty calls alone could all have come after the stop. More than twenty shows that at least
    // one was also served before it.
    QVERIFY(tache.appels > 20);
    QVERIFY2(duree.Ms() < 60000, qPrintable(QString::number(duree.Ms())));
}

void tst_TfTacheTraitement::appelTardifApresAnnulation()
{
    // The worker is deep in a unit of work when Cancel comes; its next report arrives after the
    // dialog closed and still finds it.
    std::atomic<bool> dialogueTrouve{false};
    Travailleur tache([&dialogueTrouve](Travailleur& t) {
        while (!t.isInterruptionRequested())
            QThread::msleep(10);
        // Long enough for Cancel to have closed the dialog before the report below is sent.
        QThread::msleep(300);
        TfTacheTraitement::AppelSynchronise([&dialogueTrouve](TfTacheTraitement& d) {
            d.DefinirPosition(50);
            // An OK on a dialog already cancelled: it must be harmless and must not turn the run's
            // result into true.
            d.FermerAvecOK();
            dialogueTrouve = true;
        });
    });
    cliquerAnnulerApres(100);
    QVERIFY(!TfTacheTraitement::Lancer(nullptr, tache, true, false, QStringLiteral("Running"),
                                       QStringLiteral("Campaign verification")));
    QVERIFY(dialogueTrouve);
    QVERIFY(tache.termine);
}

void tst_TfTacheTraitement::sansAffichage()
{
    Travailleur tache([](Travailleur&) {
        TfTacheTraitement::AppelSynchronise([](TfTacheTraitement& d) {
            // If this fails it leaves the closure before the OK, so the run then returns false and
            // the case fails there too.
            QVERIFY(!d.isVisible());
            d.FermerAvecOK();
        });
    });
    TfTacheTraitement dialogue;
    fTacheTraitement = &dialogue;
    // The three flags are, in order, the Cancel button, the animation and the showing of the
    // dialog. With the last one false the dialog stays hidden, yet it still serves synchronised
    // calls and returns the worker's result.
    const bool resultat = dialogue.ExecuterTache(tache, false, false, false, 0, QStringLiteral("Corvanel"),
                                                 QStringLiteral("Search"));
    fTacheTraitement = nullptr;
    QVERIFY(resultat);
    QVERIFY(tache.termine);
}

void tst_TfTacheTraitement::echapSansAnnuler()
{
    std::atomic<bool> echapEnvoye{false};
    Travailleur tache([&echapEnvoye](Travailleur& t) {
        // Holds the worker until both closing attempts have been made; otherwise its own normal
        // end could close the dialog and confuse the visibility check.
        while (!echapEnvoye && !t.isInterruptionRequested())
            QThread::msleep(10);
        QThread::msleep(100);
        TfTacheTraitement::TerminerTravail(true);
    });
    QTimer::singleShot(100, qApp, [&echapEnvoye] {
        QTest::keyClick(fTacheTraitement, Qt::Key_Escape);
        // Escape and the window's close request are two separate ways out. Without a Cancel button
        // both must be refused.
        fTacheTraitement->close();
        QVERIFY(fTacheTraitement->isVisible());
        echapEnvoye = true;
    });
    // True also shows that neither attempt was recorded as a cancellation.
    QVERIFY(TfTacheTraitement::Lancer(nullptr, tache, false, true, QStringLiteral("Corvanel"),
                                      QStringLiteral("Database optimization")));
}

void tst_TfTacheTraitement::animation()
{
    TfTacheTraitement dialogue;
    QCOMPARE(dialogue.timer->interval(), 500);
    QVERIFY(!dialogue.timer->isActive());
    QList<int> positions;
    // Ticks are called by hand: at 500 ms each, 102 of them would take 51 seconds. The bar runs
    // from 0 to 99, so the 100th tick gives 99, the 101st wraps to 0 and the 102nd gives 1.
    for (int i = 0; i < 102; ++i) {
        dialogue.timerTimer();
        positions << dialogue.progressBar->value();
    }
    QCOMPARE(positions.at(0), 0);
    QCOMPARE(positions.at(1), 1);
    QCOMPARE(positions.at(99), 99);
    QCOMPARE(positions.at(100), 0);
    QCOMPARE(positions.at(101), 1);

    // The timer runs only while an animated dialog shows.
    bool actifPendant = false;
    Travailleur tache([&actifPendant](Travailleur&) {
        TfTacheTraitement::AppelSynchronise(
            [&actifPendant](TfTacheTraitement& d) { actifPendant = d.timer->isActive(); });
        TfTacheTraitement::TerminerTravail(true);
    });
    TfTacheTraitement anime;
    // A second, fresh dialog, so the hand-driven ticks above have no part in what is checked about
    // its timer.
    fTacheTraitement = &anime;
    QVERIFY(anime.ExecuterTache(tache, false, true, true, 0, QStringLiteral("Corvanel"),
                                QStringLiteral("Search")));
    fTacheTraitement = nullptr;
    QVERIFY(actifPendant);
    QVERIFY(!anime.timer->isActive());
}

void tst_TfTacheTraitement::uneSeuleLigneEtBoutonOkCache()
{
    for (int lignes : {0, 2}) {
        bool secondeLigne = false;
        // Starts at the opposite of what is expected, as annulerImage does, so a closure that
        // never ran fails the checks instead of passing them.
        bool okVisible = true;
        bool annulerImage = false;
        QString caption;
        QString titre;
        Travailleur tache([&](Travailleur&) {
            TfTacheTraitement::AppelSynchronise([&](TfTacheTraitement& d) {
                // isVisible() is true only while the dialog itself shows, so these readings must
                // be taken during the run.
                secondeLigne = d.affMsg2->isVisible();
                okVisible = d.bpOK->isVisible();
                // The picture the user sees, inside its control.
                annulerImage = d.bpAnnuler->Bouton() && d.bpAnnuler->Bouton()->isVisible() &&
                               d.bpAnnuler->isAncestorOf(d.bpAnnuler->Bouton());
                caption = d.windowTitle();
                titre = d.affTitre->text();
            });
            TfTacheTraitement::TerminerTravail(true);
        });
        TfTacheTraitement dialogue;
        fTacheTraitement = &dialogue;
        QVERIFY(dialogue.ExecuterTache(tache, true, false, true, lignes, QStringLiteral("Running"),
                                       QStringLiteral("Campaign verification")));
        fTacheTraitement = nullptr;
        // The last number given to ExecuterTache is the count of message lines: 0 hides the second
        // label, 2 shows it.
        QCOMPARE(secondeLigne, lignes >= 2);
        QVERIFY(!okVisible);
        QVERIFY(annulerImage);
        QCOMPARE(caption, QStringLiteral("Running"));
        QCOMPARE(titre, QStringLiteral("Campaign verification"));
        // The image buttons go with the hide; the placeholder is as it was.
        QVERIFY(!dialogue.findChild<BpRollover*>());
        // The dialog is hidden by now, so isVisible() would be false whatever the placeholder's
        // own state. isVisibleTo() asks whether it would show along with the dialog.
        QVERIFY(dialogue.bpAnnuler->isVisibleTo(&dialogue));
    }
}

void tst_TfTacheTraitement::executeurPourLaCompaction()
{
    // The runner interface of the data module: its compaction worker closes through it.
    TfTacheTraitement dialogue;
    // Used through the base interface on purpose: the compaction worker and the call below know
    // only ExecuteurTache, not the dialog class.
    ExecuteurTache& executeur = dialogue;
    // The lambda takes the place of the compaction itself, so no database is needed; its return
    // value is what Resultat() gives back.
    TacheCompacterDatabase tache([] { return true; }, executeur);
    fTacheTraitement = &dialogue;
    QVERIFY(executeur.Executer(tache, QStringLiteral("Database optimization")));
    fTacheTraitement = nullptr;
    QVERIFY(tache.Resultat());
    // Executer received only the task's title, so this window caption comes from the dialog's own
    // implementation of the interface.
    QCOMPARE(dialogue.windowTitle(), QStringLiteral("Corvanel"));
    QCOMPARE(dialogue.affTitre->text(), QStringLiteral("Database optimization"));
}

// Supplies the main function with the application object that widgets need. The moc include after
// it is required because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(tst_TfTacheTraitement)
#include "tst_TfTacheTraitement.moc"
