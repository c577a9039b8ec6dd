/*
 * Asks for the administrator password and tells the caller whether it was right.
 * DemanderMotDePasseAdmin runs the dialog modally and turns its result into a bool. The
 * constructor lays out the widgets; FormShow adds the caption, the rollovers and the focus, and
 * FormHide drops the rollovers. OK checks the entry against the hash held in the global state and
 * accepts on a match, while Cancel rejects.
 */
#include "shell/TfMotDePasse.h"
#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "core/VarGlob.h"
#include "database/MotDePasseAdmin.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

TfMotDePasse::TfMotDePasse(QWidget* proprietaire)
    : DialogueOkAnnuler(proprietaire, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                          Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("fMotDePasse"));
    setModal(true);
    affMotDePasse = new QLabel(this);
    affMotDePasse->setObjectName(QStringLiteral("affMotDePasse"));
    edMotDePasse = new QLineEdit(this);
    edMotDePasse->setObjectName(QStringLiteral("edMotDePasse"));
    edMotDePasse->setEchoMode(QLineEdit::Password);
    edMotDePasse->setMinimumWidth(180);
    affMotDePasse->setBuddy(edMotDePasse);
    bpOk = new EmplacementImage(this);
    bpOk->setObjectName(QStringLiteral("bpOk"));
    bpOk->setFixedSize(84, 26);
    bpCancel = new EmplacementImage(this);
    bpCancel->setObjectName(QStringLiteral("bpCancel"));
    bpCancel->setFixedSize(84, 26);

    auto* grille = new QGridLayout(this);
    grille->setContentsMargins(14, 14, 14, 12);
    grille->addWidget(affMotDePasse, 0, 0);
    grille->addWidget(edMotDePasse, 0, 1);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    boutons->addWidget(bpOk);
    boutons->addWidget(bpCancel);
    grille->addLayout(boutons, 1, 0, 1, 2);
    grille->setSizeConstraint(QLayout::SetFixedSize);

    SuivreClavier(edMotDePasse);
    ConnecterGarde(bpOk, &EmplacementImage::clic, this, &TfMotDePasse::bpOkClick);
    ConnecterGarde(bpCancel, &EmplacementImage::clic, this, &TfMotDePasse::bpCancelClick);
}

TfMotDePasse::~TfMotDePasse() = default;

void TfMotDePasse::FormShow()
{
    affMotDePasse->setText(QStringLiteral("Password"));
    ListeBoutons = std::make_unique<std::vector<std::unique_ptr<BpRollover>>>();
    ListeBoutons->push_back(
        std::make_unique<BpRollover>(bpOk, QStringLiteral("Btn_OK_off"), QStringLiteral("Btn_OK_on")));
    ListeBoutons->push_back(std::make_unique<BpRollover>(bpCancel, QStringLiteral("Btn_cancel_off"),
                                                         QStringLiteral("Btn_cancel_on")));
    // Emptied at each show, so the field never opens with an earlier entry.
    edMotDePasse->clear();
    edMotDePasse->setFocus();
}

void TfMotDePasse::FormHide()
{
    // Destroys the rollovers only: the two buttons belong to the dialog as its children.
    ListeBoutons.reset();
}

void TfMotDePasse::bpOkClick()
{
    // The text goes to the check exactly as typed; nothing is trimmed here.
    if (VerifierMotDePasseAdmin(edMotDePasse->text(), varGlob().DonnerMotDePasseAdmin())) {
        accept();
        return;
    }
    // The prompt stays open with what was typed; there is no limit on attempts.
    boiteMessage().information(QStringLiteral("Invalid password"), BoiteMessage::Ok);
}

void TfMotDePasse::bpCancelClick()
{
    reject();
}

bool DemanderMotDePasseAdmin(QWidget* proprietaire)
{
    // The dialog is a local object for one question: its widgets and the typed text go with it
    // when the function returns, after the result has been read.
    TfMotDePasse dialogue(proprietaire);
    dialogue.setWindowTitle(QStringLiteral("Admin mode"));
    // Whatever ends the dialog without accept(), such as Cancel, gives false.
    return dialogue.exec() == QDialog::Accepted;
}
