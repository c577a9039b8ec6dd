/*
 * Shows a report template file as plain text, lets the user edit it and writes it back. The
 * constructor reads the file's bytes into m_lu, the reference for spotting a change made outside;
 * the document's modified flag is the reference for unsaved typing. Saving goes through
 * Enregistrer, whether from the button or from the question PeutFermer asks when the dialog is
 * left. Beside that path a timer writes a recovery copy, which a successful save or a choice to
 * drop the changes deletes. DossierReprise has to be set before ProposerCopieReprise looks for a
 * copy.
 */
#include "campaigns/ui/TfEditionRapport.h"
#include "shell/ApplicationEmail.h"

#include "campaigns/GabaritRapport.h"
#include "core/BoiteMessage.h"
#include "core/FileFct.h"
#include "core/RaisonEnMots.h"
#include "messages/CopieReprise.h"
#include "shell/FinSession.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace {
// The file's bytes; empty and false when it cannot be read (missing included).
bool LireOctets(const QString& chemin, QByteArray& octets)
{
    QFile fichier(chemin);
    // On failure octets is left as it was; the callers pass an empty array, so a missing file
    // reads as no bytes.
    if (!fichier.open(QIODevice::ReadOnly))
        return false;
    octets = fichier.readAll();
    return true;
}
} // namespace

TfEditionRapport::TfEditionRapport(const QString& chemin, QWidget* parent) : QDialog(parent), m_chemin(chemin)
{
    setObjectName(QStringLiteral("fEditionRapport"));
    setWindowTitle(QFileInfo(chemin).fileName());
    edGabarit = new QPlainTextEdit;
    edGabarit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edGabarit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_fichierLu = LireOctets(chemin, m_lu);
    // The text as the file holds it, no line end added: what the designer saves, it reads back the
    // same. Bytes that are not UTF-8 are read as the program reads any text file.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString texte = utf8.decode(m_lu);
    if (utf8.hasError())
        LireFichierUtf8(chemin, texte);
    edGabarit->setPlainText(texte);
    edGabarit->document()->setModified(false);
    bpEnregistrer = new QPushButton(QStringLiteral("Save"));
    bpFermer = new QPushButton(QStringLiteral("Close"));
    // Enter in the text is a new line, never the dialog's default button.
    for (QPushButton* bouton : {bpEnregistrer, bpFermer})
        bouton->setAutoDefault(false);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    boutons->addWidget(bpEnregistrer);
    boutons->addWidget(bpFermer);
    auto* principal = new QVBoxLayout(this);
    principal->addWidget(edGabarit, 1);
    principal->addLayout(boutons);
    ConnecterGarde(bpEnregistrer, &QPushButton::clicked, this, &TfEditionRapport::Enregistrer);
    ConnecterGarde(bpFermer, &QPushButton::clicked, this, &QDialog::accept);
    m_minuterieReprise = new QTimer(this);
    m_minuterieReprise->setSingleShot(true);
    ConnecterGarde(m_minuterieReprise, &QTimer::timeout, this, [this] { EcrireCopieReprise(true); });
    // Each change restarts the single shot: with the default 2000 ms, changes at 0 and 1500 ms
    // give one copy, at 3500 ms. Connected after the first setPlainText, so loading the file
    // starts nothing.
    connect(edGabarit, &QPlainTextEdit::textChanged, this, [this] {
        if (Modifie())
            m_minuterieReprise->start(DelaiRepriseMs);
    });
    resize(900, 700);
}

TfEditionRapport::~TfEditionRapport()
{
    // Gone with changes nobody saved or dropped (the session ended): the copy keeps them.
    if (Modifie() && !m_abandonne)
        EcrireCopieReprise();
}

// Stopping the timer first keeps a pending pause from writing again what is written here.
// Unmodified text leaves without a copy, since the file already holds it.
void TfEditionRapport::EcrireCopieReprise(bool dire)
{
    m_minuterieReprise->stop();
    if (!Modifie())
        return;
    const CopieReprise copie(m_chemin, DossierReprise);
    QString raison;
    const bool ecrite = copie.Ecrire(edGabarit->toPlainText(), &raison);
    m_avisReprise.Ecriture(copie, ecrite, raison, dire);
}

void TfEditionRapport::ProposerCopieReprise()
{
    const CopieReprise copie(m_chemin, DossierReprise);
    const std::optional<QString> texte = copie.Existe() ? copie.Lire() : std::nullopt;
    if (!texte)
        return;
    // A copy equal to the text shown has nothing to give back, so it goes without a question.
    if (*texte == edGabarit->toPlainText()) {
        copie.Supprimer();
        return;
    }
    const BoiteMessage::Bouton reponse = boiteMessage().confirmation(
        QStringLiteral(
            "Text typed in the report template \"%1\" was not saved before the program ended.\nPut "
            "it back in the designer? No deletes it.")
            .arg(QDir::toNativeSeparators(m_chemin)),
        BoiteMessage::Oui | BoiteMessage::Non, {}, BoiteMessage::Oui);
    // The session's end closes the offer unanswered: the copy waits for the next opening.
    if (FinSession::Commencee())
        return;
    if (reponse != BoiteMessage::Oui) {
        copie.Supprimer();
        return;
    }
    // Back in the designer, still to be saved: leaving asks as for any change.
    edGabarit->setPlainText(*texte);
    // setPlainText leaves the document unmodified, so the flag is raised by hand; without it the
    // dialog would close on the recovered text without asking. The copy on disk stays until a save
    // succeeds or the changes are dropped.
    edGabarit->document()->setModified(true);
}

bool TfEditionRapport::Modifie() const
{
    return edGabarit->document()->isModified();
}

// The suffix goes after the whole path: "x.fr3" becomes "x.fr3.other-" followed by eight digits, a
// dash and six digits, in the same folder as the template.
QString TfEditionRapport::CheminCopieAutreVersion(const QString& chemin, const QDateTime& moment)
{
    // Not a ".fr3" name: the report list offers only those.
    return chemin + moment.toString(QStringLiteral("'.other-'yyyyMMdd-HHmmss"));
}

// Runs before the template is overwritten: when the copy cannot be written, Enregistrer stops and
// the version on disk stays as it is.
bool TfEditionRapport::GarderAutreVersion(const QByteArray& autre)
{
    const QString copie = CheminCopieAutreVersion(m_chemin, QDateTime::currentDateTime());
    if (QString raison; !EcrireFichierBrut(copie, autre, &raison)) {
        boiteMessage().erreur(MessageEcritureFichier(
                                  QStringLiteral("The other version of the report template"), copie, raison) +
                              QStringLiteral("\nNothing was saved."));
        return false;
    }
    return true;
}

bool TfEditionRapport::Enregistrer()
{
    QByteArray surDisque;
    const bool present = LireOctets(m_chemin, surDisque);
    // Presence is compared as well as bytes, because a missing file and an empty one both give an
    // empty array. A template missing at opening and still missing raises no question and is
    // simply created.
    if (present != m_fichierLu || surDisque != m_lu) {
        const QString nom = QDir::toNativeSeparators(m_chemin);
        const QString question =
            present
                ? QStringLiteral("The report template \"%1\" was changed outside the designer since it "
                                 "was opened here.\nSave your text over it? The other version is kept as "
                                 "a copy beside it.")
                      .arg(nom)
                : QStringLiteral("The report template \"%1\" was removed outside the designer since it was "
                                 "opened here.\nSave your text as this file again?")
                      .arg(nom);
        if (boiteMessage().confirmation(question, BoiteMessage::Oui | BoiteMessage::Non, {},
                                        BoiteMessage::Non) != BoiteMessage::Oui)
            return false;
        if (present && !GarderAutreVersion(surDisque))
            return false;
    }
    const QByteArray octets = edGabarit->toPlainText().toUtf8();
    if (QString raison; !EcrireFichierBrut(m_chemin, octets, &raison)) {
        boiteMessage().erreur(
            MessageEcritureFichier(QStringLiteral("The report template"), m_chemin, raison) +
            QStringLiteral("\nYour text is still in the designer."));
        return false;
    }
    // The bytes just written become the reference, or the next save would take them for a change
    // made outside. A failed write returns before this point, so the text stays modified.
    m_lu = octets;
    m_fichierLu = true;
    edGabarit->document()->setModified(false);
    m_minuterieReprise->stop();
    CopieReprise(m_chemin, DossierReprise).Supprimer();
    // The check reads the file just written; an error only warns and the result stays true, so a
    // save made while closing still lets the dialog close.
    if (GabaritRapport gabarit; !gabarit.Charger(m_chemin))
        boiteMessage().avertissement(gabarit.Erreur());
    return true;
}

bool TfEditionRapport::PeutFermer()
{
    if (!Modifie())
        return true;
    const BoiteMessage::Bouton reponse = boiteMessage().confirmation(
        QStringLiteral("The changes to the report template \"%1\" are not saved.\nSave them before closing?")
            .arg(QFileInfo(m_chemin).fileName()),
        BoiteMessage::Oui | BoiteMessage::Non | BoiteMessage::Annuler, {}, BoiteMessage::Annuler);
    // A save that fails or is declined gives false, which keeps the dialog open with the text in
    // it.
    if (reponse == BoiteMessage::Oui)
        return Enregistrer();
    if (reponse != BoiteMessage::Non)
        return false;
    // The document still counts as modified, so without this flag the destructor would write again
    // the recovery copy deleted here.
    m_abandonne = true;
    m_minuterieReprise->stop();
    CopieReprise(m_chemin, DossierReprise).Supprimer();
    return true;
}

void TfEditionRapport::done(int resultat)
{
    // QDialog's accept and reject both end in done, so returning before the base call keeps the
    // dialog open.
    if (!PeutFermer())
        return;
    QDialog::done(resultat);
}
