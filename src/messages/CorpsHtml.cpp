/*
 * Converts between file paths and percent-encoded addresses, and rewrites HTML source as text,
 * without parsing it into a tree. RelativiserReferences passes each listed picture through
 * RelativiserReference, which finds the local path, compares it with the HTML file's folder and
 * encodes what remains with EncoderPourcent. CoterValeurs scans the source for unquoted values and
 * edits it in place, moving its start point past each match. RotationSauvegarde only names and
 * makes a copy; its caller moves the counter on.
 */
#include "messages/CorpsHtml.h"

#include "core/Utils.h"
#include "messages/ObjetsMessage.h"
#include "messages/SerialiseurHtml.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

bool AEncoder(uchar octet)
{
    return octet < 32 || octet > 127 || octet == ' ' || octet == '#' || octet == '%' || octet == '*' ||
           octet == '+' || octet == '<' || octet == '>';
}

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit; DecoderPourcent relies on the
// negative value.
int ChiffreHexa(QChar c)
{
    const int valeur = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
    return valeur;
}

// True when the position lies inside a start tag ("<" and a letter, no ">" in between).
bool DansBaliseOuvrante(const QString& source, qsizetype position)
{
    const qsizetype ouverture = source.lastIndexOf(QLatin1Char('<'), position);
    if (ouverture < 0)
        return false;
    const qsizetype fermeture = source.lastIndexOf(QLatin1Char('>'), position);
    if (fermeture > ouverture)
        return false;
    if (ouverture + 1 >= source.size())
        return false;
    return source.at(ouverture + 1).isLetter();
}

} // namespace

QString CorpsHtml::EncoderPourcent(const QString& texte)
{
    QString resultat;
    resultat.reserve(texte.size());
    for (const uchar octet : texte.toUtf8()) {
        // Works on UTF-8 bytes, so "é" becomes "%C3%A9" and a blank "%20". In "%%1" the first "%"
        // is literal and "%1" is the placeholder.
        if (AEncoder(octet))
            resultat += QStringLiteral("%%1").arg(octet, 2, 16, QLatin1Char('0')).toUpper();
        else
            resultat += QLatin1Char(static_cast<char>(octet));
    }
    return resultat;
}

QString CorpsHtml::DecoderPourcent(const QString& texte)
{
    QByteArray octets;
    for (qsizetype i = 0; i < texte.size(); ++i) {
        if (texte.at(i) != QLatin1Char('%')) {
            // A character already beyond ASCII is put back into UTF-8 bytes, so that the whole
            // buffer can be decoded in one go.
            octets += texte.at(i).unicode() < 128 ? QByteArray(1, static_cast<char>(texte.at(i).unicode()))
                                                  : QString(texte.at(i)).toUtf8();
            continue;
        }
        const int haut = i + 1 < texte.size() ? ChiffreHexa(texte.at(i + 1)) : -1;
        const int bas = i + 2 < texte.size() ? ChiffreHexa(texte.at(i + 2)) : -1;
        if (haut >= 0 && bas >= 0 && haut * 16 + bas > 0)
            octets += static_cast<char>(haut * 16 + bas);
        // Both digits are skipped whether or not they were valid: "a%zzb" gives "ab", and a "%"
        // cut short by the end of the text ends the loop.
        i += 2;
    }
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // bytes: "caf%E9" fails as UTF-8 and is read as Windows-1252, "café". hasError means something
    // only after the conversion to QString, which runs the decoder.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString resultat = utf8.decode(octets);
    if (!utf8.hasError())
        return resultat;
    QStringDecoder windows("windows-1252");
    // Latin-1 serves when this Qt build has no converter for Windows-1252.
    return windows.isValid() ? QString(windows.decode(octets)) : QString::fromLatin1(octets);
}

QString CorpsHtml::AdresseObjet(const QString& chemin)
{
    QString absolu = QString(chemin).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!absolu.startsWith(QLatin1Char('/')))
        absolu.prepend(QLatin1Char('/'));
    return QStringLiteral("file://") + EncoderPourcent(absolu);
}

QString CorpsHtml::RelativiserReference(const QString& reference, const QString& cheminHtml)
{
    if (!reference.startsWith(QLatin1String("file:///")))
        return reference;
    const QString chemin = CheminLocalObjet(cheminHtml, reference);
    QString dossier = QFileInfo(cheminHtml).absolutePath();
    // The closing slash keeps "/m/mail" from matching "/m/mailbox/x.png"; the root folder already
    // ends with one.
    if (!dossier.endsWith(QLatin1Char('/')))
        dossier += QLatin1Char('/');
    // Equal sizes mean the reference is the folder itself, which would leave an empty relative
    // path.
    if (!chemin.startsWith(dossier) || chemin.size() == dossier.size())
        return reference;
    return SerialiseurHtml::EncoderTexte(EncoderPourcent(chemin.mid(dossier.size())), true);
}

QString CorpsHtml::RelativiserReferences(const QString& source, const QStringList& images,
                                         const QString& cheminHtml)
{
    QString resultat = source;
    for (const QString& reference : images) {
        const QString relative = RelativiserReference(reference, cheminHtml);
        // The replacement searches for exact text and changes every occurrence, so `images` must
        // spell the references as the source does.
        if (relative != reference)
            resultat.replace(reference, relative);
    }
    return resultat;
}

QString CorpsHtml::CoterValeurs(const QString& source)
{
    // The blank required before the name keeps "data-value=" out; blanks around "=" are accepted.
    static const QRegularExpression attribut(QStringLiteral(R"((?<=\s)value\s*=\s*)"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString resultat = source;
    qsizetype depart = 0;
    while (true) {
        const QRegularExpressionMatch trouve = attribut.match(resultat, depart);
        if (!trouve.hasMatch())
            break;
        const qsizetype debutValeur = trouve.capturedEnd();
        depart = debutValeur;
        if (debutValeur >= resultat.size() || !DansBaliseOuvrante(resultat, trouve.capturedStart()))
            continue;
        const QChar premier = resultat.at(debutValeur);
        if (premier == QLatin1Char('"') || premier == QLatin1Char('\'') || premier == QLatin1Char('>'))
            continue;
        qsizetype fin = debutValeur;
        // A value ends at a blank, at ">" or at "/>", while a slash inside it is kept: value=a/b/>
        // becomes value="a/b"/>.
        while (fin < resultat.size() && !resultat.at(fin).isSpace() && resultat.at(fin) != QLatin1Char('>') &&
               !(resultat.at(fin) == QLatin1Char('/') && fin + 1 < resultat.size() &&
                 resultat.at(fin + 1) == QLatin1Char('>')))
            ++fin;
        // A value running to the end of the text closes no tag: left alone.
        if (fin >= resultat.size())
            continue;
        // The closing quote goes in first, so that debutValeur still holds. In <option value=12>
        // the value spans 14 to 16; the search resumes at 18, just after the new closing quote.
        resultat.insert(fin, QLatin1Char('"'));
        resultat.insert(debutValeur, QLatin1Char('"'));
        depart = fin + 2;
    }
    return resultat;
}

QStringList CorpsHtml::ArgumentsEditeurExterne(const QString& editeur, const QString& cheminHtml)
{
    QStringList arguments;
    const QString majuscules = editeur.toUpper();
    if (majuscules.contains(QStringLiteral("NETSCAPE")) || majuscules.contains(QStringLiteral("NETSCP6")) ||
        majuscules.contains(QStringLiteral("NVU")))
        arguments << QStringLiteral("-edit");
    arguments << DonnerCheminCompletMinuscule(cheminHtml);
    return arguments;
}

int CorpsHtml::TailleHtmlPolice(int indiceItem)
{
    // A negative index, such as the -1 Qt gives when no item is selected, also counts as the
    // default.
    return indiceItem <= 0 ? 3 : indiceItem;
}

bool RotationSauvegarde::Copier(const QString& chemin, const QString& suffixe) const
{
    if (!QFileInfo::exists(chemin))
        return false;
    return CopierFichier(chemin, chemin + suffixe + QString::number(m_valeur));
}
