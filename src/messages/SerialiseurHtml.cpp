/*
 * Turns a tree of parsed nodes back into HTML text by a recursive walk that appends to one output
 * string. ecrireEnfants first drops the blank texts the layout replaces, then starts a new line
 * before each block; ecrireNoeud sorts the nodes by type, and ecrireElement writes tags and
 * attributes before going back to ecrireEnfants one level deeper. Text and attribute values pass
 * through EncoderTexte, while comments, declarations and raw-text contents are copied as they
 * stand. Once inside pre or textarea, a flag handed down the recursion turns off both the dropping
 * of blanks and the new lines.
 */
#include "messages/SerialiseurHtml.h"

#include "messages/AnalyseurHtml.h"
#include "messages/EntitesHtml.h"

#include <QRegularExpression>
#include <QSet>

namespace {

constexpr int Retrait = 2;

// U+00A0 is not in the list, so a cell holding one non-breaking space counts as filled and is
// written out again as "&nbsp;".
bool estBlanc(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// An empty text also gives true, as std::all_of finds nothing against it.
bool blancSeulement(const QString& texte)
{
    return std::all_of(texte.cbegin(), texte.cend(), estBlanc);
}

QString sansBlancsFinaux(const QString& texte)
{
    qsizetype fin = texte.size();
    while (fin > 0 && estBlanc(texte[fin - 1]))
        --fin;
    return texte.left(fin);
}

QString minuscule(const NoeudHtml& noeud)
{
    return noeud.nom.toLower();
}

// A null pointer stands for a missing neighbour and is no block, so the blank in "<b> </b>" is
// kept. Texts and comments are no blocks either.
bool estBloc(const NoeudHtml* noeud)
{
    if (!noeud)
        return false;
    if (noeud->type == NoeudHtml::Type::Declaration)
        return true;
    return noeud->type == NoeudHtml::Type::Element && SerialiseurHtml::EstBloc(minuscule(*noeud));
}

// Elements that show nothing when empty: they get a non-breaking space.
bool recoitEspace(const QString& nom)
{
    return nom == u"td" || nom == u"th" || nom == u"p";
}

bool estPreformate(const QString& nom)
{
    return nom == u"pre" || nom == u"textarea";
}

class Ecrivain
{
public:
    // Meant for one call per object: m_sortie is not emptied first, so a second call would append
    // to the first result. An empty document gives a single line break.
    QString Ecrire(const NoeudHtml& document)
    {
        ecrireEnfants(document, 0, false, true);
        // At the root each child is preceded by a line break, which would leave an empty line at
        // the top.
        if (m_sortie.startsWith(u'\n'))
            m_sortie.remove(0, 1);
        m_sortie += u'\n';
        return m_sortie;
    }

private:
    void nouvelleLigne(int niveau)
    {
        m_sortie += u'\n';
        m_sortie += QString(niveau * Retrait, u' ');
    }

    // True when at least one child was laid out as a block, so that the closing tag goes on a line
    // of its own.
    bool ecrireEnfants(const NoeudHtml& parent, int niveau, bool preformate, bool racine)
    {
        // The children that are written, whitespace between blocks left out.
        std::vector<const NoeudHtml*> gardes;
        const auto& enfants = parent.enfants;
        for (size_t i = 0; i < enfants.size(); ++i) {
            const NoeudHtml* enfant = enfants[i].get();
            // Between "<tr>" and "<td>" a blank is only layout and is dropped; in "<b>a</b>
            // <i>b</i>" it separates two words and stays. The neighbours are taken from the full
            // list of children, not from those already kept.
            if (!preformate && enfant->type == NoeudHtml::Type::Texte && blancSeulement(enfant->texte)) {
                const NoeudHtml* avant = i > 0 ? enfants[i - 1].get() : nullptr;
                const NoeudHtml* apres = i + 1 < enfants.size() ? enfants[i + 1].get() : nullptr;
                if (racine || enfant->texte.isEmpty() || estBloc(avant) || estBloc(apres))
                    continue;
            }
            gardes.push_back(enfant);
        }
        bool dernierBloc = false;
        for (size_t i = 0; i < gardes.size(); ++i) {
            const NoeudHtml& enfant = *gardes[i];
            // At the root even a text or an inline element gets its own line. Deeper down, inline
            // content after a block stays on the line of that block's closing tag.
            const bool bloc = !preformate && (racine || estBloc(&enfant));
            if (bloc)
                nouvelleLigne(niveau);
            // Trimming before a block keeps the result stable: "a<div>" is written as "a", a line
            // break and "<div>", and on the next reading that break belongs to the text "a". Left
            // in, it would add one more line at each pass.
            if (enfant.type == NoeudHtml::Type::Texte && !preformate) {
                const bool avantBloc = (i + 1 < gardes.size() && estBloc(gardes[i + 1])) ||
                                       (i + 1 == gardes.size() && fermeeSurSaLigne(gardes));
                ecrireTexte(enfant, avantBloc);
            } else {
                ecrireNoeud(enfant, niveau, preformate);
            }
            // Overwritten for each child, so the result speaks of the last one only: in
            // "<div><p>a</p>b</div>" the closing tag follows "b" directly, since a break there
            // would become part of that text.
            dernierBloc = bloc;
        }
        return dernierBloc;
    }

    // The parent's closing tag goes on its own line when its last child is a block.
    static bool fermeeSurSaLigne(const std::vector<const NoeudHtml*>& gardes)
    {
        return !gardes.empty() && estBloc(gardes.back());
    }

    void ecrireTexte(const NoeudHtml& noeud, bool avantBloc)
    {
        // Trailing whitespace before a block shows nothing; the layout puts its own line there.
        m_sortie +=
            SerialiseurHtml::EncoderTexte(avantBloc ? sansBlancsFinaux(noeud.texte) : noeud.texte, false);
    }

    void ecrireNoeud(const NoeudHtml& noeud, int niveau, bool preformate)
    {
        switch (noeud.type) {
        case NoeudHtml::Type::Document:
            ecrireEnfants(noeud, niveau, preformate, true);
            return;
        // Reached for preformatted text only, which keeps its trailing blanks; other text goes
        // through ecrireTexte.
        case NoeudHtml::Type::Texte:
            m_sortie += SerialiseurHtml::EncoderTexte(noeud.texte, false);
            return;
        case NoeudHtml::Type::Commentaire:
            m_sortie += QStringLiteral("<!--") + noeud.texte + QStringLiteral("-->");
            return;
        case NoeudHtml::Type::Declaration:
            m_sortie += u'<' + noeud.texte + u'>';
            return;
        case NoeudHtml::Type::Element:
            ecrireElement(noeud, niveau, preformate);
            return;
        }
    }

    void ecrireElement(const NoeudHtml& noeud, int niveau, bool preformate)
    {
        const QString nom = minuscule(noeud);
        m_sortie += u'<' + nom;
        for (const auto& attribut : noeud.attributs) {
            const QString nomAttribut = attribut.nom.toLower();
            // Only an absent value is replaced by the name; a value that is present but empty, as
            // in alt="", stays empty.
            QString valeur = attribut.valeur.value_or(nomAttribut);
            // Done before encoding: the ";" that ends "&quot;" would otherwise look like the start
            // of a new property.
            if (nomAttribut == u"style")
                valeur = SerialiseurHtml::StyleMinuscule(valeur);
            m_sortie += u' ' + nomAttribut + QStringLiteral("=\"") +
                        SerialiseurHtml::EncoderTexte(valeur, true) + u'"';
        }
        if (AnalyseurHtml::EstVide(nom)) {
            m_sortie += QStringLiteral(" />");
            return;
        }
        m_sortie += u'>';
        // Browsers do not decode character references in raw text, so encoding "a < b" in a script
        // would break it.
        if (AnalyseurHtml::EstTexteBrut(nom)) {
            for (const auto& enfant : noeud.enfants)
                m_sortie += enfant->texte;
        } else if (recoitEspace(nom) &&
                   std::all_of(noeud.enfants.cbegin(), noeud.enfants.cend(), [](const auto& e) {
                       return e->type == NoeudHtml::Type::Texte && blancSeulement(e->texte);
                   })) {
            // Takes the place of the contents: "<td></td>" and "<td> </td>" both become
            // "<td>&nbsp;</td>". A cell with an image or even a comment does not come here.
            m_sortie += QStringLiteral("&nbsp;");
        } else if (ecrireEnfants(noeud, niveau + 1, preformate || estPreformate(nom), false)) {
            // Back at the element's own depth: with a table at level 0, its "<tr>" and "</tr>"
            // stand 2 spaces in and its "<td>" 4, while "</td>" follows the cell's text directly.
            nouvelleLigne(niveau);
        }
        m_sortie += QStringLiteral("</") + nom + u'>';
    }

    QString m_sortie;
};

} // namespace

QString SerialiseurHtml::Serialiser(const NoeudHtml& document)
{
    return Ecrivain().Ecrire(document);
}

QString SerialiseurHtml::Normaliser(const QString& source)
{
    return Serialiser(*AnalyseurHtml::Analyser(source));
}

QString SerialiseurHtml::EncoderTexte(QStringView texte, bool attribut)
{
    QString resultat;
    resultat.reserve(texte.size() + texte.size() / 8);
    // Going by whole code points makes one reference of a surrogate pair: U+1F600 without a name
    // gives "&#128512;", not two halves. Each "continue" goes on to the next character, so only
    // code points without a case of their own reach the tests below.
    for (const char32_t code : texte.toUcs4()) {
        switch (code) {
        case U'&':
            resultat += QStringLiteral("&amp;");
            continue;
        case U'<':
            resultat += QStringLiteral("&lt;");
            continue;
        case U'>':
            resultat += QStringLiteral("&gt;");
            continue;
        case U'"':
            resultat += attribut ? QStringLiteral("&quot;") : QStringLiteral("\"");
            continue;
        case 0xA0:
            resultat += QStringLiteral("&nbsp;");
            continue;
        default:
            break;
        }
        if (code <= 0xFF) {
            resultat += QChar(char16_t(code));
            continue;
        }
        const QString nom = EntitesHtml::Nom(code);
        resultat += nom.isEmpty() ? QStringLiteral("&#%1;").arg(uint(code)) : u'&' + nom + u';';
    }
    return resultat;
}

QString SerialiseurHtml::StyleMinuscule(const QString& style)
{
    // A name counts only at the start or after ";" and when ":" follows, so values keep their
    // case: "COLOR:Red;Font-Family:Arial" becomes "color:Red;font-family:Arial". Everything
    // between two names is copied unchanged from position "depuis".
    static const QRegularExpression propriete(QStringLiteral(R"((^|;)(\s*)([A-Za-z-]+)(\s*:))"));
    QString resultat;
    qsizetype depuis = 0;
    for (auto it = propriete.globalMatch(style); it.hasNext();) {
        const QRegularExpressionMatch trouve = it.next();
        resultat += style.sliced(depuis, trouve.capturedStart(3) - depuis);
        resultat += trouve.captured(3).toLower();
        depuis = trouve.capturedEnd(3);
    }
    return resultat + style.sliced(depuis);
}

// The search is case-sensitive, so the caller lower-cases the name first. Names outside the set,
// such as span, a, img or br, stay in the line, where the blanks around them matter.
bool SerialiseurHtml::EstBloc(const QString& nomMinuscule)
{
    static const QSet<QString> blocs = {
        QStringLiteral("html"),       QStringLiteral("head"),    QStringLiteral("body"),
        QStringLiteral("title"),      QStringLiteral("meta"),    QStringLiteral("link"),
        QStringLiteral("style"),      QStringLiteral("script"),  QStringLiteral("base"),
        QStringLiteral("table"),      QStringLiteral("caption"), QStringLiteral("colgroup"),
        QStringLiteral("col"),        QStringLiteral("thead"),   QStringLiteral("tbody"),
        QStringLiteral("tfoot"),      QStringLiteral("tr"),      QStringLiteral("td"),
        QStringLiteral("th"),         QStringLiteral("div"),     QStringLiteral("p"),
        QStringLiteral("h1"),         QStringLiteral("h2"),      QStringLiteral("h3"),
        QStringLiteral("h4"),         QStringLiteral("h5"),      QStringLiteral("h6"),
        QStringLiteral("ul"),         QStringLiteral("ol"),      QStringLiteral("li"),
        QStringLiteral("dl"),         QStringLiteral("dt"),      QStringLiteral("dd"),
        QStringLiteral("blockquote"), QStringLiteral("pre"),     QStringLiteral("hr"),
        QStringLiteral("form"),       QStringLiteral("center"),  QStringLiteral("address"),
        QStringLiteral("noscript"),   QStringLiteral("section"), QStringLiteral("article"),
        QStringLiteral("header"),     QStringLiteral("footer"),  QStringLiteral("nav"),
        QStringLiteral("aside"),      QStringLiteral("main"),    QStringLiteral("figure"),
        QStringLiteral("select"),     QStringLiteral("option")};
    return blocs.contains(nomMinuscule);
}
