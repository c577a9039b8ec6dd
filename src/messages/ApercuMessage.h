#pragma once

#include "messages/BalisesDesabonnement.h"
#include "messages/EnregistrementFusion.h"

#include <QList>
#include <QString>

class Message;

// The preview of the open message as one recipient receives it, built as text without any
// control, so that the main window's preview page and the preview window only show the result.
class ApercuMessage
{
public:
    // One row of the message's objects: its reference as written in the body, and whether it is
    // sent inside the mail.
    struct Objet
    {
        QString nom;
        bool inclure = false;
    };
    struct EntreeHtml
    {
        QString corps;
        // The stored message, for the view-online tag (null: the tag stays).
        const Message* message = nullptr;
        EnregistrementFusion destinataire;
        // The link text of the unsubscribe tags (the message's "Txt Balise Desabonnement HTML").
        QString texteLienDesabonnement;
        ParametresDesabonnement parametres;
        QList<Objet> objets;
        // The body file, whose folder relative object references start from.
        QString cheminHtml;
    };

    // View-online tag, field tags, unsubscribe tags (campaign 0), then each included object whose
    // local file exists named by its "file://" address. A reference shorter than two characters is
    // skipped: it would match the body's delimiters rather than an object.
    static QString ConstruireHtml(const EntreeHtml& entree);
    // View-online tag in text form, field tags, then [Remove_Tag] replaced by the opt-out sentence.
    static QString ConstruireTexte(const QString& corps, const Message* message,
                                   const EnregistrementFusion& destinataire,
                                   const QString& phraseDesabonnement);

    // "PreVisu" + number + ".htm" in the private per-user temporary folder; empty when that folder
    // is not available.
    static QString CheminFichier(int numero);
    // Writes the preview atomically in the charset the body declares; false when it failed.
    static bool EcrireFichier(const QString& chemin, const QString& html);
};
