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

int HTML::ChercherAttributLien(QStringView attribut, int debut) const
{
    const QString motif = attribut.toString() + u'=';
    for (;;) {
        const int element = Minuscules.TrouverMotif(u"<a", {}, debut);
        if (element < 0)
            return -1;
        const bool area = Minuscules.TrouverMotif(u"<area", {}, debut) == element;
        const int fin = Minuscules.TrouverMotif(area ? QStringView(u">") : QStringView(u"</a>"), {}, element);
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
