#include "messages/FusionChamps.h"

#include "core/Windows1252.h"
#include "messages/ChercheurBalises.h"
#include "messages/EnregistrementFusion.h"

#include <QByteArray>
#include <QStringDecoder>

#include <array>

namespace {

// The Latin-1 entities, U+00A0 to U+00FF in order.
constexpr std::array<const char16_t*, 96> EntitesLatin1 = {
    u"&nbsp;",   u"&iexcl;",  u"&cent;",   u"&pound;",  u"&curren;", u"&yen;",    u"&brvbar;", u"&sect;",
    u"&uml;",    u"&copy;",   u"&ordf;",   u"&laquo;",  u"&not;",    u"&shy;",    u"&reg;",    u"&macr;",
    u"&deg;",    u"&plusmn;", u"&sup2;",   u"&sup3;",   u"&acute;",  u"&micro;",  u"&para;",   u"&middot;",
    u"&cedil;",  u"&sup1;",   u"&ordm;",   u"&raquo;",  u"&frac14;", u"&frac12;", u"&frac34;", u"&iquest;",
    u"&Agrave;", u"&Aacute;", u"&Acirc;",  u"&Atilde;", u"&Auml;",   u"&Aring;",  u"&AElig;",  u"&Ccedil;",
    u"&Egrave;", u"&Eacute;", u"&Ecirc;",  u"&Euml;",   u"&Igrave;", u"&Iacute;", u"&Icirc;",  u"&Iuml;",
    u"&ETH;",    u"&Ntilde;", u"&Ograve;", u"&Oacute;", u"&Ocirc;",  u"&Otilde;", u"&Ouml;",   u"&times;",
    u"&Oslash;", u"&Ugrave;", u"&Uacute;", u"&Ucirc;",  u"&Uuml;",   u"&Yacute;", u"&THORN;",  u"&szlig;",
    u"&agrave;", u"&aacute;", u"&acirc;",  u"&atilde;", u"&auml;",   u"&aring;",  u"&aelig;",  u"&ccedil;",
    u"&egrave;", u"&eacute;", u"&ecirc;",  u"&euml;",   u"&igrave;", u"&iacute;", u"&icirc;",  u"&iuml;",
    u"&eth;",    u"&ntilde;", u"&ograve;", u"&oacute;", u"&ocirc;",  u"&otilde;", u"&ouml;",   u"&divide;",
    u"&oslash;", u"&ugrave;", u"&uacute;", u"&ucirc;",  u"&uuml;",   u"&yacute;", u"&thorn;",  u"&yuml;"};

int valeurHexa(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

void ajouterOctets(QString& sortie, QByteArray& octets)
{
    if (octets.isEmpty())
        return;
    bool ascii = true;
    for (char o : std::as_const(octets))
        ascii = ascii && static_cast<unsigned char>(o) < 0x80;
    if (!ascii) {
        // Our editor writes non-ASCII names as UTF-8 escapes; older bodies used the 8-bit code page.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString texte = utf8.decode(octets);
        if (!utf8.hasError()) {
            sortie += texte;
            octets.clear();
            return;
        }
    }
    sortie += DecoderWindows1252(octets);
    octets.clear();
}

// Merges source into sortie. At depth 0 an inserted value is scanned again from its second
// character at depth 1, where values go in as they are and the value's own field is left alone.
void fusionner(const EnregistrementFusion& enr, QStringView source, int profondeur, qsizetype champExclu,
               QString& sortie, QStringList* valeursInserees)
{
    ChercheurBalises chercheur(source);
    const bool crochetPossible = enr.CleAvecCrochet();
    qsizetype copieDepuis = 0;
    qsizetype p = 0;
    while (p < source.size()) {
        p = source.indexOf(QLatin1Char('['), p);
        if (p < 0 || chercheur.AucuneFermetureApres(p))
            break;
        const qsizetype fin = chercheur.Fermeture(p);
        // A name holding another "[" matches no key unless a key holds one.
        if (fin < 0 || (!crochetPossible && chercheur.CrochetInterieur(p, fin))) {
            ++p;
            continue;
        }
        const qsizetype champ = enr.ChercherCle(NormaliserNomBalise(source.sliced(p + 1, fin - p - 1)));
        if (champ < 0 || champ == champExclu) {
            ++p;
            continue;
        }
        sortie += source.sliced(copieDepuis, p - copieDepuis);
        const QString& valeur = enr.Valeur(champ);
        if (valeursInserees)
            valeursInserees->append(valeur);
        if (profondeur == 0 && valeur.size() > 1) {
            sortie += valeur.at(0);
            fusionner(enr, QStringView(valeur).sliced(1), 1, champ, sortie, valeursInserees);
        } else {
            sortie += valeur;
        }
        // After an empty value the scan goes on with the character that followed the tag.
        p = fin + 1;
        copieDepuis = p;
    }
    sortie += source.sliced(copieDepuis);
}

} // namespace

QString DecoderEntitesHtml(const QString& texte)
{
    if (!texte.contains(QLatin1Char('&')))
        return texte;
    QString resultat = texte;
    // One entity after the other: "&amp;lt;" ends as "<" while "&amp;quot;" ends as "&quot;".
    resultat.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    resultat.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    resultat.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    resultat.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    for (qsizetype i = 0; i < qsizetype(EntitesLatin1.size()); ++i) {
        const QStringView entite(EntitesLatin1[i]);
        if (!resultat.contains(entite))
            continue;
        const char16_t code = char16_t(0xA0 + i);
        QString remplacement;
        if (code == 0xA0)
            remplacement = QStringLiteral(" ");
        else if (code == 0xA1)
            remplacement = QStringLiteral("i");
        else if (code != 0xAD)
            remplacement = QString(QChar(code));
        resultat.replace(entite.toString(), remplacement);
    }
    return resultat;
}

QString DecoderPourcentNomBalise(QStringView texte)
{
    QString sortie;
    sortie.reserve(texte.size());
    QByteArray octets;
    qsizetype i = 0;
    while (i < texte.size()) {
        if (texte.at(i) != QLatin1Char('%')) {
            ajouterOctets(sortie, octets);
            sortie += texte.at(i);
            ++i;
            continue;
        }
        const qsizetype pris = qMin<qsizetype>(2, texte.size() - i - 1);
        int valeur = pris > 0 ? 0 : -1;
        for (qsizetype k = 1; k <= pris && valeur >= 0; ++k) {
            const int chiffre = valeurHexa(texte.at(i + k));
            valeur = chiffre < 0 ? -1 : valeur * 16 + chiffre;
        }
        if (valeur >= 1 && valeur <= 255)
            octets.append(char(valeur));
        i += 1 + pris;
    }
    ajouterOctets(sortie, octets);
    return sortie;
}

QString NormaliserNomBalise(QStringView nomBrut)
{
    QString nom = nomBrut.toString();
    nom.remove(QLatin1Char('\r'));
    nom.remove(QLatin1Char('\n'));
    if (nom.contains(QLatin1Char('%')))
        nom = DecoderPourcentNomBalise(nom);
    nom = DecoderEntitesHtml(nom);
    nom.remove(QLatin1Char(' '));
    return nom;
}

void FusionnerChampsWide(const EnregistrementFusion& enregistrement, QString& texte)
{
    if (!texte.contains(QLatin1Char('[')))
        return;
    QString sortie;
    sortie.reserve(texte.size());
    fusionner(enregistrement, texte, 0, -1, sortie, nullptr);
    texte = std::move(sortie);
}

void FusionnerChampsWide(const EnregistrementFusion& enregistrement, QString& texte,
                         QStringList& valeursInserees)
{
    QString sortie;
    sortie.reserve(texte.size());
    fusionner(enregistrement, texte, 0, -1, sortie, &valeursInserees);
    texte = std::move(sortie);
}

void FusionnerChamps(const EnregistrementFusion& enregistrement, QString& texte)
{
    FusionnerChampsWide(enregistrement, texte);
}

QString FusionnerCheminPieceJointe(const EnregistrementFusion& enregistrement, const QString& chemin,
                                   bool& refuse)
{
    QString resultat = chemin;
    QStringList valeurs;
    FusionnerChampsWide(enregistrement, resultat, valeurs);
    refuse = false;
    for (const QString& valeur : std::as_const(valeurs)) {
        if (valeur.contains(QLatin1Char('/')) || valeur.contains(QLatin1Char('\\')) ||
            valeur.contains(QLatin1String("..")))
            refuse = true;
    }
    return resultat;
}
