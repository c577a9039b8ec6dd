/*
 * Carries unsaved typing from the message's line edits into a JSON object on disk, and back.
 * Typing restarts a timer whose timeout writes the copy, Ecrire writes it at once, and
 * MettreDeCote puts chosen fields in a separate copy. Qt's modified flag on each line edit is the
 * state these paths share: a field is copied only while the flag is set. Proposer compares the
 * copies with the text on screen, so the fields must already show the stored values when it runs.
 */
#include "messages/ui/RepriseChampsMessage.h"

#include "core/BoiteMessage.h"
#include "database/ErreurBaseDeDonnees.h"
#include "messages/CopieReprise.h"
#include "shell/ApplicationEmail.h"
#include "shell/FinSession.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>

#include <utility>

RepriseChampsMessage::RepriseChampsMessage(Hote hote, QList<Champ> champs, QObject* parent)
    : QObject(parent), m_hote(std::move(hote)), m_champs(std::move(champs))
{
    m_minuterie = new QTimer(this);
    m_minuterie->setSingleShot(true);
    ConnecterGarde(m_minuterie, &QTimer::timeout, this, [this] { EcrireCopie(true); });
    // QLineEdit emits textEdited for the user's typing but not for setText, so filling the fields
    // from the database schedules no copy. Each edit restarts the single timer shared by the
    // fields: with the delay at 2000 ms, edits at 0 and 1500 ms give one write at about 3500 ms.
    for (const Champ& champ : std::as_const(m_champs))
        connect(champ.edit, &QLineEdit::textEdited, this, [this] { m_minuterie->start(DelaiRepriseMs); });
}

// The key is asked for at each call, so the copy is that of the message open at that moment.
// Typing has to be written before the page moves to another message.
CopieReprise RepriseChampsMessage::Copie() const
{
    return CopieReprise::PourCle(m_hote.cle(), QStringLiteral("fields.json"), DossierReprise);
}

void RepriseChampsMessage::Ecrire()
{
    EcrireCopie(false);
}

void RepriseChampsMessage::EcrireCopie(bool dire)
{
    // A direct call makes the pending timeout pointless: stopping it avoids a second write of the
    // same text.
    m_minuterie->stop();
    if (!m_hote.messageOuvert())
        return;
    // Built afresh from the fields still flagged, so one whose flag has been cleared since the
    // last write drops out of the copy.
    QJsonObject saisies;
    for (const Champ& champ : std::as_const(m_champs))
        if (champ.edit->isModified())
            saisies.insert(champ.colonne, champ.edit->text());
    const CopieReprise copie = Copie();
    // With no field flagged the file is deleted rather than written as an empty object, so text
    // saved in the meantime is not offered at the next opening.
    if (saisies.isEmpty()) {
        copie.Supprimer();
        return;
    }
    QString raison;
    const bool ecrite = copie.Ecrire(QString::fromUtf8(QJsonDocument(saisies).toJson()), &raison);
    m_avis.Ecriture(copie, ecrite, raison, dire);
}

// Only reads the fields: their text and modified flags stay as they are, so a later EcrireCopie
// still picks them up unless the caller resets them.
std::optional<QString> RepriseChampsMessage::MettreDeCote(const QList<QLineEdit*>& edits, QString* erreur)
{
    QJsonObject saisies;
    QStringList libelles;
    for (const Champ& champ : std::as_const(m_champs))
        if (edits.contains(champ.edit) && champ.edit->isModified()) {
            saisies.insert(champ.colonne, champ.edit->text());
            libelles << champ.libelle;
        }
    if (saisies.isEmpty())
        return QString();
    const CopieReprise copie =
        CopieReprise::NouvelleMiseDeCotePourCle(m_hote.cle(), QStringLiteral("fields.json"), DossierReprise);
    if (!copie.Ecrire(QString::fromUtf8(QJsonDocument(saisies).toJson()), erreur)) {
        // *erreur comes in holding the reason given by the write and goes out holding the whole
        // sentence around it. The three values are passed to one arg call, which replaces them in
        // a single pass, so a % in the path or the reason is not taken for a placeholder.
        if (erreur)
            *erreur =
                QStringLiteral("The text typed in this message's fields (%1) could not be kept in %2: %3. "
                               "It stays on screen.")
                    .arg(libelles.join(QStringLiteral(", ")), QDir::toNativeSeparators(copie.Chemin()),
                         *erreur);
        return std::nullopt;
    }
    return QStringLiteral("The text typed in this message's fields (%1) was not saved: it is kept in %2, and "
                          "offered back at the next opening of this message once it can be changed.")
        .arg(libelles.join(QStringLiteral(", ")), QDir::toNativeSeparators(copie.Chemin()));
}

void RepriseChampsMessage::Proposer()
{
    if (!m_hote.messageOuvert())
        return;
    // A message that cannot be changed now (or whose state cannot be read) keeps its copies for an
    // opening that can.
    try {
        if (!m_hote.refus().isEmpty())
            return;
    } catch (const ErreurBaseDeDonnees&) {
        return;
    }
    // The ordinary copy is offered before those set aside, and each is compared with what the
    // fields show by then. If the first holds "A" and a later one "B" for the same field,
    // accepting both leaves "B".
    QList<CopieReprise> copies{Copie()};
    copies << CopieReprise::MisesDeCotePourCle(m_hote.cle(), QStringLiteral("fields.json"), DossierReprise);
    for (const CopieReprise& copie : std::as_const(copies))
        ProposerCopie(copie);
    // A field whose save failed keeps its text, and the copy with it.
    Ecrire();
}

void RepriseChampsMessage::ProposerCopie(const CopieReprise& copie)
{
    const std::optional<QString> lue = copie.Lire();
    if (!lue)
        return;
    QJsonParseError erreur;
    const QJsonDocument document = QJsonDocument::fromJson(lue->toUtf8(), &erreur);
    // Covers two cases: text that does not parse, which gives a null document and a parser error,
    // and valid JSON of another shape such as an array, which gives no error and needs its own
    // reason.
    if (!document.isObject()) {
        SignalerEndommagee(copie, erreur.error == QJsonParseError::NoError
                                      ? QStringLiteral("not a list of fields")
                                      : erreur.errorString());
        return;
    }
    const QJsonObject saisies = document.object();
    QList<std::pair<const Champ*, QString>> differents;
    QStringList libelles;
    for (const Champ& champ : std::as_const(m_champs)) {
        const auto valeur = saisies.constFind(champ.colonne);
        // A column absent from the copy leaves its field alone, and a value equal to the text
        // shown is not offered. If the copy holds "Hello" and the field already shows "Hello",
        // nothing differs and the copy is deleted without a question.
        if (valeur != saisies.constEnd() && valeur->toString() != champ.edit->text()) {
            differents.append({&champ, valeur->toString()});
            libelles << champ.libelle;
        }
    }
    if (differents.isEmpty()) {
        copie.Supprimer();
        return;
    }
    const QString quand =
        copie.EstMiseDeCote()
            ? QStringLiteral("could not be saved on %1, as the message could not be changed then")
                  .arg(QLocale::system().toString(copie.Date(), QLocale::ShortFormat))
            : QStringLiteral("was not saved before the program ended");
    // Putting the text back is what Enter does; No deletes it.
    const BoiteMessage::Bouton reponse = boiteMessage().confirmation(
        QStringLiteral(
            "Text typed in this message's fields (%1) %2.\nPut it back in the message? No deletes it.")
            .arg(libelles.join(QStringLiteral(", ")), quand),
        BoiteMessage::Oui | BoiteMessage::Non, {}, BoiteMessage::Oui);
    // The session's end closes the offer unanswered: the copy waits for the next opening.
    if (FinSession::Commencee())
        return;
    if (reponse == BoiteMessage::Oui)
        for (const auto& [champ, valeur] : std::as_const(differents)) {
            champ->edit->setText(valeur);
            // setText clears the modified flag. Setting it again makes the restored text count as
            // unsaved typing, so it is copied again if the save leaves the flag set.
            champ->edit->setModified(true);
            m_hote.enregistrer(champ->edit);
        }
    // What could not be saved goes back into the fields' own copy (Proposer's end).
    copie.Supprimer();
}

void RepriseChampsMessage::SignalerEndommagee(const CopieReprise& copie, const QString& raison)
{
    // Never deleted unread: what it holds may still be taken out by hand.
    const QString gardee = copie.Ecarter();
    qWarning().noquote() << QStringLiteral(
                                "The recovery copy %1 of the message's fields cannot be read (%2); it is "
                                "kept as %3.")
                                .arg(copie.Chemin(), raison, gardee.isEmpty() ? copie.Chemin() : gardee);
    if (gardee.isEmpty())
        boiteMessage().avertissement(
            QStringLiteral(
                "A recovery copy of this message's fields cannot be read (%1), and nothing was put "
                "back. It stays in %2, which could not be renamed, and is offered again at the next "
                "opening.")
                .arg(raison, QDir::toNativeSeparators(copie.Chemin())));
    else
        boiteMessage().avertissement(
            QStringLiteral(
                "A recovery copy of this message's fields cannot be read (%1), and nothing was put "
                "back. It is kept as %2.")
                .arg(raison, QDir::toNativeSeparators(gardee)));
}

// Drops the pending write without doing it, so typing since the last write reaches no copy unless
// Ecrire is called first. A later edit starts the timer again.
void RepriseChampsMessage::Arreter()
{
    m_minuterie->stop();
}
