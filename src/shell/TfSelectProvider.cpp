/*
 * Shows the lines of a text file in a combo box and closes with OK or Cancel, leaving the choice
 * in the box for the caller to read. ChargerListe fills the box and FormShow sets only texts and
 * button images, so the list can be loaded before the window shows. ServeurDeLigne needs no
 * dialog: it cuts the host out of a chosen line.
 */
#include "shell/TfSelectProvider.h"
#include "shell/ApplicationEmail.h"

#include "core/FileFct.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TfSelectProvider* fSelectProvider = nullptr;

TfSelectProvider::TfSelectProvider(QWidget* proprietaire)
    : DialogueOkAnnuler(proprietaire, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("fSelectProvider"));
    setModal(true);
    affListeFournisseurDAcces = new QLabel(this);
    affListeFournisseurDAcces->setObjectName(QStringLiteral("affListeFournisseurDAcces"));
    cbSelectProvider = new QComboBox(this);
    cbSelectProvider->setObjectName(QStringLiteral("cbSelectProvider"));
    cbSelectProvider->setMinimumWidth(320);
    bpSelectionProvider = new EmplacementImage(this);
    bpSelectionProvider->setObjectName(QStringLiteral("bpSelectionProvider"));
    bpSelectionProvider->setFixedSize(84, 26);
    bpAbandonSelectionProvider = new EmplacementImage(this);
    bpAbandonSelectionProvider->setObjectName(QStringLiteral("bpAbandonSelectionProvider"));
    bpAbandonSelectionProvider->setFixedSize(84, 26);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    boutons->addWidget(bpSelectionProvider);
    boutons->addWidget(bpAbandonSelectionProvider);
    auto* colonne = new QVBoxLayout(this);
    colonne->addWidget(affListeFournisseurDAcces);
    colonne->addWidget(cbSelectProvider);
    colonne->addLayout(boutons);
    // The window keeps to its layout's preferred size, so it follows its contents and the user
    // cannot resize it.
    colonne->setSizeConstraint(QLayout::SetFixedSize);
    SuivreClavier(cbSelectProvider);
    ConnecterGarde(bpSelectionProvider, &EmplacementImage::clic, this,
                   &TfSelectProvider::bpSelectionProviderClick);
    ConnecterGarde(bpAbandonSelectionProvider, &EmplacementImage::clic, this,
                   &TfSelectProvider::bpAbandonSelectionProviderClick);
}

TfSelectProvider::~TfSelectProvider()
{
    if (fSelectProvider == this)
        fSelectProvider = nullptr;
}

void TfSelectProvider::ChargerListe(const QString& fichier)
{
    // Emptied before the read, so that a failed load does not leave the entries of an earlier
    // file.
    cbSelectProvider->clear();
    QString texte;
    if (!LireFichierUtf8(fichier, texte))
        return;
    // Only CR LF ends a line, and empty lines are skipped: "A:x\r\n\r\nB:y" gives two entries,
    // while text with bare line feeds stays one entry.
    for (const QString& ligne : texte.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        cbSelectProvider->addItem(ligne);
}

QString TfSelectProvider::ServeurDeLigne(const QString& ligne)
{
    // Later colons stay in the result and nothing is trimmed: "Name:host:25" gives "host:25", and
    // "Name:" gives an empty string.
    const qsizetype deuxPoints = ligne.indexOf(u':');
    return deuxPoints < 0 ? QString() : ligne.mid(deuxPoints + 1);
}

void TfSelectProvider::FormShow()
{
    bpSelectionProvider->setToolTip(QStringLiteral("Select Provider"));
    bpAbandonSelectionProvider->setToolTip(QStringLiteral("Cancelled"));
    setWindowTitle(QStringLiteral("Internet access provider"));
    affListeFournisseurDAcces->setText(QStringLiteral("Internet access provider list"));
    // Showing the window again must not put a second rollover on the same placeholder, so the
    // earlier ones go first.
    ListeBoutons.clear();
    ListeBoutons.push_back(std::make_unique<BpRollover>(bpSelectionProvider, QStringLiteral("Btn_select_off"),
                                                        QStringLiteral("Btn_select_on")));
    ListeBoutons.push_back(std::make_unique<BpRollover>(
        bpAbandonSelectionProvider, QStringLiteral("Btn_cancel_off"), QStringLiteral("Btn_cancel_on")));
}

void TfSelectProvider::FormHide()
{
    ListeBoutons.clear();
}

// Accepts without testing the selection: with an empty list the dialog still closes with OK, and
// the box's current text is empty.
void TfSelectProvider::bpSelectionProviderClick()
{
    accept();
}

void TfSelectProvider::bpAbandonSelectionProviderClick()
{
    reject();
}
