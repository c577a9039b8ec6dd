#include "recipients/ui/TfTacheImport.h"
#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "recipients/ImportEnCours.h"
#include "recipients/TacheImport.h"
#include "shell/AppelBloquant.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The worker's reports, carried out on the dialog's thread while the worker waits.
class SuiviDialogue : public SuiviTacheImport
{
public:
    SuiviDialogue(TfTacheImport& dialogue, const TacheImport& tache) : m_dialogue(dialogue), m_tache(tache) {}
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
        Appeler([&] {
            m_dialogue.AfficherFinImport(reussi, nbVides, m_tache.NbEcrits(), m_tache.NbRefuses(),
                                         m_tache.NbCoupees());
        });
    }

private:
    template <typename F> void Appeler(F&& f) { AppelerBloquant(m_dialogue, std::forward<F>(f)); }
    TfTacheImport& m_dialogue;
    const TacheImport& m_tache;
};

} // namespace

TfTacheImport::TfTacheImport(QWidget* proprietaire)
    : DialogueTache(proprietaire, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      affImportEnCours(new QLabel(this)), progressBar(new QProgressBar(this)), affNbEnr(new QLabel(this)),
      affNbEnrVide(new QLabel(this)), affBilan(new QLabel(this)), bpAnnuler(new QPushButton(this)),
      bpOK(new QPushButton(this))
{
    setObjectName(QStringLiteral("fTacheImport"));
    affImportEnCours->setObjectName(QStringLiteral("affImportEnCours"));
    progressBar->setObjectName(QStringLiteral("progressBar"));
    affNbEnr->setObjectName(QStringLiteral("affNbEnr"));
    affNbEnrVide->setObjectName(QStringLiteral("affNbEnrVide"));
    affBilan->setObjectName(QStringLiteral("affBilan"));
    bpAnnuler->setObjectName(QStringLiteral("bpAnnuler"));
    bpOK->setObjectName(QStringLiteral("bpOK"));
    progressBar->setRange(0, 1000);
    progressBar->setTextVisible(false);
    affNbEnr->setFont(QFont(QStringLiteral("Monospace")));
    bpAnnuler->setText(QStringLiteral("Cancel"));
    bpOK->setText(QStringLiteral("OK"));
    // Enter never asks to undo the import: only OK, once it shows, is the default.
    bpAnnuler->setAutoDefault(false);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    boutons->addWidget(bpAnnuler);
    boutons->addWidget(bpOK);
    auto* colonne = new QVBoxLayout(this);
    colonne->addWidget(affImportEnCours);
    colonne->addWidget(progressBar);
    colonne->addWidget(affNbEnr);
    colonne->addWidget(affNbEnrVide);
    colonne->addWidget(affBilan);
    colonne->addLayout(boutons);
    setFixedWidth(380);
    ConnecterGarde(bpAnnuler, &QPushButton::clicked, this, &TfTacheImport::bpAnnulerClick);
    ConnecterGarde(bpOK, &QPushButton::clicked, this, &TfTacheImport::bpOKClick);
}

TfTacheImport::~TfTacheImport() = default;

bool TfTacheImport::ReprendreImportsInterrompus(SGBD& sgbd)
{
    const QStringList reprises = ImportEnCours::Reprendre(sgbd);
    if (reprises.isEmpty())
        return false;
    boiteMessage().information(reprises.join(QLatin1Char('\n')));
    return true;
}

bool TfTacheImport::LancerImport(SGBD& sgbd, int typeImport, int indiceFormatImport,
                                 const ParametresSourceImport& source, int indiceMessage, int indiceDossier)
{
    // An import a crash left behind in this list goes first, so that the two never mix.
    ReprendreImportsInterrompus(sgbd);
    TacheImport tache(sgbd, typeImport, indiceFormatImport, source, indiceMessage, indiceDossier);
    SuiviDialogue suivi(*this, tache);
    return Executer([&] { tache.Executer(suivi); },
                    {[&tache](bool pause) { tache.DefinirPause(pause); }, [&tache] { tache.Annuler(); },
                     [&tache] { tache.Terminer(); }});
}

void TfTacheImport::showEvent(QShowEvent* evenement)
{
    QDialog::showEvent(evenement);
    setWindowTitle(QStringLiteral("Import status"));
    affImportEnCours->setText(QStringLiteral("Import in progress"));
    bpOK->setDefault(false);
    bpOK->hide();
    bpAnnuler->show();
    bpAnnuler->setFocus();
    affNbEnrVide->hide();
    affBilan->hide();
    affNbEnr->clear();
    progressBar->setValue(0);
    DemarrerTravail();
}

void TfTacheImport::closeEvent(QCloseEvent* evenement)
{
    // No close box: the buttons decide.
    evenement->ignore();
}

void TfTacheImport::TerminerSession()
{
    if (bpOK->isHidden())
        DialogueTache::TerminerSession();
    else
        bpOKClick();
}

void TfTacheImport::AfficherProgression(int nbLus, int nbEnregistrements)
{
    progressBar->setValue(TacheImport::PositionProgression(nbLus, nbEnregistrements));
    affNbEnr->setText(TacheImport::TexteProgression(nbLus, nbEnregistrements));
}

void TfTacheImport::AfficherFinImport(bool reussi, int nbVides, int nbEcrits, int nbRefuses, int nbCoupees)
{
    if (Fermee())
        return;
    // OK takes the keys before Cancel goes: a hidden button that kept the focus would still take
    // Enter, and its question could remove the rows just imported.
    bpOK->show();
    bpOK->setDefault(true);
    bpOK->setFocus();
    bpAnnuler->hide();
    // A failure was shown in its own box; the status says it was not completed, and what the
    // list kept of it (rows whose removal failed stay until the next start removes them).
    affImportEnCours->setText(
        reussi          ? QStringLiteral("Import end successfully")
        : nbEcrits == 0 ? QStringLiteral("Import stopped, nothing was imported")
                        : QStringLiteral("Import stopped, %1 rows are still in the list").arg(nbEcrits));
    QString bilan = QStringLiteral("Rows written: %1, refused: %2").arg(nbEcrits).arg(nbRefuses);
    // Text was lost to the fields' sizes: the user is told, not left to find it.
    if (nbCoupees > 0)
        bilan += QStringLiteral("\nValues cut to their field's size: %1").arg(nbCoupees);
    affBilan->setText(bilan);
    affBilan->show();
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
    QMessageBox question(QMessageBox::Question, QString(),
                         message + QStringLiteral("\nDo you want to continue ?"),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.button(QMessageBox::Yes)->setText(QStringLiteral("Continue"));
    question.button(QMessageBox::No)->setText(QStringLiteral("Stop"));
    question.setDefaultButton(QMessageBox::Yes);
    if (question.exec() == QMessageBox::Yes)
        return true;
    // Stop is the Cancel button's question; its No goes on, skipping such rows as Continue does.
    bpAnnulerClick();
    return !Fermee();
}

void TfTacheImport::bpAnnulerClick()
{
    // A confirmed cancel stops the rows now; the runner then removes them.
    // No by default: Yes undoes the import.
    ConfirmerAnnulation([this] {
        return QMessageBox::question(this, QStringLiteral("Info"),
                                     QStringLiteral("Do you confirm cancellation of the import ?"),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    });
}

void TfTacheImport::bpOKClick()
{
    done(QDialog::Accepted);
}
