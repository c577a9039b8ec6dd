/*
 * Turns HTML text into a tree of nodes and refuses no input: a "<" that opens nothing becomes
 * text, and an unclosed construct runs to the end. Analyser evens out the line ends and hands the
 * text to Lecteur, which goes through it once with m_pos and keeps the chain of open elements in
 * m_pile. A start tag adds its node to the innermost open element, an end tag cuts the chain back,
 * and text and attribute values pass through DecoderReferences. Images walks a finished tree to
 * gather picture references.
 */
#include "messages/AnalyseurHtml.h"

#include "messages/EntitesHtml.h"

#include <QSet>

namespace {

// ASCII letters only: a tag name has to start with one, so "<3" stays text.
bool estLettre(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Narrower than QChar::isSpace: a no-break space, for instance, does not separate attributes.
bool estBlanc(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Elements whose open instance a new start tag of the key closes first (implied end tags).
bool fermePar(const QString& ouvert, const QString& nouveau)
{
    static const QSet<QString> blocs = {
        QStringLiteral("p"),          QStringLiteral("div"), QStringLiteral("table"), QStringLiteral("ul"),
        QStringLiteral("ol"),         QStringLiteral("h1"),  QStringLiteral("h2"),    QStringLiteral("h3"),
        QStringLiteral("h4"),         QStringLiteral("h5"),  QStringLiteral("h6"),    QStringLiteral("pre"),
        QStringLiteral("blockquote"), QStringLiteral("hr"),  QStringLiteral("form"),  QStringLiteral("dl")};
    // Both names are expected in lower case. ouvrir asks only about the innermost open element, so
    // in "<p><b>x<div>" the open b keeps the p from being closed.
    if (ouvert == u"p")
        return blocs.contains(nouveau);
    if (ouvert == u"li")
        return nouveau == u"li";
    if (ouvert == u"option")
        return nouveau == u"option";
    // A new row closes the open cell here, then the loop in ouvrir asks again and closes the old
    // row.
    if (ouvert == u"td" || ouvert == u"th")
        return nouveau == u"td" || nouveau == u"th" || nouveau == u"tr";
    if (ouvert == u"tr")
        return nouveau == u"tr";
    return false;
}

class Lecteur
{
public:
    explicit Lecteur(QStringView texte) : m_texte(texte)
    {
        m_document = std::make_unique<NoeudHtml>();
        // The document stays at the bottom of the pile for the whole reading, so courant() has a
        // node to return even after surplus end tags.
        m_pile.push_back(m_document.get());
    }

    std::unique_ptr<NoeudHtml> Lire()
    {
        // Each turn moves m_pos forward by at least one character, which is what ends the loop.
        while (m_pos < m_texte.size()) {
            if (m_texte[m_pos] == u'<' && lireBalise())
                continue;
            lireTexte();
        }
        // Gives the tree away, so a Lecteur can be read once.
        return std::move(m_document);
    }

private:
    NoeudHtml& courant() { return *m_pile.back(); }

    NoeudHtml& ajouter(NoeudHtml::Type type)
    {
        auto noeud = std::make_unique<NoeudHtml>();
        noeud->type = type;
        NoeudHtml& ref = *noeud;
        courant().enfants.push_back(std::move(noeud));
        // The reference stays valid after later additions: enfants holds pointers, and the node
        // itself does not move when the vector grows.
        return ref;
    }

    void ajouterTexte(QStringView brut, bool decoder)
    {
        if (brut.isEmpty())
            return;
        const QString texte = decoder ? AnalyseurHtml::DecoderReferences(brut) : brut.toString();
        NoeudHtml& parent = courant();
        // Adjacent pieces join into one node. "a < b" is read as "a " and "< b", because the "<"
        // opens nothing, yet ends up as a single text.
        if (!parent.enfants.empty() && parent.enfants.back()->type == NoeudHtml::Type::Texte) {
            parent.enfants.back()->texte += texte;
            return;
        }
        ajouter(NoeudHtml::Type::Texte).texte = texte;
    }

    // Text up to the next "<" that opens something.
    void lireTexte()
    {
        // Starts one character on, since the one at m_pos is already known to be text; if it is a
        // "<" that opens nothing, stopping on it again would loop forever.
        qsizetype fin = m_pos + 1;
        while (fin < m_texte.size() && m_texte[fin] != u'<')
            ++fin;
        ajouterTexte(m_texte.sliced(m_pos, fin - m_pos), true);
        m_pos = fin;
    }

    // A tag, comment or declaration at m_pos; false when the "<" opens none (it is then text).
    bool lireBalise()
    {
        const QStringView reste = m_texte.sliced(m_pos);
        // Has to be tested before "<!", which would also match a comment and end it at the first
        // ">".
        if (reste.startsWith(u"<!--")) {
            qsizetype fin = reste.indexOf(u"-->", 4);
            ajouter(NoeudHtml::Type::Commentaire).texte =
                reste.sliced(4, (fin < 0 ? reste.size() : fin) - 4).toString();
            m_pos += fin < 0 ? reste.size() : fin + 3;
            return true;
        }
        if (reste.startsWith(u"<!") || reste.startsWith(u"<?")) {
            const qsizetype fin = reste.indexOf(u'>');
            const qsizetype longueur = fin < 0 ? reste.size() : fin;
            // Keeps the mark after the "<" but drops both angle brackets: "<!DOCTYPE html>" is
            // stored as "!DOCTYPE html".
            ajouter(NoeudHtml::Type::Declaration).texte = reste.sliced(1, longueur - 1).toString();
            m_pos += fin < 0 ? reste.size() : fin + 1;
            return true;
        }
        if (reste.size() > 2 && reste[1] == u'/' && estLettre(reste[2]))
            return lireFin();
        if (reste.size() > 1 && estLettre(reste[1]))
            return lireDebut();
        return false;
    }

    QString lireNom(QStringView reste, qsizetype& i)
    {
        const qsizetype debut = i;
        // An "=" is accepted as the first character so that a stray one still gets consumed;
        // otherwise lireDebut would not move on.
        while (i < reste.size() && !estBlanc(reste[i]) && reste[i] != u'>' && reste[i] != u'/' &&
               (i == debut || reste[i] != u'='))
            ++i;
        return reste.sliced(debut, i - debut).toString();
    }

    bool lireFin()
    {
        const QStringView reste = m_texte.sliced(m_pos);
        qsizetype i = 2;
        const QString nom = lireNom(reste, i).toLower();
        const qsizetype fin = reste.indexOf(u'>', i);
        m_pos += fin < 0 ? reste.size() : fin + 1;
        // Looks outwards for the nearest open element of that name and closes it with everything
        // inside it. The document at index 0 is left out, and an end tag without a match changes
        // nothing. Cutting the pile frees no node, as the parents own them.
        for (qsizetype n = qsizetype(m_pile.size()) - 1; n > 0; --n) {
            if (m_pile[n]->nom.toLower() == nom) {
                m_pile.resize(n);
                break;
            }
        }
        return true;
    }

    bool lireDebut()
    {
        const QStringView reste = m_texte.sliced(m_pos);
        qsizetype i = 1;
        auto element = std::make_unique<NoeudHtml>();
        element->type = NoeudHtml::Type::Element;
        element->nom = lireNom(reste, i);
        bool fermee = false;
        while (i < reste.size()) {
            while (i < reste.size() && (estBlanc(reste[i]) || reste[i] == u'/')) {
                // Holds whether the last character skipped was a slash, so "<br/>" counts as
                // closed by itself while a slash followed by a blank does not.
                fermee = reste[i] == u'/';
                ++i;
            }
            if (i >= reste.size() || reste[i] == u'>')
                break;
            fermee = false;
            NoeudHtml::Attribut attribut;
            attribut.nom = lireNom(reste, i);
            // Looks past blanks for an "=" without moving i, so "a = b" is one attribute and "a b"
            // is two. Without an "=" valeur stays unset, which differs from the empty value of
            // alt="".
            qsizetype j = i;
            while (j < reste.size() && estBlanc(reste[j]))
                ++j;
            if (j < reste.size() && reste[j] == u'=') {
                i = j + 1;
                while (i < reste.size() && estBlanc(reste[i]))
                    ++i;
                attribut.valeur = AnalyseurHtml::DecoderReferences(lireValeur(reste, i));
            }
            element->attributs.append(attribut);
        }
        // m_pos must be past the ">" before ouvrir runs, because ouvrir reads the content of
        // script and style from there.
        m_pos += qMin(i + 1, reste.size());
        ouvrir(std::move(element), fermee);
        return true;
    }

    QStringView lireValeur(QStringView reste, qsizetype& i)
    {
        // A ">" between quotes belongs to the value. If the closing quote is missing, the value
        // takes the rest of the text.
        if (i < reste.size() && (reste[i] == u'"' || reste[i] == u'\'')) {
            const QChar guillemet = reste[i];
            qsizetype fin = reste.indexOf(guillemet, i + 1);
            if (fin < 0)
                fin = reste.size();
            const QStringView valeur = reste.sliced(i + 1, fin - i - 1);
            i = qMin(fin + 1, reste.size());
            return valeur;
        }
        const qsizetype debut = i;
        // A slash does not end an unquoted value: in "<a href=x/>" the value is "x/" and the
        // element stays open.
        while (i < reste.size() && !estBlanc(reste[i]) && reste[i] != u'>')
            ++i;
        return reste.sliced(debut, i - debut);
    }

    void ouvrir(std::unique_ptr<NoeudHtml> element, bool fermee)
    {
        const QString nom = element->nom.toLower();
        while (m_pile.size() > 1 && fermePar(courant().nom.toLower(), nom))
            m_pile.pop_back();
        // Taken before the move; the address remains good because only the ownership changes
        // hands.
        NoeudHtml* ref = element.get();
        courant().enfants.push_back(std::move(element));
        if (AnalyseurHtml::EstVide(nom) || fermee)
            return;
        if (AnalyseurHtml::EstTexteBrut(nom)) {
            const QString fermeture = QStringLiteral("</") + nom;
            qsizetype fin = m_texte.sliced(m_pos).toString().toLower().indexOf(fermeture);
            const qsizetype longueur = fin < 0 ? m_texte.size() - m_pos : fin;
            // On the pile just long enough for ajouterTexte to use it as the parent. The content
            // is stored undecoded and tags inside it are not read; without an end tag it runs to
            // the end of the text.
            m_pile.push_back(ref);
            ajouterTexte(m_texte.sliced(m_pos, longueur), false);
            m_pile.pop_back();
            m_pos += longueur;
            if (fin >= 0) {
                const qsizetype chevron = m_texte.indexOf(u'>', m_pos);
                m_pos = chevron < 0 ? m_texte.size() : chevron + 1;
            }
            return;
        }
        m_pile.push_back(ref);
    }

    QStringView m_texte;
    qsizetype m_pos = 0;
    std::unique_ptr<NoeudHtml> m_document;
    std::vector<NoeudHtml*> m_pile;
};

void collecterImages(const NoeudHtml& noeud, QStringList& images)
{
    if (noeud.type == NoeudHtml::Type::Element) {
        const bool image = noeud.nom.compare(QStringLiteral("img"), Qt::CaseInsensitive) == 0;
        for (const auto& a : noeud.attributs) {
            // Skips attributes with no value or an empty one, so the list holds no blank entries.
            if (!a.valeur || a.valeur->isEmpty())
                continue;
            if ((image && a.nom.compare(QStringLiteral("src"), Qt::CaseInsensitive) == 0) ||
                a.nom.compare(QStringLiteral("background"), Qt::CaseInsensitive) == 0)
                images << *a.valeur;
        }
    }
    // Children come after their parent's attributes, so the list follows document order; a picture
    // used twice is listed twice.
    for (const auto& enfant : noeud.enfants)
        collecterImages(*enfant, images);
}

} // namespace

std::unique_ptr<NoeudHtml> AnalyseurHtml::Analyser(QStringView texte)
{
    // Line ends read as a browser reads them: CR LF and a lone CR become LF.
    QString lignes = texte.toString();
    // The pair goes first; replacing lone CRs first would turn each CR LF into two line ends.
    // References are decoded later, so "&#13;" still yields a CR.
    lignes.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lignes.replace(u'\r', u'\n');
    return Lecteur(lignes).Lire();
}

// One pass that does not look at its own output again: "&#38;lt;" becomes "&lt;" and not "<".
QString AnalyseurHtml::DecoderReferences(QStringView texte)
{
    QString resultat;
    resultat.reserve(texte.size());
    qsizetype i = 0;
    while (i < texte.size()) {
        const QChar c = texte[i];
        if (c != u'&') {
            resultat += c;
            ++i;
            continue;
        }
        constexpr qsizetype LongueurMax = 10;
        // The window counts the "&" and the ";", so up to eight characters fit between them;
        // "&#1114111;", the highest code point in decimal, fills it exactly.
        const qsizetype pointVirgule = texte.sliced(i, qMin(LongueurMax, texte.size() - i)).indexOf(u';');
        char32_t code = 0;
        if (pointVirgule > 1) {
            const QStringView nom = texte.sliced(i + 1, pointVirgule - 1);
            if (nom.startsWith(u'#')) {
                bool ok = false;
                const uint valeur = nom.size() > 1 && (nom[1] == u'x' || nom[1] == u'X')
                                        ? nom.sliced(2).toUInt(&ok, 16)
                                        : nom.sliced(1).toUInt(&ok, 10);
                // Surrogates and values above 0x10FFFF are not characters. With code left at 0 the
                // reference stays as written.
                if (ok && valeur > 0 && valeur <= 0x10FFFF && (valeur < 0xD800 || valeur > 0xDFFF))
                    code = valeur;
            } else {
                code = EntitesHtml::Code(nom);
            }
        }
        // Only the "&" is copied and the scan resumes right after it, so a later reference within
        // the same window is still found.
        if (code == 0) {
            resultat += c;
            ++i;
            continue;
        }
        // Code points above 0xFFFF take two QChars, hence fromUcs4.
        resultat += QString::fromUcs4(&code, 1);
        i += pointVirgule + 1;
    }
    return resultat;
}

// Expects a lower-case name, as ouvrir passes it; "BR" would not be found. Elements listed here
// never go on the pile, so they get no children.
bool AnalyseurHtml::EstVide(const QString& nomMinuscule)
{
    static const QSet<QString> vides = {
        QStringLiteral("area"), QStringLiteral("base"),  QStringLiteral("basefont"), QStringLiteral("br"),
        QStringLiteral("col"),  QStringLiteral("embed"), QStringLiteral("frame"),    QStringLiteral("hr"),
        QStringLiteral("img"),  QStringLiteral("input"), QStringLiteral("isindex"),  QStringLiteral("link"),
        QStringLiteral("meta"), QStringLiteral("param"), QStringLiteral("source"),   QStringLiteral("track"),
        QStringLiteral("wbr")};
    return vides.contains(nomMinuscule);
}

bool AnalyseurHtml::EstTexteBrut(const QString& nomMinuscule)
{
    return nomMinuscule == u"script" || nomMinuscule == u"style";
}

QStringList AnalyseurHtml::Images(const NoeudHtml& document)
{
    QStringList images;
    collecterImages(document, images);
    return images;
}
