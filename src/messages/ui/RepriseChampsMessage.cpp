#include "messages/ui/RepriseChampsMessage.h"

#include "core/BoiteMessage.h"
#include "messages/CopieReprise.h"
#include "shell/ApplicationEmail.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTimer>

#include <utility>

RepriseChampsMessage::RepriseChampsMessage(Hote hote, QList<Champ> champs, QObject* parent)
    : QObject(parent), m_hote(std::move(hote)), m_champs(std::move(champs))
{
    m_minuterie = new QTimer(this);
    m_minuterie->setSingleShot(true);
    ConnecterGarde(m_minuterie, &QTimer::timeout, this, &RepriseChampsMessage::Ecrire);
    for (const Champ& champ : std::as_const(m_champs))
        connect(champ.edit, &QLineEdit::textEdited, this, [this] { m_minuterie->start(DelaiRepriseMs); });
}

CopieReprise RepriseChampsMessage::Copie() const
{
    return CopieReprise::PourCle(m_hote.cle(), QStringLiteral("fields.json"), DossierReprise);
}

void RepriseChampsMessage::Ecrire()
{
    m_minuterie->stop();
    if (!m_hote.messageOuvert())
        return;
    QJsonObject saisies;
    for (const Champ& champ : std::as_const(m_champs))
        if (champ.edit->isModified())
            saisies.insert(champ.colonne, champ.edit->text());
    const CopieReprise copie = Copie();
    if (saisies.isEmpty()) {
        copie.Supprimer();
        return;
    }
    QString raison;
    // Nobody waits for it: the field's own save tells the user what matters.
    if (!copie.Ecrire(QString::fromUtf8(QJsonDocument(saisies).toJson()), &raison))
        qWarning().noquote() << "The recovery copy of the message's fields could not be written to"
                             << copie.Chemin() << ":" << raison;
}

void RepriseChampsMessage::Proposer()
{
    if (!m_hote.messageOuvert())
        return;
    const CopieReprise copie = Copie();
    const QJsonObject saisies = QJsonDocument::fromJson(copie.Lire().value_or(QString()).toUtf8()).object();
    QList<std::pair<const Champ*, QString>> differents;
    QStringList libelles;
    for (const Champ& champ : std::as_const(m_champs)) {
        const auto valeur = saisies.constFind(champ.colonne);
        if (valeur != saisies.constEnd() && valeur->toString() != champ.edit->text()) {
            differents.append({&champ, valeur->toString()});
            libelles << champ.libelle;
        }
    }
    if (differents.isEmpty()) {
        copie.Supprimer();
        return;
    }
    // Putting the text back is what Enter does; No deletes it.
    const BoiteMessage::Bouton reponse = boiteMessage().confirmation(
        QStringLiteral(
            "Text typed in this message's fields (%1) was not saved before the program ended.\nPut "
            "it back in the message? No deletes it.")
            .arg(libelles.join(QStringLiteral(", "))),
        BoiteMessage::Oui | BoiteMessage::Non, {}, BoiteMessage::Oui);
    if (reponse != BoiteMessage::Oui) {
        copie.Supprimer();
        return;
    }
    for (const auto& [champ, valeur] : std::as_const(differents)) {
        champ->edit->setText(valeur);
        champ->edit->setModified(true);
        m_hote.enregistrer(champ->edit);
    }
    // A field whose save failed keeps its text, and the copy with it.
    Ecrire();
}

void RepriseChampsMessage::Arreter()
{
    m_minuterie->stop();
}
