/*
 * Runs a data entry dialog modally, writes when OK is clicked, and cancels the row's edit when
 * nothing was saved. SaisirLigne hands its write to Saisir, which keeps it in m_ecriture while the
 * dialog runs; bpOkClick calls it and closes the dialog only if it succeeds. Poster does the
 * writing and turns the failures it knows into messages and a false result. When the session's end
 * closes the dialog, modified text gets one more post, then goes to the recovery file or, failing
 * that, the log.
 */
#include "shell/DialogueSaisie.h"
#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/DataSet.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/FinSession.h"
#include "shell/LiaisonChamps.h"
#include "shell/RepriseDialogue.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(journalSaisies, "email.saisies")

} // namespace

DialogueSaisie::DialogueSaisie(QWidget* proprietaire) : DialogueOkAnnuler(proprietaire)
{
    bpValid = new EmplacementImage(this);
    bpValid->setObjectName(QStringLiteral("bpValid"));
    bpValid->setFixedSize(84, 26);
    bpAbandon = new EmplacementImage(this);
    bpAbandon->setObjectName(QStringLiteral("bpAbandon"));
    bpAbandon->setFixedSize(84, 26);
    ConnecterGarde(bpValid, &EmplacementImage::clic, this, &DialogueSaisie::bpOkClick);
    ConnecterGarde(bpAbandon, &EmplacementImage::clic, this, &DialogueSaisie::bpCancelClick);
}

DialogueSaisie::~DialogueSaisie() = default;

QHBoxLayout* DialogueSaisie::LigneBoutons()
{
    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    boutons->addWidget(bpValid);
    boutons->addWidget(bpAbandon);
    return boutons;
}

void DialogueSaisie::FormShow()
{
    // The rollovers live only while the dialog is shown: FormHide drops them and each show builds
    // new ones on the same two images.
    m_boutons.clear();
    m_boutons.push_back(
        std::make_unique<BpRollover>(bpValid, QStringLiteral("Btn_OK_off"), QStringLiteral("Btn_OK_on")));
    m_boutons.push_back(std::make_unique<BpRollover>(bpAbandon, QStringLiteral("Btn_cancel_off"),
                                                     QStringLiteral("Btn_cancel_on")));
}

void DialogueSaisie::FormHide()
{
    m_boutons.clear();
}

void DialogueSaisie::bpOkClick()
{
    // The dialog's own check comes first, so a refused entry never reaches the write.
    if (!Valider())
        return;
    // Without a stored write, as when the dialog is not run through Saisir, OK simply accepts. A
    // failed write keeps the dialog open with the text ready to correct.
    if (m_ecriture && !m_ecriture()) {
        RendreSaisie();
        return;
    }
    accept();
}

bool DialogueSaisie::Saisir(Ecriture ecriture)
{
    m_ecriture = std::move(ecriture);
    // The write may refer to its caller's local variables, as SaisirLigne's does, so it is
    // forgotten however exec ends.
    const auto oublier = qScopeGuard([this] { m_ecriture = nullptr; });
    return exec() == QDialog::Accepted;
}

bool DialogueSaisie::SaisirLigne(DataSet& dataset, const QString& quoi, LiaisonChamps* liaison,
                                 const std::function<void()>& avant)
{
    const RepriseDialogue reprise(*this, dataset);
    // Once the dialog shows its edits: what a session's end could not save on this row.
    QTimer::singleShot(0, this, [this, reprise] {
        // The call waits for the event loop, by which time the dialog may be closed already or the
        // session ending.
        if (isVisible() && !FinSession::Commencee())
            reprise.Proposer(*this);
    });
    bool poste = Saisir([&] { return Poster(dataset, quoi, liaison, avant); });
    // The session's end closed the dialog, no one to answer: a row the user typed in is saved if
    // it can be, and what was typed is kept otherwise rather than lost. One left untouched is not
    // written.
    if (!poste && FinSession::Commencee() && Modifiee()) {
        poste = Poster(dataset, quoi, liaison, avant);
        if (!poste)
            GarderSaisies(reprise, quoi);
    }
    // Comes after GarderSaisies has read the edits. Without it, a refused or abandoned row would
    // stay in its edit or insert state.
    if (!poste)
        AnnulerSaisie(dataset);
    return poste;
}

bool DialogueSaisie::Modifiee() const
{
    // Qt sets this mark when the user types and clears it on setText, so values the program filled
    // in do not count as changes.
    const QList<QLineEdit*> edits = findChildren<QLineEdit*>();
    return std::any_of(edits.cbegin(), edits.cend(),
                       [](const QLineEdit* edit) { return edit->isModified(); });
}

void DialogueSaisie::GarderSaisies(const RepriseDialogue& reprise, const QString& quoi) const
{
    QStringList libelles;
    QString raison;
    if (reprise.Ecrire(*this, libelles, &raison)) {
        if (!libelles.isEmpty())
            qCWarning(journalSaisies).noquote()
                << quoi << "was not saved at the end of the session; what was typed ("
                << libelles.join(QLatin1String(", ")) << ") is kept in" << reprise.Chemin()
                << "and offered at the next opening of this dialog on it.";
        return;
    }
    // The log is all that is left: it says what was typed (a password never).
    QStringList saisies;
    for (const QLineEdit* edit : findChildren<QLineEdit*>())
        if (edit->isModified() && edit->echoMode() == QLineEdit::Normal)
            saisies << QStringLiteral("%1: %2").arg(edit->objectName(), edit->text());
    qCWarning(journalSaisies).noquote()
        << quoi << "was not saved at the end of the session, nor could it be kept in" << reprise.Chemin()
        << ":" << raison << "; what was typed:" << saisies.join(QLatin1String(", "));
}

QWidget* DialogueSaisie::ControleSaisie() const
{
    const auto modifiable = [](const QLineEdit* edit) {
        return edit && edit->isVisible() && edit->isEnabled() && !edit->isReadOnly();
    };
    // The edit in use is preferred, so the user returns to where they were typing; otherwise the
    // first usable one is taken, and null is returned when there is none.
    if (auto* edit = qobject_cast<QLineEdit*>(focusWidget()); modifiable(edit))
        return edit;
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        if (modifiable(edit))
            return edit;
    return nullptr;
}

// The user corrects or tries again: the text selected, the next key replaces it.
void DialogueSaisie::RendreSaisie()
{
    QWidget* controle = ControleSaisie();
    if (!controle)
        return;
    controle->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(controle))
        edit->selectAll();
}

bool DialogueSaisie::Poster(DataSet& dataset, const QString& quoi, LiaisonChamps* liaison,
                            const std::function<void()>& avant)
{
    // A failed post must not cancel what the user typed: the dialog keeps it for the next OK.
    const DataSet::ErrorEvent surErreur = std::exchange(dataset.OnPostError, nullptr);
    // The handler is set aside for this one post and put back on every way out, exceptions
    // included.
    const auto remettre = qScopeGuard([&] { dataset.OnPostError = surErreur; });
    try {
        // The order matters: the caller's preparation, then the controls' texts into the fields,
        // then the post. An exception from either of the first two means that nothing is posted.
        if (avant)
            avant();
        if (liaison)
            liaison->Valider();
        dataset.Post();
        return true;
    } catch (const Abandon& abandon) {
        ApplicationEmail::SignalerAbandon(abandon);
    } catch (const ErreurBaseDeDonnees& erreur) {
        // A text the field refused is told as it stands; a write the database refused, in words.
        if (liaison && liaison->ControleRefuse())
            boiteMessage().erreur(erreur.Message());
        else
            boiteMessage().erreur(erreur.MessageEcriture(quoi, dataset.UpdateTable()));
    }
    // Reached only through one of the catches. From OK, this false keeps the dialog open; an
    // exception of another type passes through to the caller.
    return false;
}

void DialogueSaisie::bpCancelClick()
{
    reject();
}

bool DialogueSaisie::Enregistrer(DataSet& dataset, bool ok, LiaisonChamps* liaison)
{
    if (ok && Poster(dataset, QStringLiteral("The change"), liaison))
        return true;
    // Reached when the answer was no or the post failed. Unlike a failed OK in SaisirLigne, there
    // is no second try here: the change is dropped.
    AnnulerSaisie(dataset);
    return false;
}

void DialogueSaisie::AnnulerSaisie(DataSet& dataset)
{
    // In other states there is no pending change to cancel, so callers need not check the state
    // first.
    if (dataset.CurrentState() == DataSet::State::Edit || dataset.CurrentState() == DataSet::State::Insert)
        dataset.Cancel();
}

void DialogueSaisie::Proteger(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Abandon& abandon) {
        ApplicationEmail::SignalerAbandon(abandon);
    } catch (const ErreurBaseDeDonnees& erreur) {
        // A lost server that was already reported is not told a second time.
        if (!ApplicationEmail::PerteDejaDite(erreur))
            boiteMessage().erreur(erreur.Message());
    }
}
