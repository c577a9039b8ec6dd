/*
 * Looks for editor programs in a worker thread and lets the user pick one of the paths found. The
 * constructor fixes the places to search and starts a timer; its first tick runs the search
 * through TfTacheTraitement::Lancer, with the progress dialog over this one. A completed search
 * that found nothing closes the window, otherwise the first path becomes the selection. The choice
 * is held only by the list, where CheminChoisi reads it. FormShow empties that list, so it has to
 * come before the search.
 */
#include "shell/TfRechercheEditeur.h"
#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/TfTacheTraitement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

TfRechercheEditeur* fRechercheEditeur = nullptr;

// Given folders replace the system's places altogether: racines {"/opt"} gives Lieux{{"/opt"}, {},
// {}}, its two other members empty, while an empty list takes LieuxDuSysteme().
TfRechercheEditeur::TfRechercheEditeur(QWidget* proprietaire, const QStringList& racines)
    : DialogueOkAnnuler(proprietaire, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      LieuxRecherche(racines.isEmpty() ? TacheRechercheEditeurs::LieuxDuSysteme()
                                       : TacheRechercheEditeurs::Lieux{racines, {}, {}})
{
    setObjectName(QStringLiteral("fRechercheEditeur"));
    setModal(true);
    affEditeurHtmlTrouve = new QLabel(this);
    affEditeurHtmlTrouve->setObjectName(QStringLiteral("affEditeurHtmlTrouve"));
    lbEditeurHtml = new QListWidget(this);
    lbEditeurHtml->setObjectName(QStringLiteral("lbEditeurHtml"));
    lbEditeurHtml->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lbEditeurHtml->setMinimumSize(420, 160);
    bpSelectionEditeur = new EmplacementImage(this);
    bpSelectionEditeur->setObjectName(QStringLiteral("bpSelectionEditeur"));
    bpSelectionEditeur->setFixedSize(84, 26);
    bpAbandonEditeur = new EmplacementImage(this);
    bpAbandonEditeur->setObjectName(QStringLiteral("bpAbandonEditeur"));
    bpAbandonEditeur->setFixedSize(84, 26);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    boutons->addWidget(bpSelectionEditeur);
    boutons->addWidget(bpAbandonEditeur);
    auto* colonne = new QVBoxLayout(this);
    colonne->addWidget(affEditeurHtmlTrouve);
    colonne->addWidget(lbEditeurHtml);
    colonne->addLayout(boutons);
    SuivreClavier(lbEditeurHtml);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    ConnecterGarde(Timer1, &QTimer::timeout, this, &TfRechercheEditeur::Timer1Timer);
    Timer1->start();
    ConnecterGarde(bpSelectionEditeur, &EmplacementImage::clic, this,
                   &TfRechercheEditeur::bpSelectionEditeurClick);
    ConnecterGarde(bpAbandonEditeur, &EmplacementImage::clic, this,
                   &TfRechercheEditeur::bpAbandonEditeurClick);
    connect(lbEditeurHtml, &QListWidget::itemDoubleClicked, this, &TfRechercheEditeur::lbEditeurHtmlDblClick);
}

TfRechercheEditeur::~TfRechercheEditeur()
{
    // Only the dialog the global points to clears it, so deleting another instance leaves the
    // pointer alone.
    if (fRechercheEditeur == this)
        fRechercheEditeur = nullptr;
}

QString TfRechercheEditeur::CheminChoisi() const
{
    // A list can have a current item that is not selected, so both are tested before its text
    // counts as a choice.
    const QListWidgetItem* element = lbEditeurHtml->currentItem();
    return element && element->isSelected() ? element->text() : QString();
}

void TfRechercheEditeur::FormShow()
{
    setWindowTitle(QStringLiteral("Search HTML editor"));
    affEditeurHtmlTrouve->setText(QStringLiteral("HTML Editors found"));
    bpSelectionEditeur->setToolTip(QStringLiteral("Select HTML editor"));
    bpAbandonEditeur->setToolTip(QStringLiteral("Cancelled"));
    // Nothing can be chosen yet: Timer1Timer sets the final state once the search is over.
    bpSelectionEditeur->setEnabled(false);
    ListeBoutons.clear();
    ListeBoutons.push_back(std::make_unique<BpRollover>(bpSelectionEditeur, QStringLiteral("Btn_select_off"),
                                                        QStringLiteral("Btn_select_on")));
    ListeBoutons.push_back(std::make_unique<BpRollover>(bpAbandonEditeur, QStringLiteral("Btn_cancel_off"),
                                                        QStringLiteral("Btn_cancel_on")));
    lbEditeurHtml->clear();
}

void TfRechercheEditeur::FormHide()
{
    ListeBoutons.clear();
}

void TfRechercheEditeur::Timer1Timer()
{
    // The timer repeats and Lancer serves events while it waits: left running, the next tick would
    // start a second search inside the first.
    Timer1->stop();
    // The callback holds a guarded pointer, so a path reported after the list's deletion is
    // dropped.
    QPointer<QListWidget> liste = lbEditeurHtml;
    TacheRechercheEditeurs tache(LieuxRecherche, [liste](const QString& chemin) {
        if (liste)
            liste->addItem(chemin);
    });
    const bool termine = TfTacheTraitement::Lancer(
        this, tache, true, true, QStringLiteral("Search HTML editor"), QStringLiteral("Search"));
    // termine is false after a cancel or a failure. The window then stays open without claiming
    // that no editor exists, and paths listed before the stop can still be chosen.
    if (termine && lbEditeurHtml->count() == 0) {
        boiteMessage().information(QStringLiteral("No HTML Editor found"));
        reject();
        return;
    }
    activateWindow();
    // The first editor found is the choice until the user picks another: OK at once takes it.
    const bool trouve = lbEditeurHtml->count() > 0;
    if (trouve) {
        // Making the row current also selects it, which CheminChoisi requires.
        lbEditeurHtml->setCurrentRow(0);
        lbEditeurHtml->setFocus();
    } else {
        setFocus();
    }
    // The image button took the placeholder's state when the window showed: follow it there.
    bpSelectionEditeur->setEnabled(trouve);
    for (const auto& bouton : ListeBoutons) {
        if (bouton->Emplacement() == bpSelectionEditeur)
            bouton->setEnabled(trouve);
    }
}

void TfRechercheEditeur::bpSelectionEditeurClick()
{
    // Double clicks pass through this test too. bpOkClick accepts without it, so whoever reads
    // CheminChoisi after an OK must be ready for an empty path.
    if (CheminChoisi().isEmpty()) {
        boiteMessage().erreur(QStringLiteral("You should select an HTML editor"));
        return;
    }
    accept();
}

void TfRechercheEditeur::bpAbandonEditeurClick()
{
    reject();
}
