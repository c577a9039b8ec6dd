#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class SGBD;

// What the folder and message chooser shows: the folders that are not deleted, sorted by name,
// each with its messages that are not deleted, newest first (then by name).
class ArbreDossiersMessages
{
public:
    struct NoeudMessage
    {
        int indice = 0;
        QString texte;
    };
    struct NoeudDossier
    {
        int indice = 0;
        QString nom;
        QList<NoeudMessage> messages;
    };

    static const QString TexteRacine;

    // "mm/dd/yy hh:mm", `blancs` blanks, then the name. A node added by hand gets four blanks
    // until the tree is filled again.
    static QString TexteNoeudMessage(const QDateTime& creation, const QString& nom, int blancs = 2);

    // One query for the folders, then one per folder for its messages.
    static QList<NoeudDossier> Lire(SGBD& sgbd);
};
