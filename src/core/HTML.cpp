#include "core/HTML.h"

#include "core/SuperString.h"
#include "core/Windows1252.h"

#include <QByteArray>

namespace {

const QString sautsAttribut = QStringLiteral("\r\n\t ");

// Character by character, so that every position of the copy is the same as in the text
// (QString::toLower may change the length, e.g. for U+0130).
QString minuscules(const QString& texte)
{
    QString copie = texte;
    for (QChar& c : copie)
        c = c.toLower();
    return copie;
}

} // namespace

HTML::HTML(const QString& texte) : Texte(texte), Minuscules(minuscules(texte)) {}

int HTML::Chercher(QStringView motif, QStringView sauts, int debut) const
{
    return Minuscules.TrouverMotif(motif, sauts, debut);
}

int HTML::chercherDepuis(QStringView motif, int debut, Recherche& derniere) const
{
    // Nothing matches between the last start and the match found then: a later start up to that
    // match finds it again without a search.
    const bool connue = debut >= derniere.debut && (derniere.trouve < 0 || derniere.trouve >= debut);
    if (!connue || derniere.debut == 0)
        derniere.trouve = Minuscules.TrouverMotif(motif, {}, debut);
    derniere.debut = debut;
    return derniere.trouve;
}

int HTML::ChercherAttributLien(QStringView attribut, int debut) const
{
    const QString motif = attribut.toString() + u'=';
    for (;;) {
        const int element = Minuscules.TrouverMotif(u"<a", {}, debut);
        if (element < 0)
            return -1;
        const bool area = QStringView(Minuscules.DonnerTexte()).sliced(element - 1).startsWith(u"<area");
        const int fin =
            area ? chercherDepuis(u">", element, m_finArea) : chercherDepuis(u"</a>", element, m_finA);
        if (fin < 0)
            return -1;
        const int position = Minuscules.TrouverMotif(motif, sautsAttribut, element, fin);
        if (position >= 0)
            return position;
        debut = fin;
    }
}

QString HTML::LireAttributMeta(QStringView attribut, int debut) const
{
    const QString motif = attribut.toString() + u'=';
    for (;;) {
        const int element = Minuscules.TrouverMotif(u"<meta", {}, debut);
        if (element < 0)
            return {};
        const int fin = Minuscules.TrouverMotif(u">", {}, element);
        if (fin < 0)
            return {};
        const int valeur = Minuscules.TrouverFinMotif(motif, sautsAttribut, element, fin);
        if (valeur >= 0 && valeur <= fin) {
            // The value is 8-bit text: each character keeps its low byte, read in the system code page.
            QByteArray octets;
            for (int p = valeur; p < fin; ++p) {
                const QChar c = Texte.DonnerCaractere(p);
                if (c == u'"')
                    break;
                octets.append(static_cast<char>(c.unicode() & 0xFF));
            }
            return SupprimerRetoursLigne(DecoderWindows1252(octets));
        }
        debut = fin;
    }
}
