#pragma once

#include <QString>

// The text of an attachment: one file's full path for all recipients, or, per recipient, a start
// folder, an optional sub-folder and a file name joined with "/", where the last two may hold merge
// tags. A text is per recipient exactly when it holds a "[".
struct CheminPieceJointe
{
    bool parDestinataire = false;
    QString chemin;       // the common file
    QString debutDossier; // start folder, no tags
    QString suiteDossier; // sub-folder, may hold tags
    QString nomFichier;   // file name, may hold tags

    // A stored text split into its parts (a common path also fills the per-recipient parts).
    static CheminPieceJointe Decomposer(const QString& texte);
    // The text the parts give (trimmed parts, one "/" between them).
    QString Composer() const;
    // The last "[...]" of the text removed, doubled "/" made single; a lone "/" becomes empty.
    static QString SupprimerDernierChamp(const QString& texte);
};
