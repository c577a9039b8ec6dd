#include "messages/FusionChamps.h"

#include "core/Windows1252.h"
#include "messages/ChercheurBalises.h"
#include "messages/EnregistrementFusion.h"
#include "messages/EntitesHtml.h"

#include <QByteArray>
#include <QDir>
#include <QStringDecoder>

#include <QHash>
#include <QVarLengthArray>

#include <array>
#include <optional>

namespace {

// The entity that the text right after a "&" names among "&lt;", "&gt;" and the Latin-1 ones: its
// replacement and the length of the name with its ";".
std::optional<QString> entiteApresEsperluette(QStringView texte, qsizetype& longueur)
{
    static const QHash<QString, QString> entites = [] {
        QHash<QString, QString> table;
        table.insert(QStringLiteral("lt"), QStringLiteral("<"));
        table.insert(QStringLiteral("gt"), QStringLiteral(">"));
        for (qsizetype i = 0; i < qsizetype(EntitesHtml::Latin1.size()); ++i) {
            const QStringView entite(EntitesHtml::Latin1[i]);
            const char16_t code = char16_t(0xA0 + i);
            QString remplacement;
            if (code == 0xA0)
                remplacement = QStringLiteral(" ");
            else if (code == 0xA1)
                remplacement = QStringLiteral("i");
            else if (code != 0xAD)
                remplacement = QString(QChar(code));
            table.insert(entite.sliced(1, entite.size() - 2).toString(), remplacement);
        }
        return table;
    }();
    constexpr qsizetype LongueurMaxNomEntite = 6;
    const qsizetype pointVirgule = texte.left(LongueurMaxNomEntite + 1).indexOf(QLatin1Char(';'));
    if (pointVirgule < 2)
        return std::nullopt;
    const auto trouvee = entites.constFind(texte.left(pointVirgule).toString());
    if (trouvee == entites.constEnd())
        return std::nullopt;
    longueur = pointVirgule + 1;
    return trouvee.value();
}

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

// Where a value went in the merged text: [debut, fin).
struct Plage
{
    qsizetype debut;
    qsizetype fin;
};

bool estSeparateur(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// The path with "/" for both separators, its "." and ".." parts resolved.
QString cheminNet(QStringView chemin)
{
    QString net = chemin.toString();
    net.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(net);
}

// Merges source into sortie. At depth 0 an inserted value is scanned again from its second
// character at depth 1, where values go in as they are and the value's own field is left alone.
// The field each raw tag name of one merge gives: a body repeats its few tags many times, and each
// distinct name is normalised and looked up once.
// The field of each raw tag name met in one body. A body holds few distinct names, which a short
// list finds faster than a hash does (hashing a name cost half of a merge); past them the hash
// keeps bodies of many names linear.
class ChampsParNomBrut
{
public:
    // The field found for `nom`, looked up with `chercher` the first time.
    template <typename Chercher> qsizetype Champ(QStringView nom, Chercher&& chercher)
    {
        for (const auto& [connu, champ] : m_premiers)
            if (connu.size() == nom.size() && connu == nom)
                return champ;
        if (const auto trouve = m_autres.constFind(nom); trouve != m_autres.constEnd())
            return trouve.value();
        const qsizetype champ = chercher();
        if (m_premiers.size() < MaxPremiers)
            m_premiers.append({nom, champ});
        else
            m_autres.insert(nom, champ);
        return champ;
    }

private:
    static constexpr qsizetype MaxPremiers = 16;
    QVarLengthArray<std::pair<QStringView, qsizetype>, MaxPremiers> m_premiers;
    QHash<QStringView, qsizetype> m_autres;
};

void fusionner(const EnregistrementFusion& enr, QStringView source, int profondeur, qsizetype champExclu,
               QString& sortie, QStringList* valeursInserees, ChampsParNomBrut& connus,
               QList<Plage>* plages = nullptr)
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
        const QStringView brut = source.sliced(p + 1, fin - p - 1);
        const qsizetype champ =
            connus.Champ(brut, [&] { return enr.ChercherCle(NormaliserNomBalise(brut)); });
        if (champ < 0 || champ == champExclu) {
            ++p;
            continue;
        }
        sortie += source.sliced(copieDepuis, p - copieDepuis);
        const QString& valeur = enr.Valeur(champ);
        if (valeursInserees)
            valeursInserees->append(valeur);
        const qsizetype debutValeur = sortie.size();
        if (profondeur == 0 && valeur.size() > 1) {
            sortie += valeur.at(0);
            fusionner(enr, QStringView(valeur).sliced(1), 1, champ, sortie, valeursInserees, connus);
        } else {
            sortie += valeur;
        }
        if (plages)
            plages->append({debutValeur, sortie.size()});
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
    // One scan that gives what replacing one entity after the other gives: "&quot;" first, then
    // "&amp;", whose "&" may start one of the later entities ("&amp;lt;" ends as "<" while
    // "&amp;quot;" ends as "&quot;").
    QString resultat;
    resultat.reserve(texte.size());
    const QStringView source(texte);
    qsizetype i = 0;
    while (i < source.size()) {
        if (source.at(i) != QLatin1Char('&')) {
            resultat += source.at(i++);
            continue;
        }
        const QStringView reste = source.sliced(i);
        if (reste.startsWith(u"&quot;")) {
            resultat += QLatin1Char('"');
            i += 6;
            continue;
        }
        if (reste.startsWith(u"&amp;")) {
            i += 5;
            qsizetype longueur = 0;
            const std::optional<QString> suite = entiteApresEsperluette(source.sliced(i), longueur);
            if (suite) {
                resultat += *suite;
                i += longueur;
            } else {
                resultat += QLatin1Char('&');
            }
            continue;
        }
        qsizetype longueur = 0;
        const std::optional<QString> entite = entiteApresEsperluette(reste.sliced(1), longueur);
        if (entite) {
            resultat += *entite;
            i += 1 + longueur;
        } else {
            resultat += QLatin1Char('&');
            ++i;
        }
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
    ChampsParNomBrut connus;
    fusionner(enregistrement, texte, 0, -1, sortie, nullptr, connus);
    texte = std::move(sortie);
}

void FusionnerChampsWide(const EnregistrementFusion& enregistrement, QString& texte,
                         QStringList& valeursInserees)
{
    QString sortie;
    sortie.reserve(texte.size());
    ChampsParNomBrut connus;
    fusionner(enregistrement, texte, 0, -1, sortie, &valeursInserees, connus);
    texte = std::move(sortie);
}

void FusionnerChamps(const EnregistrementFusion& enregistrement, QString& texte)
{
    FusionnerChampsWide(enregistrement, texte);
}

QString FusionnerCheminPieceJointe(const EnregistrementFusion& enregistrement, const QString& chemin,
                                   bool& refuse)
{
    QString resultat;
    resultat.reserve(chemin.size());
    QStringList valeurs;
    QList<Plage> plages;
    ChampsParNomBrut connus;
    fusionner(enregistrement, chemin, 0, -1, resultat, &valeurs, connus, &plages);
    refuse = false;
    for (const QString& valeur : std::as_const(valeurs)) {
        if (valeur.contains(QLatin1Char('/')) || valeur.contains(QLatin1Char('\\')) ||
            valeur.contains(QLatin1String("..")))
            refuse = true;
    }
    // Values that are harmless alone may still combine ("." next to "."): no part of the merged path
    // that a value wrote to may be "..", and the path must stay in the folder that the text before
    // the first value names.
    qsizetype debutPartie = 0;
    for (qsizetype i = 0; i <= resultat.size() && !refuse; ++i) {
        if (i < resultat.size() && !estSeparateur(resultat.at(i)))
            continue;
        const QStringView partie = QStringView(resultat).sliced(debutPartie, i - debutPartie);
        if (partie == u"..") {
            for (const Plage& plage : std::as_const(plages))
                refuse = refuse || (plage.debut < i && plage.fin > debutPartie);
        }
        debutPartie = i + 1;
    }
    if (!refuse && !plages.isEmpty()) {
        const QStringView fixe = QStringView(resultat).left(plages.first().debut);
        qsizetype separateur = fixe.size() - 1;
        while (separateur >= 0 && !estSeparateur(fixe.at(separateur)))
            --separateur;
        if (separateur >= 0) {
            QString dossier = cheminNet(fixe.left(separateur + 1));
            if (!dossier.endsWith(QLatin1Char('/')))
                dossier += QLatin1Char('/');
            refuse = !(cheminNet(resultat) + QLatin1Char('/')).startsWith(dossier);
        }
    }
    return resultat;
}
