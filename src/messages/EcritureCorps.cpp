/*
 * Prepares and saves message bodies, with one backup before each write. PreparerHtml must be
 * called by the user of the class, since EcrireHtml writes its text as given.
 */
#include "messages/EcritureCorps.h"

#include "core/FileFct.h"
#include "core/RaisonEnMots.h"
#include "core/UtilsAppli.h"

const QString EcritureCorps::TexteCorpsHtml = QStringLiteral("The HTML body");
const QString EcritureCorps::TexteCorpsTexte = QStringLiteral("The text body");

QString EcritureCorps::PreparerHtml(const QString& source, const QStringList& images, const QString& chemin)
{
    // Runs first, on the untouched source, because the references are searched for as exact text.
    QString html = CorpsHtml::RelativiserReferences(source, images, chemin);
    html = CorpsHtml::CoterValeurs(html);
    CompleterBalisesFermantes(html);
    return html;
}

bool EcritureCorps::EcrireHtml(const QString& chemin, const QString& html, QString* erreur)
{
    // The backup must precede the write, which replaces the old contents. Its result is ignored: a
    // new body has no file to copy. The counter moves on even so; saving A, B, then A gives
    // A.bak0, B.bak1 and A.bak2.
    compteurHtml.Copier(chemin, QStringLiteral(".bak"));
    compteurHtml.Avancer();
    QString raison;
    if (EcrireFichierTexte(chemin, html, &raison))
        return true;
    if (erreur)
        *erreur = MessageEcritureFichier(TexteCorpsHtml, chemin, raison);
    return false;
}

bool EcritureCorps::EcrireTexte(const QString& chemin, const QString& texte, QString* erreur)
{
    // The file as another program may have left it: an edit saved over it keeps that version.
    compteurTexte.Copier(chemin, QStringLiteral(".bak"));
    compteurTexte.Avancer();
    QString raison;
    if (EcrireTexteUtf8(chemin, texte, &raison))
        return true;
    if (erreur)
        *erreur = MessageEcritureFichier(TexteCorpsTexte, chemin, raison);
    return false;
}
