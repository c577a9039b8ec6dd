#pragma once

#include "messages/ui/AvisCopieReprise.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class CopieReprise;
class QLineEdit;
class QTimer;

// The recovery copy of the message page's fields (the subject, the name, the sender, the texts and
// addresses of the parameters and web tabs): a few seconds after typing in one of them pauses, and
// at a session end that could not save, what they hold that is not saved yet is kept in the user's
// own data folder, named by the database and the message. A program killed loses nothing: the
// message's next opening offers the text back (Enter puts it back and saves it; No deletes it).
// Typing the message refused (the sending list, another user's edit) is set aside in a copy of its
// own, numbered, that later typing never overwrites, offered back the same way once the message
// can be changed. The FTP password is never written there.
class RepriseChampsMessage : public QObject
{
    Q_OBJECT

public:
    struct Champ
    {
        QLineEdit* edit;
        QString colonne;
        // How the offer names it.
        QString libelle;
    };
    // What the copy asks of the page.
    struct Hote
    {
        std::function<bool()> messageOuvert;
        // The database and the open message, which name the copy.
        std::function<QString()> cle;
        // The field's save, as leaving it does.
        std::function<void(QLineEdit*)> enregistrer;
        // Why the message cannot be changed now; empty when it can.
        std::function<QString()> refus;
    };

    RepriseChampsMessage(Hote hote, QList<Champ> champs, QObject* parent);

    // The pause after the last key in a field before its copy is written.
    int DelaiRepriseMs = 2000;
    // Where the copies live; the user's own data folder when empty.
    QString DossierReprise;

    // The fields that hold unsaved typing copied now; the copy removed when none does.
    void Ecrire();
    // The unsaved typing of these fields (those of the copy among them) kept in a copy set aside:
    // the sentence that tells the user where (empty when none of them holds typing), or none when
    // it could not be written (the system's reason in *erreur).
    std::optional<QString> MettreDeCote(const QList<QLineEdit*>& edits, QString* erreur);
    // At the opening of a message, once its fields show the stored values: the copies a previous
    // run or a refused save left are offered back, while the message can be changed.
    void Proposer();
    // No copy is written later.
    void Arreter();

private:
    CopieReprise Copie() const;
    // `dire`: the copy of a pause in typing, which tells the user when it cannot be written.
    void EcrireCopie(bool dire);
    // The fields whose text in the copy differs from the one shown offered back; the copy deleted
    // once answered.
    void ProposerCopie(const CopieReprise& copie);
    // A copy that does not read (cut short, written over from outside) is kept aside and told.
    static void SignalerEndommagee(const CopieReprise& copie, const QString& raison);

    Hote m_hote;
    QList<Champ> m_champs;
    QTimer* m_minuterie = nullptr;
    AvisCopieReprise m_avis{QStringLiteral("this message's fields")};
};
