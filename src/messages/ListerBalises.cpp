/*
 * Collects the merge tags used in bodies and attachment paths, then reports those that cannot be
 * resolved. The listing functions add to a list the caller passes in, so one list can gather the
 * tags of several bodies and of the attachments without duplicates. Names are normalised as the
 * merge does it, so VerifierBalisesChamps can look them up directly among the field names.
 * VerifierFichiersJoints lists the tags of a path itself, merges it for one recipient and tests
 * the resulting file.
 */
#include "messages/ListerBalises.h"

#include "core/FileFct.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "messages/ChercheurBalises.h"
#include "messages/EnregistrementFusion.h"
#include "messages/FusionChamps.h"

#include <QFileInfo>
#include <QSet>

namespace {

// Tags in the HTML head are not listed. A text without "</head>", such as a plain text body, is
// read from its start.
qsizetype debutApresEntete(const QString& texte)
{
    const qsizetype entete = texte.indexOf(QLatin1String("</head>"), 0, Qt::CaseInsensitive);
    return entete < 0 ? 0 : entete + 6;
}

// Expects the name without brackets and compares with case, so "remove_tag" is not reserved.
bool estBaliseReservee(const QString& nom)
{
    return nom == QLatin1String("Remove_Tag") || nom == QLatin1String("Remove_Folder_Tag") ||
           nom == QLatin1String("Email_Online_Tag");
}

} // namespace

void ListerBalisesTexte(const QString& texte, QStringList& balises)
{
    if (texte.isEmpty())
        return;
    // Seeded from the caller's list, so a tag found by an earlier call is not added again. Case is
    // folded for the comparison alone: "[Name]" then "[NAME]" keeps "Name".
    QSet<QString> connues;
    for (const QString& balise : std::as_const(balises))
        connues.insert(balise.toCaseFolded());
    // Takes the positions of the two brackets. "[First Name]" and "[First%20Name]" both give
    // "FirstName" and are listed once; "[]" gives an empty name.
    const auto ajouter = [&](qsizetype debut, qsizetype fin) {
        const QString nom = NormaliserNomBalise(QStringView(texte).sliced(debut + 1, fin - debut - 1));
        const QString cle = nom.toCaseFolded();
        if (!connues.contains(cle)) {
            connues.insert(cle);
            balises.append(nom);
        }
    };
    // Every "[" before a "]" starts a tag ending there. Of those, the first (within the longest
    // name) and the last are listed: "[[x]" gives "[x" and "x", the stray bracket shows, and each
    // character is read for two names at most, so that a body of brackets stays linear.
    qsizetype p = debutApresEntete(texte);
    while (p < texte.size()) {
        p = texte.indexOf(QLatin1Char('['), p);
        if (p < 0)
            return;
        const qsizetype fin = texte.indexOf(QLatin1Char(']'), p);
        // With no "]" left, no later "[" can be closed either.
        if (fin < 0)
            return;
        qsizetype premier = p;
        // The search restarts where a name ending at fin has exactly LongueurMaxNom characters, so
        // what it finds before fin is short enough.
        if (fin - premier - 1 > ChercheurBalises::LongueurMaxNom)
            premier = texte.indexOf(QLatin1Char('['), fin - 1 - ChercheurBalises::LongueurMaxNom);
        const qsizetype dernier = texte.lastIndexOf(QLatin1Char('['), fin);
        if (premier >= 0 && premier < fin)
            ajouter(premier, fin);
        // For a plain "[x]" both positions are the same, and the tag is not handled twice.
        if (dernier > premier)
            ajouter(dernier, fin);
        p = fin + 1;
    }
}

void ListerBalisesTexteAnsi(const QString& texte, QStringList& balises)
{
    ListerBalisesTexte(texte, balises);
}

// A missing file counts as success and adds nothing; false means that the file exists but could
// not be read.
bool ListerBalisesFichier(const QString& chemin, QStringList& balises)
{
    if (!QFileInfo::exists(chemin))
        return true;
    QString texte;
    if (!LireFichierTexte(chemin, texte))
        return false;
    ListerBalisesTexte(texte, balises);
    return true;
}

void ListerBalisesPiecesJointes(SGBD& sgbd, int indiceMessage, QStringList& balises)
{
    RequeteLiberee requete(sgbd.OuvrirRequeteFormat(
        QStringLiteral("select * from Attachments where [Indice Message] = %d"), indiceMessage));
    for (; !requete->Eof(); requete->Suivant())
        ListerBalisesTexteAnsi(requete->Texte(QStringLiteral("Attachment")), balises);
}

// A lone "[" without "]" is enough for true, so ListerBalisesTexte may still list nothing for such
// a body.
bool ContientBalisesApresEntete(const QString& corps)
{
    return corps.indexOf(QLatin1Char('['), debutApresEntete(corps)) >= 0;
}

void VerifierBalisesChamps(const QStringList& balises, const QStringList& nomsChamps, QStringList& erreurs)
{
    // The record carries empty values: it serves only to look names up with the same ChercherCle
    // that the merge uses.
    EnregistrementFusion cles;
    for (const QString& nom : nomsChamps)
        cles.Ajouter(nom, QString());
    for (const QString& balise : balises) {
        if (cles.ChercherCle(balise) < 0 && !estBaliseReservee(balise))
            erreurs.append(QStringLiteral("Fields ") + balise +
                           QStringLiteral(" unknow in recipients table"));
    }
}

void VerifierFichiersJoints(const EnregistrementFusion* enregistrement, const QStringList& chemins,
                            QStringList& erreurs)
{
    // Tested on entry, so once the list is full, further recipients cost nothing; a single call
    // may still add one error per path.
    if (erreurs.size() >= NombreMaxErreursPiecesJointes)
        return;
    for (const QString& chemin : chemins) {
        QStringList balises;
        ListerBalisesTexteAnsi(chemin, balises);
        QString fichier = chemin;
        if (!balises.isEmpty()) {
            // Without a recipient the path is personal to each one and cannot be tested.
            if (!enregistrement)
                continue;
            // A blank value of a known field means this recipient has no such file:
            // "C:/docs/[Invoice].pdf" with an empty Invoice is skipped rather than reported as
            // missing. A tag that names no field does not count as blank.
            bool vide = false;
            for (const QString& balise : std::as_const(balises)) {
                const qsizetype champ = enregistrement->ChercherNom(balise);
                vide = vide || (champ >= 0 && enregistrement->Valeur(champ).trimmed().isEmpty());
            }
            if (vide)
                continue;
            bool refuse = false;
            fichier = FusionnerCheminPieceJointe(*enregistrement, chemin, refuse);
            // A refused path is reported and not looked up on disk.
            if (refuse) {
                erreurs.append(
                    QStringLiteral("Attached file refused, recipient data may not name a folder: ") +
                    fichier);
                continue;
            }
        }
        // A folder fails this test as a missing file does; an empty path gives no error.
        if (!fichier.isEmpty() && !QFileInfo(fichier).isFile())
            erreurs.append(QStringLiteral("Attached file not founded") + QStringLiteral(": ") + fichier);
    }
}
