/*
 * Builds the preview of a message for one recipient as plain strings, then names and writes the
 * file that shows it. Both builders work on their own copy of the body and pass it through the
 * same sequence: view-online tag, merge fields, unsubscribe tag. Each step therefore sees the text
 * the previous one inserted, and only the HTML form goes on to resolve local objects. No state is
 * kept between calls.
 */
#include "messages/ApercuMessage.h"

#include "core/FileFct.h"
#include "core/UtilsAppli.h"
#include "messages/CorpsHtml.h"
#include "messages/FusionChamps.h"
#include "messages/Message.h"
#include "messages/ObjetsMessage.h"

#include <QFileInfo>

QString ApercuMessage::ConstruireHtml(const EntreeHtml& entree)
{
    QString corps = entree.corps;
    if (entree.message)
        entree.message->RemplacerBaliseEnLigne(&entree.destinataire, corps, 0, Message::FormeLien::Html);
    FusionnerChampsWide(entree.destinataire, corps);
    RemplacerBalisesDesabonnement(entree.destinataire, corps, 0, entree.texteLienDesabonnement,
                                  entree.parametres);
    for (const Objet& objet : entree.objets) {
        if (!objet.inclure || objet.nom.size() < 2)
            continue;
        // An object without a local file keeps its reference as written in the body, and the loop
        // goes on with the next one.
        const QString chemin = CheminLocalObjet(entree.cheminHtml, objet.nom);
        if (chemin.isEmpty() || !QFileInfo(chemin).isFile())
            continue;
        corps = RemplacerReferencesObjet(corps, objet.nom, CorpsHtml::AdresseObjet(chemin));
    }
    return corps;
}

QString ApercuMessage::ConstruireTexte(const QString& corps, const Message* message,
                                       const EnregistrementFusion& destinataire,
                                       const QString& phraseDesabonnement)
{
    QString texte = corps;
    if (message)
        message->RemplacerBaliseEnLigne(&destinataire, texte, 0, Message::FormeLien::Texte);
    FusionnerChampsWide(destinataire, texte);
    RemplacerBaliseDesabonnementTexte(texte, phraseDesabonnement);
    return texte;
}

QString ApercuMessage::CheminFichier(int numero)
{
    const QString dossier = DonnerDossierTemporaire();
    if (dossier.isEmpty())
        return {};
    // The folder and the name are joined as they are, so the folder text has to end with its
    // separator already.
    return dossier + QStringLiteral("PreVisu%1.htm").arg(numero);
}

bool ApercuMessage::EcrireFichier(const QString& chemin, const QString& html)
{
    // The file is replaced whole (a reader keeps the old one open without blocking the write): a
    // failure would not pass by waiting.
    return !chemin.isEmpty() && EcrireFichierTexte(chemin, html);
}
