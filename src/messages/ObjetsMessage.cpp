/*
 * Finds the files an HTML body refers to, records them in ObjetsMessages, and turns references
 * into local paths. The body is first reduced to the text of its tags; for each extension of the
 * table, a scan then goes backwards from the match to where the value begins.
 * SynchroniserObjetsMessage chains these steps and replaces the message's rows in one transaction.
 * CheminLocalObjet and EstReferenceObjetRelative share one reading of a reference, so they agree
 * on what is relative. The overloads taking a number read the row and pass it on.
 */
#include "messages/ObjetsMessage.h"

#include "core/FileFct.h"
#include "core/Utils.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "messages/AnalyseurHtml.h"
#include "messages/ChargementMessage.h"
#include "messages/CorpsHtml.h"
#include "messages/TransactionSGBD.h"

#include <QFileInfo>
#include <QSqlRecord>
#include <QVariant>

#include <array>

namespace {

// The extension must be in lower case, because it is searched in the lower-cased text. An object
// whose peutInclure is false is still listed, but cannot be included in the mail.
struct TypeObjet
{
    QLatin1String extension;
    QLatin1String typeMime;
    bool peutInclure;
};

// The order decides the type of a name two rows find, and the numbering of the objects.
constexpr std::array<TypeObjet, 9> TableObjets = {{
    {QLatin1String(".gif"), QLatin1String("image/gif"), true},
    {QLatin1String(".bmp"), QLatin1String("image/x-ms-bmp"), true},
    {QLatin1String(".jpg"), QLatin1String("image/jpeg"), true},
    {QLatin1String(".jpeg"), QLatin1String("image/jpeg"), true},
    {QLatin1String(".tif"), QLatin1String("image/tiff"), true},
    {QLatin1String(".png"), QLatin1String("image/x-png"), true},
    {QLatin1String(".swf"), QLatin1String("application/x-shockwave-flash"), false},
    {QLatin1String(".html"), QLatin1String("html/html"), true},
    {QLatin1String(".htm"), QLatin1String("html/html"), true},
}};

// Lower case one UTF-16 unit at a time, so that positions stay those of the text.
QString minusculesAlignees(const QString& texte)
{
    // QString::toLower may lengthen a text: the dotted capital I (U+0130) becomes two units, and
    // every later position would shift. Halves of surrogate pairs are left alone, as they mean
    // nothing singly.
    QString resultat = texte;
    for (QChar& c : resultat) {
        if (!c.isSurrogate())
            c = c.toLower();
    }
    return resultat;
}

bool estBlanc(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\n');
}

// For an "=" met by the backward scan at position i: the position of a "?" that stands before it
// in the same value (the "=" then belongs to a query string), or -1.
qsizetype pointInterrogationAvant(const QString& texte, qsizetype i, qsizetype debut)
{
    // In "src=a.php?f=b.gif" the "=" before "b" leads back over "f" to the "?", whose position is
    // returned. From the "=" after "src" no "?" is met, so the value starts there.
    for (qsizetype k = i - 1; k > debut; --k) {
        const QChar c = texte.at(k);
        if (c == QLatin1Char('?'))
            return k;
        if (estBlanc(c) || c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('<') ||
            c == QLatin1Char('=') || c == QLatin1Char('('))
            return -1;
    }
    return -1;
}

// Names are compared exactly, so "a.gif" and "A.gif" are two objects. The first entry of a name
// stays, with the type it was found under.
void ajouterObjet(QList<Objet>& objets, Objet objet)
{
    for (const Objet& present : std::as_const(objets)) {
        if (present.Nom == objet.Nom)
            return;
    }
    objets.append(std::move(objet));
}

// Takes each occurrence of one extension in turn. In "!img src="pics/a.gif"" the extension is at
// 16 and ends at 20, the scan back finds the quote at 9, and the name is the 10 characters from
// 10. Both texts must have the same length, since positions found in one index the other.
void extraireType(const QString& texte, const QString& minuscules, const TypeObjet& type,
                  QList<Objet>& objets)
{
    const qsizetype longueurExt = type.extension.size();
    qsizetype debut = 0; // start of the remaining text
    while (debut < texte.size()) {
        const qsizetype pos = minuscules.indexOf(type.extension, debut);
        if (pos < 0)
            return;
        const qsizetype apres = pos + longueurExt;
        // At the end of the text this is a null character, which lies below "A", so a name ending
        // there is still taken. The range from "A" to "z" also holds the underscore and brackets;
        // digits are outside it.
        const QChar suivant = apres < texte.size() ? texte.at(apres) : QChar();
        // ".htm" inside ".html" and ".gif" inside ".gifs" are no match.
        const bool prise = pos > debut && !(suivant >= QLatin1Char('A') && suivant <= QLatin1Char('z'));
        const bool finApostrophe = suivant == QLatin1Char('\'');
        const bool finParenthese = suivant == QLatin1Char(')');

        // After an apostrophe or a parenthesis the name ends with the extension. Otherwise it runs
        // to the next double quote or ">", so that "a.gif?v=2" keeps its query.
        qsizetype fin = apres;
        if (!finApostrophe && !finParenthese) {
            fin = texte.size();
            for (qsizetype k = apres; k < texte.size(); ++k) {
                if (texte.at(k) == QLatin1Char('"') || texte.at(k) == QLatin1Char('>')) {
                    fin = k;
                    break;
                }
            }
        }

        if (prise) {
            qsizetype depart = -1;
            bool sansGuillemets = false;
            qsizetype i = pos - 1;
            while (i > debut) {
                const QChar c = texte.at(i);
                // An apostrophe or parenthesis counts as an opening only when the same kind closes
                // the name; elsewhere it is an ordinary character of it.
                if (c == QLatin1Char('"') || (c == QLatin1Char('\'') && finApostrophe) ||
                    (c == QLatin1Char('(') && finParenthese)) {
                    depart = i + 1;
                    break;
                }
                if (c == QLatin1Char('<'))
                    break;
                if (c == QLatin1Char('=')) {
                    const qsizetype question = pointInterrogationAvant(texte, i, debut);
                    if (question >= 0) {
                        // The scan resumes before the "?", so the name starts at the beginning of
                        // the address and not at its last parameter.
                        i = question - 1;
                        continue;
                    }
                    depart = i + 1;
                    sansGuillemets = true;
                    break;
                }
                --i;
            }
            if (depart >= 0) {
                if (sansGuillemets && !finApostrophe && !finParenthese) {
                    // A value written without quotes also ends at a blank.
                    for (qsizetype k = apres; k < fin; ++k) {
                        if (estBlanc(texte.at(k))) {
                            fin = k;
                            break;
                        }
                    }
                }
                const QString nom = texte.mid(depart, fin - depart);
                const QString nomMinuscule = nom.toLower();
                // A remote object is recorded with its type but never marked as possible to
                // include.
                const bool distant = nomMinuscule.contains(QLatin1String("http:")) ||
                                     nomMinuscule.contains(QLatin1String("https:"));
                ajouterObjet(objets, Objet(nom, type.typeMime.toString(), type.peutInclure && !distant));
            }
        }
        // The search goes on after the end of the value, even for a refused match. This always
        // moves forward, and later backward scans cannot reach into a value already handled.
        debut = fin;
    }
}

// The Messages row of that number; an empty record when there is none.
QSqlRecord lireLigneMessage(SGBD& sgbd, int indiceMessage)
{
    RequeteLiberee requete(sgbd.OuvrirRequeteFormat(
        QStringLiteral("select * from Messages where [Indice Message] = %d"), indiceMessage));
    // A row that exists has fields even when they are all null, so callers can take an empty
    // record as a missing message.
    return requete->Eof() ? QSqlRecord() : requete->Enregistrement();
}

bool estAdresseWeb(const QString& texte)
{
    return texte.startsWith(QLatin1String("http:"), Qt::CaseInsensitive) ||
           texte.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
}

// The path an object reference names, before a relative one is put under the HTML file's folder;
// a web address as it is.
QString cheminDeReference(const QString& reference)
{
    // References are decoded first, because they may stand for line breaks or blanks that the next
    // steps remove. Percent sequences are decoded last, so an encoded blank at the end survives
    // the trimming.
    QString texte = AnalyseurHtml::DecoderReferences(reference);
    texte.remove(QLatin1Char('\r'));
    texte.remove(QLatin1Char('\n'));
    texte = texte.trimmed();
    if (texte.isEmpty() || estAdresseWeb(texte))
        return texte;
    texte.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (texte.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        texte.remove(0, 5);
        // "file:///path" and "file://localhost/path" name a file of this machine.
        if (texte.startsWith(QLatin1String("//"))) {
            // "//localhost/tmp/a.gif" has its third slash at 11 and a host of 9 characters;
            // removing 11 leaves "/tmp/a.gif". Another host is kept, which leaves a "//server/..."
            // network path.
            const qsizetype finHote = texte.indexOf(QLatin1Char('/'), 2);
            const qsizetype longueurHote = (finHote < 0 ? texte.size() : finHote) - 2;
            const QStringView hote = QStringView(texte).sliced(2, longueurHote);
            if (hote.isEmpty() || hote.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
                texte.remove(0, 2 + longueurHote);
        }
    }
    return CorpsHtml::DecoderPourcent(texte);
}

} // namespace

// Text between tags is dropped, so a file name merely shown to the reader is not taken for an
// object. "<b>x</b>" gives "!b!/b"; a "<" that is never closed ends the reading.
QString ConstruireTexteBalises(const QString& corps)
{
    QString texte;
    if (corps.size() <= 3)
        return texte;
    qsizetype position = 0;
    for (;;) {
        const qsizetype ouverture = corps.indexOf(QLatin1Char('<'), position);
        if (ouverture < 0)
            break;
        const qsizetype fermeture = corps.indexOf(QLatin1Char('>'), ouverture + 1);
        if (fermeture < 0)
            break;
        texte += QLatin1Char('!');
        texte += QStringView(corps).sliced(ouverture + 1, fermeture - ouverture - 1);
        position = fermeture;
    }
    return texte;
}

void ExtraireObjetsHtml(const QString& texteBalises, QList<Objet>& objets)
{
    const QString minuscules = minusculesAlignees(texteBalises);
    // Objects come out grouped by extension: a .gif late in the body gets a lower number than a
    // .png before it. Names already in the list are not added again.
    for (const TypeObjet& type : TableObjets)
        extraireType(texteBalises, minuscules, type, objets);
}

QString CheminLocalObjet(const QString& cheminHtml, const QString& reference)
{
    const QString chemin = cheminDeReference(reference);
    if (chemin.isEmpty() || chemin.startsWith(QLatin1Char('/')) || estAdresseWeb(chemin))
        return chemin;
    // No separator is added, so the folder must come with its final one. For "/m/news.html",
    // "img/a.gif" gives "/m/img/a.gif".
    return DonnerDossierDuChemin(cheminHtml) + chemin;
}

bool EstReferenceObjetRelative(const QString& reference)
{
    const QString chemin = cheminDeReference(reference);
    return !chemin.isEmpty() && !chemin.startsWith(QLatin1Char('/')) && !estAdresseWeb(chemin);
}

// False only when the file exists but cannot be read. The early returns with true leave the stored
// rows as they are, whereas a body with tags but no objects has its old rows deleted.
bool SynchroniserObjetsMessage(SGBD& sgbd, const QSqlRecord& ligneMessage)
{
    if (!sgbd.LireBooleen(LireValeurMessage(ligneMessage, QStringLiteral("Msg HTML"))))
        return true;
    const int indiceMessage = LireValeurMessage(ligneMessage, QStringLiteral("Indice Message")).toInt();
    const QString chemin = LireValeurMessage(ligneMessage, QStringLiteral("Chemin Msg HTML")).toString();

    QString corps;
    // Existence is tested before reading, so a missing file gives an empty body and not a failure.
    if (!chemin.isEmpty() && QFileInfo::exists(chemin) && !LireFichierTexte(chemin, corps))
        return false;
    if (corps.isEmpty())
        return true;
    const QString texteBalises = ConstruireTexteBalises(corps);
    if (texteBalises.isEmpty())
        return true;

    QList<Objet> objets;
    // The objects are found before the transaction opens, which keeps it down to the writes.
    ExtraireObjetsHtml(texteBalises, objets);

    TransactionSGBD transaction(sgbd);
    sgbd.ExecuterRequeteFormat(QStringLiteral("delete from ObjetsMessages where [Indice Message] = %d"),
                               indiceMessage);
    for (qsizetype numero = 0; numero < objets.size(); ++numero) {
        const Objet& objet = objets.at(numero);
        // The same value fills [Inclure] and [Possible Inclure]: an object that can be included is
        // included from the start. Rewriting the rows also resets any earlier choice.
        const QString inclure = sgbd.FormaterBooleenSQL(objet.PeutInclure);
        sgbd.ExecuterRequeteFormat(
            QStringLiteral(
                "insert into ObjetsMessages ([Indice Message], [No Objet], [Objet], [Type Objet], "
                "[Inclure], [A Supprimer], [Possible Inclure]) values (%d, %d, %s, %s, %s, %s, %s)"),
            indiceMessage, numero, sgbd.FormaterTexteSQL(objet.Nom.left(LongueurMaxNomObjet)),
            sgbd.FormaterTexteSQL(objet.TypeMime), inclure, sgbd.FormaterBooleenSQL(false), inclure);
    }
    transaction.Valider();
    return true;
}

qint64 CalculerTailleFichiersMessage(SGBD& sgbd, const QSqlRecord& ligneMessage)
{
    qint64 taille = 0;
    // A part counts only when its flag is set; an empty path, a folder or an unreadable file adds
    // 0 instead of failing.
    const auto ajouter = [&](const QString& drapeau, const QString& colonne) {
        if (!sgbd.LireBooleen(LireValeurMessage(ligneMessage, drapeau)))
            return;
        const QFileInfo fichier(LireValeurMessage(ligneMessage, colonne).toString());
        if (fichier.isFile() && fichier.isReadable())
            taille += fichier.size();
    };
    ajouter(QStringLiteral("Msg HTML"), QStringLiteral("Chemin Msg HTML"));
    ajouter(QStringLiteral("Msg TXT"), QStringLiteral("Chemin Msg TXT"));
    return taille;
}

bool SynchroniserObjetsMessage(SGBD& sgbd, int indiceMessage)
{
    const QSqlRecord ligne = lireLigneMessage(sgbd, indiceMessage);
    // A message number without a row counts as success, as there is nothing to synchronise.
    return ligne.isEmpty() || SynchroniserObjetsMessage(sgbd, ligne);
}

qint64 CalculerTailleFichiersMessage(SGBD& sgbd, int indiceMessage)
{
    const QSqlRecord ligne = lireLigneMessage(sgbd, indiceMessage);
    return ligne.isEmpty() ? 0 : CalculerTailleFichiersMessage(sgbd, ligne);
}
