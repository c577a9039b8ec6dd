#pragma once

#include "messages/CorpsHtml.h"

#include <QString>
#include <QStringList>

// Writing a message's bodies back to their files: the file as it was is copied first (".bak" and a
// rotating number, the HTML and the text each with their own counter), then the text is written
// whole or not at all, the HTML in the charset it declares, the text as UTF-8. A refusal of the
// system comes back as the one text the user reads: which body, which file, why in plain words,
// what to do.
class EcritureCorps
{
public:
    // The HTML as it is written: local picture references relative to its file, values quoted,
    // closing tags completed.
    static QString PreparerHtml(const QString& source, const QStringList& images, const QString& chemin);

    bool EcrireHtml(const QString& chemin, const QString& html, QString* erreur);
    bool EcrireTexte(const QString& chemin, const QString& texte, QString* erreur);

    // The copy counters of the saves, shared by every message of the run.
    RotationSauvegarde compteurHtml;
    RotationSauvegarde compteurTexte;

    static const QString TexteCorpsHtml;
    static const QString TexteCorpsTexte;
};
