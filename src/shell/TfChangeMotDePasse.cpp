/*
 * Runs the modal dialog that replaces the administrator password. The constructor builds the two
 * masked fields and the image buttons once; each show then sets the captions, empties the fields
 * and builds the rollover list, which the hide drops. OK compares the two entries, writes the new
 * password to the settings file, reloads the stored value into the global state and only then
 * accepts. The file is the one given to the constructor, else the data module's, else one in the
 * module folder.
 */
#include "shell/TfChangeMotDePasse.h"
#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "core/FileUtils.h"
#include "core/VarGlob.h"
#include "database/MotDePasseAdmin.h"
#include "database/TdmProg.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

TfChangeMotDePasse* fChangeMotDePasse = nullptr;

TfChangeMotDePasse::TfChangeMotDePasse(QWidget* proprietaire, const QString& cheminIni)
    : DialogueOkAnnuler(proprietaire, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                          Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_cheminIni(cheminIni)
{
    setObjectName(QStringLiteral("fChangeMotDePasse"));
    setModal(true);
    // Both fields come from this one lambda, so the masking, the width and the keyboard tracking
    // cannot differ between them.
    auto edit = [this](const QString& nom) {
        auto* e = new QLineEdit(this);
        e->setObjectName(nom);
        e->setEchoMode(QLineEdit::Password);
        e->setMinimumWidth(180);
        SuivreClavier(e);
        return e;
    };
    affNouveauMotDePasse = new QLabel(this);
    affNouveauMotDePasse->setObjectName(QStringLiteral("affNouveauMotDePasse"));
    edMotDePasse1 = edit(QStringLiteral("edMotDePasse1"));
    affNouveauMotDePasseConfirmation = new QLabel(this);
    affNouveauMotDePasseConfirmation->setObjectName(QStringLiteral("affNouveauMotDePasseConfirmation"));
    edMotDePasse2 = edit(QStringLiteral("edMotDePasse2"));
    bpOk = new EmplacementImage(this);
    bpOk->setObjectName(QStringLiteral("bpOk"));
    bpOk->setFixedSize(84, 26);
    bpCancel = new EmplacementImage(this);
    bpCancel->setObjectName(QStringLiteral("bpCancel"));
    bpCancel->setFixedSize(84, 26);

    auto* grille = new QGridLayout(this);
    grille->setContentsMargins(14, 14, 14, 12);
    grille->addWidget(affNouveauMotDePasse, 0, 0);
    grille->addWidget(edMotDePasse1, 0, 1);
    grille->addWidget(affNouveauMotDePasseConfirmation, 1, 0);
    grille->addWidget(edMotDePasse2, 1, 1);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    boutons->addWidget(bpOk);
    boutons->addWidget(bpCancel);
    grille->addLayout(boutons, 2, 0, 1, 2);
    grille->setSizeConstraint(QLayout::SetFixedSize);

    ConnecterGarde(bpOk, &EmplacementImage::clic, this, &TfChangeMotDePasse::bpOkClick);
    ConnecterGarde(bpCancel, &EmplacementImage::clic, this, &TfChangeMotDePasse::bpCancelClick);
}

TfChangeMotDePasse::~TfChangeMotDePasse()
{
    // The test leaves the global alone when it points to another instance; only the instance it
    // names clears it.
    if (fChangeMotDePasse == this)
        fChangeMotDePasse = nullptr;
}

QString TfChangeMotDePasse::CheminFichierIni() const
{
    if (!m_cheminIni.isEmpty())
        return m_cheminIni;
    if (dmProg)
        return dmProg->CheminFichierIni();
    // Reached only without a path from the constructor and without a data module.
    return DonnerDossierModule() + QStringLiteral("email.ini");
}

void TfChangeMotDePasse::FormShow()
{
    setWindowTitle(QStringLiteral("Change password"));
    ListeBoutons = std::make_unique<std::vector<std::unique_ptr<BpRollover>>>();
    ListeBoutons->push_back(
        std::make_unique<BpRollover>(bpOk, QStringLiteral("Btn_OK_off"), QStringLiteral("Btn_OK_on")));
    ListeBoutons->push_back(std::make_unique<BpRollover>(bpCancel, QStringLiteral("Btn_cancel_off"),
                                                         QStringLiteral("Btn_cancel_on")));
    // The same object can be shown again, so what was typed in an earlier showing is emptied here.
    edMotDePasse1->clear();
    edMotDePasse2->clear();
    affNouveauMotDePasse->setText(QStringLiteral("New password"));
    affNouveauMotDePasseConfirmation->setText(QStringLiteral("Please confirm new password"));
    edMotDePasse1->setFocus();
}

void TfChangeMotDePasse::FormHide()
{
    // The list owns the rollovers and destroys them; the buttons are children of the dialog and
    // stay for the next show.
    ListeBoutons.reset();
}

void TfChangeMotDePasse::bpOkClick()
{
    // The comparison comes before the empty test: "abc" against an empty field reports a
    // difference, while two empty fields are equal and stop at the second test.
    const QString nouveau = edMotDePasse1->text();
    if (nouveau != edMotDePasse2->text()) {
        boiteMessage().information(QStringLiteral("Passwords are differents"), BoiteMessage::Ok);
        return;
    }
    // An empty password would leave the installation open to anyone at the next prompt.
    if (nouveau.isEmpty()) {
        boiteMessage().information(QStringLiteral("Password is empty"), BoiteMessage::Ok);
        return;
    }
    // Resolved once, so that the write and the reload below use the same file.
    const QString chemin = CheminFichierIni();
    QString erreur;
    if (!EnregistrerMotDePasseAdmin(chemin, nouveau, &erreur)) {
        // Nothing changed: the old password still holds, and the user may try again.
        boiteMessage().erreur(erreur);
        return;
    }
    // The hash just written, so that the prompt and the file agree.
    varGlob().DefinirMotDePasseAdmin(ChargerMotDePasseAdmin(chemin));
    // Reached only after a successful write; each refusal above returns with the dialog still
    // open.
    accept();
}

void TfChangeMotDePasse::bpCancelClick()
{
    reject();
}
