#include "recipients/ui/TfTacheImport.h"

#include "recipients/TacheImport.h"
#include "shell/AppelBloquant.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

// The worker's reports, carried out on the dialog's thread while the worker waits.
class SuiviDialogue : public SuiviTacheImport
{
public:
    explicit SuiviDialogue(TfTacheImport& dialogue) : m_dialogue(dialogue) {}
    void AfficherProgression(int nbLus, int nbEnregistrements) override
    {
        Appeler([&] { m_dialogue.AfficherProgression(nbLus, nbEnregistrements); });
    }
    void AfficherErreur(const QString& message) override
    {
        Appeler([&] { m_dialogue.AfficherErreur(message); });
    }
    bool DemanderContinuation(const QString& message) override
    {
        bool continuer = true;
        Appeler([&] { continuer = m_dialogue.DemanderContinuation(message); });
        return continuer;
    }
    void AfficherFinImport(bool reussi, int nbVides) override
    {
        Appeler([&] { m_dialogue.AfficherFinImport(reussi, nbVides); });
    }

private:
    template <typename F> void Appeler(F&& f) { AppelerBloquant(m_dialogue, std::forward<F>(f)); }
    TfTacheImport& m_dialogue;
};

} // namespace

TfTacheImport::TfTacheImport(QWidget* proprietaire)
    : QDialog(proprietaire, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      affImportEnCours(new QLabel(this)), progressBar(new QProgressBar(this)), affNbEnr(new QLabel(this)),
      affNbEnrVide(new QLabel(this)), bpAnnuler(new QPushButton(this)), bpOK(new QPushButton(this))
{
    setObjectName(QStringLiteral("fTacheImport"));
    affImportEnCours->setObjectName(QStringLiteral("affImportEnCours"));
    progressBar->setObjectName(QStringLiteral("progressBar"));
    affNbEnr->setObjectName(QStringLiteral("affNbEnr"));
    affNbEnrVide->setObjectName(QStringLiteral("affNbEnrVide"));
    bpAnnuler->setObjectName(QStringLiteral("bpAnnuler"));
    bpOK->setObjectName(QStringLiteral("bpOK"));
    progressBar->setRange(0, 1000);
    progressBar->setTextVisible(false);
    affNbEnr->setFont(QFont(QStringLiteral("Monospace")));
    bpAnnuler->setText(QStringLiteral("Cancel"));
    bpOK->setText(QStringLiteral("OK"));
    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    boutons->addWidget(bpAnnuler);
    boutons->addWidget(bpOK);
    auto* colonne = new QVBoxLayout(this);
    colonne->addWidget(affImportEnCours);
    colonne->addWidget(progressBar);
    colonne->addWidget(affNbEnr);
    colonne->addWidget(affNbEnrVide);
    colonne->addLayout(boutons);
    setFixedWidth(380);
    connect(bpAnnuler, &QPushButton::clicked, this, &TfTacheImport::bpAnnulerClick);
    connect(bpOK, &QPushButton::clicked, this, &TfTacheImport::bpOKClick);
}

TfTacheImport::~TfTacheImport() = default;

bool TfTacheImport::LancerImport(SGBD& sgbd, int typeImport, int indiceFormatImport,
                                 const ParametresSourceImport& source, int indiceMessage, int indiceDossier)
{
    TacheImport tache(sgbd, typeImport, indiceFormatImport, source, indiceMessage, indiceDossier);
    SuiviDialogue suivi(*this);
    m_tache = &tache;
    m_thread.reset(QThread::create([&] { tache.Executer(suivi); }));
    const bool ok = exec() == QDialog::Accepted;
    if (!ok)
        tache.Annuler();
    tache.Terminer();
    // The worker may still make a synchronised call: serve them while it ends.
    AttendreFinTache(*m_thread);
    m_thread.reset();
    m_tache = nullptr;
    return ok;
}

void TfTacheImport::showEvent(QShowEvent* evenement)
{
    QDialog::showEvent(evenement);
    setWindowTitle(QStringLiteral("Import status"));
    affImportEnCours->setText(QStringLiteral("Import in progress"));
    bpAnnuler->show();
    bpOK->hide();
    affNbEnrVide->hide();
    affNbEnr->clear();
    progressBar->setValue(0);
    if (m_thread && !m_thread->isRunning() && !m_thread->isFinished())
        m_thread->start();
}

void TfTacheImport::closeEvent(QCloseEvent* evenement)
{
    // No close box: the buttons decide.
    evenement->ignore();
}

void TfTacheImport::keyPressEvent(QKeyEvent* evenement)
{
    // Neither Escape nor Enter closes the dialog.
    evenement->accept();
}

void TfTacheImport::AfficherProgression(int nbLus, int nbEnregistrements)
{
    progressBar->setValue(TacheImport::PositionProgression(nbLus, nbEnregistrements));
    affNbEnr->setText(TacheImport::TexteProgression(nbLus, nbEnregistrements));
}

void TfTacheImport::AfficherFinImport(bool reussi, int nbVides)
{
    if (!isVisible())
        return;
    bpAnnuler->hide();
    // A failure was shown in its own box; the status says it was not completed.
    affImportEnCours->setText(reussi ? QStringLiteral("Import end successfully")
                                     : QStringLiteral("Import stopped, nothing was imported"));
    bpOK->show();
    if (nbVides > 0) {
        affNbEnrVide->setText(QStringLiteral("Nb of empty record") + QLatin1Char(' ') +
                              QString::number(nbVides));
        affNbEnrVide->show();
    }
}

void TfTacheImport::AfficherErreur(const QString& message)
{
    QMessageBox::warning(this, QString(), message);
}

bool TfTacheImport::DemanderContinuation(const QString& message)
{
    if (QMessageBox::question(this, QString(), message + QStringLiteral("\nDo you want to continue ?"),
                              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        return true;
    bpAnnulerClick();
    return isVisible();
}

void TfTacheImport::bpAnnulerClick()
{
    if (m_tache)
        m_tache->DefinirPause(true);
    const bool confirme = QMessageBox::question(this, QStringLiteral("Info"),
                                                QStringLiteral("Do you confirm cancellation of the import ?"),
                                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    if (m_tache)
        m_tache->DefinirPause(false);
    if (confirme) {
        // Stop the rows now; the runner then removes them.
        if (m_tache)
            m_tache->Annuler();
        done(QDialog::Rejected);
    }
}

void TfTacheImport::bpOKClick()
{
    done(QDialog::Accepted);
}
