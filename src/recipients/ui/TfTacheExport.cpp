/*
 * Runs one export behind a modal dialog and keeps the widgets on the dialog's own thread.
 * LancerExport() creates the task and its reporter on the stack and passes them to Executer();
 * showing the dialog resets the controls and calls DemarrerTravail(). From then on the worker's
 * reports pass through SuiviDialogue, whose blocking calls land in the dialog's Afficher and
 * Demander methods. The end report swaps Cancel for OK through ConstruireBoutons(), and m_fin then
 * lets the keyboard close the dialog.
 */
#include "recipients/ui/TfTacheExport.h"
#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "shell/AppelBloquant.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QtMath>

namespace {

// The worker's reports, carried out on the dialog's thread while the worker waits. The progress
// reaches the screen at most every 40 ms (and at the last row): a million blocking calls would
// cost more than the rows.
class SuiviDialogue : public SuiviTacheExport
{
public:
    // The timer must be started here, since elapsed() has no meaning on a QElapsedTimer that never
    // ran.
    explicit SuiviDialogue(TfTacheExport& dialogue) : m_dialogue(dialogue) { m_depuis.start(); }
    void AfficherProgression(int nbExportees, int nbLignes) override
    {
        // The first row passes too, so the count appears at once. With 1000 rows, row 1 is shown,
        // row 2 arriving 3 ms later is dropped, and row 1000 is shown whatever the time. The delay
        // counts from the last report shown, not from the last one received.
        if (nbExportees < nbLignes && nbExportees > 1 && m_depuis.elapsed() < 40)
            return;
        m_depuis.restart();
        Appeler([&] { m_dialogue.AfficherProgression(nbExportees, nbLignes); });
    }
    bool DemanderRemplacement(const QString& nom) override
    {
        // Starts as a refusal, so an existing target is replaced only if the dialog answered yes.
        bool remplacer = false;
        Appeler([&] { remplacer = m_dialogue.DemanderRemplacement(nom); });
        return remplacer;
    }
    void AfficherErreur(const QString& message) override
    {
        Appeler([&] { m_dialogue.AfficherErreur(message); });
    }
    void AfficherFinExport(const QString& texte, bool echec) override
    {
        Appeler([&] { m_dialogue.AfficherFinExport(texte, echec); });
    }

private:
    // The lambdas capture the caller's arguments and locals by reference. That holds only because
    // the call blocks until the dialog has run them; a queued call would read a dead stack frame.
    template <typename F> void Appeler(F&& f) { AppelerBloquant(m_dialogue, std::forward<F>(f)); }
    TfTacheExport& m_dialogue;
    QElapsedTimer m_depuis;
};

} // namespace

TfTacheExport::TfTacheExport(QWidget* proprietaire)
    : DialogueTache(proprietaire), affExportEnCours(new QLabel(this)), progressBar(new QProgressBar(this)),
      affNbEnr(new QLabel(this)), lbFichiersGenere(new QPlainTextEdit(this)),
      bpOK(new EmplacementImage(this)), bpAnnuler(new EmplacementImage(this))
{
    setObjectName(QStringLiteral("fTacheExport"));
    affExportEnCours->setObjectName(QStringLiteral("affExportEnCours"));
    progressBar->setObjectName(QStringLiteral("progressBar"));
    affNbEnr->setObjectName(QStringLiteral("affNbEnr"));
    lbFichiersGenere->setObjectName(QStringLiteral("lbFichiersGenere"));
    bpOK->setObjectName(QStringLiteral("bpOK"));
    bpAnnuler->setObjectName(QStringLiteral("bpAnnuler"));
    progressBar->setRange(0, TacheExport::PositionMax);
    progressBar->setTextVisible(false);
    affNbEnr->setFont(QFont(QStringLiteral("Monospace")));
    // The label keeps its place in the layout when AfficherFinExport() hides it, so the controls
    // below do not move up.
    QSizePolicy place = affExportEnCours->sizePolicy();
    place.setRetainSizeWhenHidden(true);
    affExportEnCours->setSizePolicy(place);
    lbFichiersGenere->setReadOnly(true);
    for (EmplacementImage* b : {bpOK, bpAnnuler})
        b->setFixedSize(84, 26);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    boutons->addWidget(bpAnnuler);
    boutons->addWidget(bpOK);
    auto* colonne = new QVBoxLayout(this);
    colonne->addWidget(affExportEnCours);
    colonne->addWidget(progressBar);
    colonne->addWidget(affNbEnr);
    colonne->addWidget(lbFichiersGenere);
    colonne->addLayout(boutons);
    // The width and the layout must be set before AjusterTexte(), which computes the wrapping
    // width from both.
    setFixedWidth(460);
    AjusterTexte();
    ConnecterGarde(bpAnnuler, &EmplacementImage::clic, this, &TfTacheExport::bpAnnulerClick);
    ConnecterGarde(bpOK, &EmplacementImage::clic, this, &TfTacheExport::bpOKClick);
}

TfTacheExport::~TfTacheExport() = default;

// The task and the reporter live on this stack frame while the worker and the hooks hold
// references to them, so Executer() must not return before the worker has ended.
bool TfTacheExport::LancerExport(SGBD& sgbd, const ParametresExport& parametres)
{
    TacheExport tache(sgbd, parametres);
    SuiviDialogue suivi(*this);
    setWindowTitle(TacheExport::Caption(parametres.typeExport));
    lbFichiersGenere->setPlainText(
        TacheExport::LigneCible(parametres.dossier, parametres.typeExport, parametres.codeFormat));
    AjusterTexte();
    const bool fait =
        Executer([&] { tache.Executer(suivi); },
                 {[&tache](bool pause) { tache.DefinirPause(pause); }, [&tache] { tache.Annuler(); }, {}});
    // The dialog closes on Cancel: what became of a server table, dropped or left, is told here.
    if (tache.Annulee() && tache.VersServeur())
        boiteMessage().information(tache.TexteFin());
    return fait;
}

void TfTacheExport::showEvent(QShowEvent* evenement)
{
    QDialog::showEvent(evenement);
    FormShow();
}

void TfTacheExport::hideEvent(QHideEvent* evenement)
{
    FormHide();
    QDialog::hideEvent(evenement);
}

void TfTacheExport::FormShow()
{
    affExportEnCours->setText(QStringLiteral("Export in progress"));
    affExportEnCours->show();
    affNbEnr->setText(QStringLiteral("0 / 0"));
    progressBar->setValue(0);
    ConstruireBoutons(false);
    // Comes last, so that the first reports find the label, the count, the bar and the buttons
    // already reset from an earlier run.
    DemarrerTravail();
}

void TfTacheExport::ConstruireBoutons(bool fin)
{
    // An image button shows as its placeholder did when it was made: made again for the end.
    m_boutons.clear();
    m_fin = fin;
    // Exactly one of the two buttons is visible. This has to come before the rollovers are made
    // below, because they take over the visibility of their placeholder.
    bpAnnuler->setVisible(!fin);
    bpOK->setVisible(fin);
    m_boutons.push_back(
        std::make_unique<BpRollover>(bpOK, QStringLiteral("Btn_OK_off"), QStringLiteral("Btn_OK_on")));
    m_boutons.push_back(std::make_unique<BpRollover>(bpAnnuler, QStringLiteral("Btn_cancel_off"),
                                                     QStringLiteral("Btn_cancel_on")));
}

void TfTacheExport::FormHide()
{
    m_boutons.clear();
}

void TfTacheExport::closeEvent(QCloseEvent* evenement)
{
    // The event is ignored because the dialog goes away through done(), which sets Rejected as the
    // result after the work has been told to stop.
    evenement->ignore();
    AnnulerTravail();
    done(QDialog::Rejected);
}

void TfTacheExport::keyPressEvent(QKeyEvent* evenement)
{
    const int touche = evenement->key();
    // Escape in a plain QDialog means reject; caught here, it gives Accepted like the OK button.
    // Until the end report has set m_fin, these keys go to DialogueTache instead.
    if (m_fin && (touche == Qt::Key_Return || touche == Qt::Key_Enter || touche == Qt::Key_Escape)) {
        evenement->accept();
        bpOKClick();
        return;
    }
    DialogueTache::keyPressEvent(evenement);
}

void TfTacheExport::AfficherProgression(int nbExportees, int nbLignes)
{
    progressBar->setValue(TacheExport::PositionProgression(nbExportees, nbLignes));
    affNbEnr->setText(TacheExport::TexteProgression(nbExportees, nbLignes));
}

bool TfTacheExport::DemanderRemplacement(const QString& nom)
{
    return boiteMessage().confirmationPerte(QStringLiteral("%1 already exist.").arg(nom) +
                                            QStringLiteral("\nDo you want to replace it?"));
}

void TfTacheExport::AfficherErreur(const QString& message)
{
    boiteMessage().erreur(message);
}

void TfTacheExport::AfficherFinExport(const QString& texte, bool echec)
{
    lbFichiersGenere->setPlainText(texte);
    AjusterTexte();
    // The report shows the end state only; the dialog keeps its size.
    affExportEnCours->hide();
    // A dialog already closed gets no new buttons: FormHide() has released them, and nobody is
    // left to press OK.
    if (Fermee())
        return;
    ConstruireBoutons(true);
    // A failed export does not wait for OK. The dialog closes with the same result code as the
    // button gives, so that code does not tell success from failure.
    if (echec)
        done(QDialog::Accepted);
}

void TfTacheExport::AjusterTexte()
{
    // One line while the rows are written (the target's path, scrolled sideways); an end report of
    // several lines is wrapped and shown whole, the dialog taller.
    const QString texte = lbFichiersGenere->toPlainText();
    const bool plusieurs = texte.contains(QLatin1Char('\n'));
    lbFichiersGenere->setLineWrapMode(plusieurs ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    const QFontMetrics mesure = lbFichiersGenere->fontMetrics();
    int lignes = 1;
    if (plusieurs) {
        // The frame and the document margin take room on both sides of the text. With a frame of 1
        // and a margin of 4 this is 10 pixels; with layout margins of 11 the text then wraps at
        // 460 - 22 - 10 = 428.
        const int marges =
            2 * (lbFichiersGenere->frameWidth() + qCeil(lbFichiersGenere->document()->documentMargin()));
        const int largeur =
            width() - layout()->contentsMargins().left() - layout()->contentsMargins().right() - marges;
        // The rectangle is far taller than a report, so only the width limits the text. A wrapped
        // height of 80 with a line spacing of 16 gives 5 lines, and the box below becomes 5 * 16 +
        // 12 = 92 pixels high.
        lignes = mesure.boundingRect(QRect(0, 0, largeur, 100000), Qt::TextWordWrap, texte).height() /
                 mesure.lineSpacing();
    }
    lbFichiersGenere->setFixedHeight(lignes * mesure.lineSpacing() + 12);
    adjustSize();
}

void TfTacheExport::bpOKClick()
{
    done(QDialog::Accepted);
}

void TfTacheExport::bpAnnulerClick()
{
    ConfirmerAnnulation([] {
        // Only an explicit Oui counts as consent; any other answer returns false.
        return boiteMessage().confirmation(QStringLiteral("Do you confirm cancellation of the export ?")) ==
               BoiteMessage::Oui;
    });
}
