/*
 * Runs a worker thread under a progress dialog and returns only once that thread has ended. The
 * static starters make the dialog, publish it in fTacheTraitement and call ExecuterTache, which
 * starts the thread, shows the window and then serves events until the end. Workers reach the
 * dialog through AppelSynchronise, which runs their action on the main thread, and finish with
 * TerminerTravail. Success needs both an accepted dialog and no reported failure, so a cancel, a
 * failure and an ending session all give false.
 */
#include "shell/TfTacheTraitement.h"

#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "core/PassageEntreFils.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/FinSession.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

TfTacheTraitement* fTacheTraitement = nullptr;

namespace {

// A taillePolice of 0 keeps the font's default size.
QLabel* libelle(QWidget* parent, int taillePolice)
{
    auto* l = new QLabel(parent);
    QFont police = l->font();
    police.setBold(true);
    if (taillePolice > 0)
        police.setPointSize(taillePolice);
    l->setFont(police);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color: navy"));
    return l;
}

// Where the screens are linked, long statements show this dialog.
const bool lanceurInscrit = [] {
    // Runs during static initialisation, before any window exists; the active window is therefore
    // looked up at each launch, not here.
    TacheInstructions::DefinirLanceur([](TacheInstructions& tache, const QString& titre) {
        TfTacheTraitement::LancerInstructions(QApplication::activeWindow(), tache, titre);
    });
    return true;
}();

} // namespace

TfTacheTraitement::TfTacheTraitement(QWidget* proprietaire)
    : QDialog(proprietaire, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("fTacheTraitement"));
    setModal(true);
    affTitre = libelle(this, 12);
    affTitre->setObjectName(QStringLiteral("affTitre"));
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setMinimumWidth(360);
    affMsg1 = libelle(this, 0);
    affMsg1->setObjectName(QStringLiteral("affMsg1"));
    affMsg2 = libelle(this, 0);
    affMsg2->setObjectName(QStringLiteral("affMsg2"));
    bpAnnuler = new EmplacementImage(this);
    bpAnnuler->setObjectName(QStringLiteral("bpAnnuler"));
    bpAnnuler->setFixedSize(84, 26);
    bpOK = new QPushButton(QStringLiteral("OK"), this);
    bpOK->setObjectName(QStringLiteral("bpOK"));
    // Hidden, it must not be the button Enter presses.
    bpOK->setAutoDefault(false);
    bpOK->hide();
    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("timer"));
    timer->setInterval(500);

    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    boutons->addWidget(bpAnnuler);
    boutons->addWidget(bpOK);
    boutons->addStretch();
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(10, 10, 10, 10);
    colonne->addWidget(affTitre);
    colonne->addWidget(progressBar);
    colonne->addWidget(affMsg1);
    colonne->addWidget(affMsg2);
    colonne->addLayout(boutons);
    colonne->setSizeConstraint(QLayout::SetFixedSize);

    ConnecterGarde(bpAnnuler, &EmplacementImage::clic, this, &TfTacheTraitement::bpAnnulerClick);
    ConnecterGarde(timer, &QTimer::timeout, this, &TfTacheTraitement::timerTimer);
}

TfTacheTraitement::~TfTacheTraitement() = default;

bool TfTacheTraitement::ExecuterTache(QThread& tache, bool afficherAnnuler, bool animer, bool modal,
                                      int lignes, const QString& caption, const QString& titre,
                                      const QString& texteConfirmation)
{
    // The thread is left unstarted, and the caller gets the same false as after a cancel.
    if (FinSession::Commencee())
        return false;
    m_animer = animer;
    m_texteConfirmation = texteConfirmation;
    setWindowTitle(caption);
    affTitre->setText(titre);
    // Hiding the second line lets the buttons move up into its place.
    affMsg2->setVisible(lignes >= 2);
    affMsg1->clear();
    affMsg2->clear();
    bpOK->hide();
    bpAnnuler->setVisible(afficherAnnuler);
    // True while a cancel can still be accepted. FormShow and reject read it, so it is set before
    // the window shows.
    m_annulerVisible = afficherAnnuler;
    m_modal = modal;
    m_echec = false;
    // A run that is not modal never calls exec(), so its result has to start as refused here;
    // FermerAvecOK then changes it.
    setResult(QDialog::Rejected);

    // Registered before the start, so that no end goes unseen.
    QEventLoop attente;
    // Queued, because the signal comes from the worker's thread. If the thread ends during exec(),
    // this quit does nothing, and the isFinished() test below keeps the second loop from starting.
    connect(&tache, &QThread::finished, &attente, &QEventLoop::quit, Qt::QueuedConnection);
    // A worker that dies without closing the dialog must not leave it open, least of all one
    // without Cancel: the run then ends as failed.
    connect(
        &tache, &QThread::finished, this,
        [this] {
            // After a normal end the dialog is already hidden, and its result must stand.
            if (isVisible()) {
                m_echec = true;
                done(QDialog::Rejected);
            }
        },
        Qt::QueuedConnection);

    // The session's end stops the run as Cancel does, without its question: a statement under way
    // is stopped and undone, not left to run to its end.
    const auto finSession = connect(&FinSession::Instance(), &FinSession::commencee, this, [this] {
        if (!isVisible())
            return;
        // If Cancel was already taken, m_annulerVisible is false and the worker is not told to
        // stop a second time.
        if (m_arreter && m_annulerVisible) {
            m_annulerVisible = false;
            m_arreter();
        }
        // Closes the window at once, even with the undoing still under way; the wait for the
        // thread comes after exec().
        done(QDialog::Rejected);
    });
    m_enCours = true;
    PassageEntreFils::SuivreFin(tache);
    tache.start();
    if (modal) {
        exec();
        // exec() has returned by OK, Cancel or the session's end. This request releases a worker
        // sleeping in TerminerTravail and tells one still at work to stop; without it the wait
        // below could last forever.
        if (tache.isRunning())
            tache.requestInterruption();
    }
    // Synchronised calls still get through; the user's input waits.
    if (!tache.isFinished())
        attente.exec(QEventLoop::ExcludeUserInputEvents);
    // finished has been emitted: the thread is past its work, so this returns at once.
    PassageEntreFils::Attendre(tache);
    m_enCours = false;
    // The thread belongs to the caller and can outlive the dialog, so it keeps no connection to
    // it.
    disconnect(&tache, nullptr, this, nullptr);
    disconnect(finSession);
    return result() == QDialog::Accepted && !m_echec;
}

bool TfTacheTraitement::Lancer(QWidget* proprietaire, QThread& tache, bool afficherAnnuler, bool animer,
                               const QString& caption, const QString& titre, const QString& texteConfirmation)
{
    auto dialogue = std::make_unique<TfTacheTraitement>(proprietaire);
    // Published before the thread starts, since the worker's first call may come at once. There is
    // one pointer and no earlier value is restored, so runs started this way must not be nested.
    fTacheTraitement = dialogue.get();
    const bool resultat =
        dialogue->ExecuterTache(tache, afficherAnnuler, animer, true, 0, caption, titre, texteConfirmation);
    dialogue.reset();
    fTacheTraitement = nullptr;
    return resultat;
}

TacheInstructions::Issue TfTacheTraitement::LancerInstructions(QWidget* proprietaire,
                                                               TacheInstructions& tache, const QString& titre)
{
    TacheInstructions::Affichage affichage;
    affichage.progression = [](int position) {
        AppelSynchronise([position](TfTacheTraitement& dialogue) { dialogue.DefinirPosition(position); });
    };
    affichage.terminer = [](bool reussi) { TerminerTravail(reussi); };
    // Set before the start, because the worker uses these callbacks to move the bar and close the
    // dialog.
    tache.DefinirAffichage(affichage);
    // The bar is animated only when the work reports no progress of its own; otherwise the timer
    // would overwrite the reported positions. Capturing tache by reference holds because this call
    // outlasts the run.
    LancerArretable(
        proprietaire, tache, [&tache] { tache.Arreter(); }, !tache.ProgressionSignalee(),
        QStringLiteral("Corvanel"), titre);
    // The boolean of LancerArretable is dropped: the task's own outcome tells a failure from a
    // stop.
    return tache.Resultat();
}

bool TfTacheTraitement::LancerArretable(QWidget* proprietaire, QThread& tache,
                                        const std::function<void()>& arreter, bool animer,
                                        const QString& caption, const QString& titre)
{
    auto dialogue = std::make_unique<TfTacheTraitement>(proprietaire);
    // Set before the run, as its presence decides what Cancel does. It is called on the main
    // thread while the worker is busy, so it must suit a call from another thread.
    dialogue->m_arreter = arreter;
    fTacheTraitement = dialogue.get();
    const bool resultat = dialogue->ExecuterTache(tache, true, animer, true, 0, caption, titre);
    dialogue.reset();
    fTacheTraitement = nullptr;
    return resultat;
}

void TfTacheTraitement::DireIssue(const TacheInstructions& tache, const QString& quoi)
{
    const QString texte = tache.TexteIssue(quoi);
    if (tache.Resultat() == TacheInstructions::Issue::Echouee)
        boiteMessage().erreur(texte);
    else
        boiteMessage().information(texte);
}

bool TfTacheTraitement::Lire(QWidget* proprietaire, const SGBD& sgbd,
                             const TacheInstructions::Travail& lecture, const QString& titre,
                             const QString& quoi)
{
    TacheInstructions tache(sgbd, lecture, false);
    const TacheInstructions::Issue issue = LancerInstructions(proprietaire, tache, titre);
    if (issue == TacheInstructions::Issue::Faite)
        return true;
    // Not begun: the session is ending.
    if (issue != TacheInstructions::Issue::EnCours)
        DireIssue(tache, quoi);
    return false;
}

void TfTacheTraitement::DefinirPosition(int position)
{
    // QProgressBar ignores a value outside its range, so clamping keeps the bar moving: 150 shows
    // as 100 and -5 as 0.
    progressBar->setValue(qBound(0, position, 100));
}

void TfTacheTraitement::DefinirMessage1(const QString& texte)
{
    affMsg1->setText(texte);
}

void TfTacheTraitement::DefinirTitre(const QString& titre)
{
    affTitre->setText(titre);
}

void TfTacheTraitement::DefinirCaption(const QString& caption)
{
    setWindowTitle(caption);
}

// A modal run is closed through done(), which ends exec(). A run without a window has only its
// result to set, and a modal one already closed matches neither branch.
void TfTacheTraitement::FermerAvecOK()
{
    // Only the dialog still open may take OK: after a Cancel the result stays Cancel.
    if (isVisible())
        done(QDialog::Accepted);
    else if (m_enCours && !m_modal)
        setResult(QDialog::Accepted);
}

// Only marks the run and does not close the dialog; the mark lasts until ExecuterTache starts
// another run.
void TfTacheTraitement::SignalerEchec()
{
    m_echec = true;
}

// True means only that the session's end did not prevent the call: it is also returned when no
// dialog exists and the action was skipped.
bool TfTacheTraitement::AppelSynchronise(const std::function<void(TfTacheTraitement&)>& action)
{
    QCoreApplication* application = QCoreApplication::instance();
    // The global is read inside the posted call, on the main thread that sets and clears it, so a
    // dialog gone in the meantime is seen as null. The main thread takes the direct path below,
    // since it cannot wait for itself.
    if (application && QThread::currentThread() != application->thread())
        return FinSession::AppelerEnAttendant(*application, [action] {
            if (fTacheTraitement)
                action(*fTacheTraitement);
        });
    if (fTacheTraitement)
        action(*fTacheTraitement);
    return true;
}

void TfTacheTraitement::TerminerTravail(bool reussi)
{
    QThread* tache = QThread::currentThread();
    // A worker already asked to stop leaves the dialog alone. Otherwise the failure and the
    // closing travel in one call, so that the run cannot end between them.
    if (!tache->isInterruptionRequested()) {
        AppelSynchronise([reussi](TfTacheTraitement& dialogue) {
            if (!reussi)
                dialogue.SignalerEchec();
            dialogue.FermerAvecOK();
        });
    }
    // The request comes from ExecuterTache once exec() has returned, and is noticed within about
    // 250 ms. It is made for modal runs only, so a worker run without the window must not end
    // here.
    while (!tache->isInterruptionRequested())
        QThread::msleep(PasAttenteMs);
}

// Uses this very dialog and does not set fTacheTraitement, so AppelSynchronise does not find it
// through this call. With no Cancel, Escape does nothing and the window stays until the work ends.
bool TfTacheTraitement::Executer(QThread& tache, const QString& titre)
{
    return ExecuterTache(tache, false, true, true, 0, QStringLiteral("Corvanel"), titre);
}

// Acts on the window directly, without a synchronised call, so it must run on the main thread.
void TfTacheTraitement::FermerFenetreProgression(QThread&)
{
    FermerAvecOK();
}

// Relies on m_animer and m_annulerVisible, which ExecuterTache sets before showing the window.
void TfTacheTraitement::FormShow()
{
    if (m_animer)
        timer->start();
    m_boutons.clear();
    if (m_annulerVisible)
        m_boutons.push_back(std::make_unique<BpRollover>(bpAnnuler, QStringLiteral("Btn_cancel_off"),
                                                         QStringLiteral("Btn_cancel_on")));
}

void TfTacheTraitement::FormHide()
{
    timer->stop();
    m_boutons.clear();
}

void TfTacheTraitement::bpAnnulerClick()
{
    // The worker goes on while the question shows, as the box serves events. An empty text skips
    // the question.
    if (!m_texteConfirmation.isEmpty() &&
        boiteMessage().confirmation(m_texteConfirmation, BoiteMessage::Oui | BoiteMessage::Non) !=
            BoiteMessage::Oui)
        return;
    // The worker may have closed the dialog while the question showed.
    if (!isVisible())
        return;
    // Without a stop function the window closes now and ExecuterTache then requests the
    // interruption. With one, no interruption is requested yet, because TerminerTravail would then
    // skip the call that closes the dialog.
    if (!m_arreter) {
        done(QDialog::Rejected);
        return;
    }
    // The dialog stays until the work has stopped and undone what it began: the user then learns
    // the outcome, never a guess.
    m_annulerVisible = false;
    bpAnnuler->hide();
    affMsg1->setText(QStringLiteral("Cancelling: stopping the work and undoing it..."));
    m_arreter();
}

void TfTacheTraitement::timerTimer()
{
    // The bar starts again after each hundred ticks: tick 99 shows 99 and tick 100 shows 0. At 500
    // ms a tick, one sweep takes 50 seconds.
    progressBar->setValue(m_ticks % 100);
    ++m_ticks;
}

// QDialog sends Escape and close requests here, and not calling the base method keeps the window
// open. Code that must close it regardless uses done(), which does not pass through this override.
void TfTacheTraitement::reject()
{
    if (m_annulerVisible)
        bpAnnulerClick();
}

void TfTacheTraitement::showEvent(QShowEvent* evenement)
{
    QDialog::showEvent(evenement);
    // Spontaneous events come from the window system, such as a restore after minimising; they
    // must not restart the timer or rebuild the rollover.
    if (!evenement->spontaneous())
        FormShow();
}

void TfTacheTraitement::hideEvent(QHideEvent* evenement)
{
    QDialog::hideEvent(evenement);
    // Minimising does not end the run, so the animation goes on; only a hide made by the program
    // stops it.
    if (!evenement->spontaneous())
        FormHide();
}
