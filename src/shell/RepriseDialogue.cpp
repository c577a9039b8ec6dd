/*
 * Keeps unsaved dialog entries in a small JSON file and offers them again later. The constructor
 * turns the dialog's class, table, row key and user into a file path, so writing and offering meet
 * on the same file only when all of these match. Ecrire stores the edits changed by hand under
 * their object names; Proposer looks them up by those names, asks the user, then fills them in.
 * Renaming an edit or a dialog class therefore orphans the copies already written.
 */
#include "shell/RepriseDialogue.h"

#include "core/BoiteMessage.h"
#include "core/FileFct.h"
#include "core/VarGlob.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/DataSet.h"
#include "shell/FinSession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace {

// What the user typed: the edits changed by hand, never a password.
QList<QLineEdit*> EditsSaisis(const QWidget& dialogue)
{
    QList<QLineEdit*> saisis;
    // An edit without an object name is skipped, since the name is the key that finds it again.
    for (QLineEdit* edit : dialogue.findChildren<QLineEdit*>())
        if (edit->isModified() && edit->echoMode() == QLineEdit::Normal && !edit->objectName().isEmpty())
            saisis << edit;
    return saisis;
}

// The edit's name as the dialog shows it: its label, else its object's name without "ed".
QString Libelle(const QWidget& dialogue, const QLineEdit& edit)
{
    // A label counts only when it is the edit's buddy: "&Name:" gives "Name".
    for (const QLabel* libelle : dialogue.findChildren<QLabel*>())
        if (libelle->buddy() == &edit && !libelle->text().isEmpty())
            return libelle->text().remove(QLatin1Char('&')).remove(QLatin1Char(':')).trimmed();
    QString nom = edit.objectName();
    // "edCity" gives "City"; a bare "ed" stays whole rather than becoming empty.
    return nom.startsWith(QLatin1String("ed")) && nom.size() > 2 ? nom.mid(2) : nom;
}

} // namespace

RepriseDialogue::RepriseDialogue(const QWidget& dialogue, const DataSet& dataset)
{
    QStringList cle;
    // An inserted row has no settled key, so the new rows of one table share one copy per dialog
    // and user. A key of 12 and 3 gives "12|3".
    if (dataset.CurrentState() != DataSet::State::Insert)
        for (const QVariant& valeur : dataset.KeyValues())
            cle << valeur.toString();
    const QString ligne = cle.isEmpty() ? QStringLiteral("new row") : cle.join(QLatin1Char('|'));
    m_chemin = CheminPour(QStringLiteral("%1 of %2, row %3, for %4")
                              .arg(QString::fromLatin1(dialogue.metaObject()->className()),
                                   dataset.UpdateTable(), ligne, varGlob().NomUtilisateur),
                          QStringLiteral("entry.json"));
}

QString RepriseDialogue::CheminPour(const QString& objet, const QString& suffixe)
{
    const QString dossier = DonnerDossierDonneesAppli();
    if (dossier.isEmpty())
        return {};
    const QSqlDatabase connexion = sgbd ? sgbd->Connexion() : QSqlDatabase();
    // The connection is part of the key, so the same row number in two databases gives two files.
    const QString cle = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(connexion.driverName(), connexion.hostName(),
                                 QString::number(connexion.port()), connexion.databaseName(), objet);
    // The hash makes a valid file name out of any text; 32 of its 64 hex digits are kept.
    return dossier + QStringLiteral("/email/recovery/") +
           QString::fromLatin1(
               QCryptographicHash::hash(cle.toUtf8(), QCryptographicHash::Sha256).toHex().left(32)) +
           QLatin1Char('.') + suffixe;
}

bool RepriseDialogue::Ecrire(const QWidget& dialogue, QStringList& libelles, QString* raison) const
{
    QJsonObject saisies;
    // The names are gathered before anything can fail, so the caller has them even when the result
    // is false.
    for (const QLineEdit* edit : EditsSaisis(dialogue)) {
        saisies.insert(edit->objectName(), edit->text());
        libelles << Libelle(dialogue, *edit);
    }
    // Nothing typed counts as success, and no file is created.
    if (saisies.isEmpty())
        return true;
    if (m_chemin.isEmpty()) {
        if (raison)
            *raison = QStringLiteral("the user has no data folder");
        return false;
    }
    if (!QDir().mkpath(QFileInfo(m_chemin).path())) {
        if (raison)
            *raison = QStringLiteral("its folder could not be created");
        return false;
    }
    return EcrireFichierPrive(m_chemin, QJsonDocument(saisies).toJson(), raison);
}

void RepriseDialogue::Proposer(QWidget& dialogue) const
{
    QFile fichier(m_chemin);
    if (m_chemin.isEmpty() || !fichier.open(QIODevice::ReadOnly))
        return;
    const QJsonObject saisies = QJsonDocument::fromJson(fichier.readAll()).object();
    fichier.close();
    QList<std::pair<QLineEdit*, QString>> differents;
    QStringList libelles;
    // An edit that no longer exists, hides its text or already holds the same value is passed
    // over.
    for (auto champ = saisies.constBegin(); champ != saisies.constEnd(); ++champ) {
        auto* edit = dialogue.findChild<QLineEdit*>(champ.key());
        if (edit && edit->echoMode() == QLineEdit::Normal && edit->text() != champ->toString()) {
            differents.append({edit, champ->toString()});
            libelles << Libelle(dialogue, *edit);
        }
    }
    // With nothing to put back, no question is asked and the answer counts as No, so a stale or
    // unreadable copy is removed below.
    const BoiteMessage::Bouton reponse =
        differents.isEmpty()
            ? BoiteMessage::Non
            : boiteMessage().confirmation(
                  QStringLiteral(
                      "Text typed in this dialog (%1) was not saved before the program ended.\nPut it "
                      "back in the dialog (OK then saves it)? No deletes it.")
                      .arg(libelles.join(QStringLiteral(", "))),
                  BoiteMessage::Oui | BoiteMessage::Non, {}, BoiteMessage::Oui);
    // The session's end closes the offer unanswered: the copy waits for the next opening.
    if (FinSession::Commencee())
        return;
    if (reponse == BoiteMessage::Oui) {
        // As typed: the dialog's binder hands it to the row.
        for (const auto& [edit, valeur] : std::as_const(differents)) {
            edit->setText(valeur);
            // setText clears the modified flag and does not emit textEdited. Both are redone by
            // hand, so that the text counts as typed and EditsSaisis would keep it again.
            edit->setModified(true);
            Q_EMIT edit->textEdited(valeur);
        }
    }
    fichier.remove();
}
