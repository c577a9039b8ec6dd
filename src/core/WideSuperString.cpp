/*
 * Scans a text for the characters of a pattern in order, stepping over skip characters that lie
 * between them. The two public searches run the same private scan and keep one end of the match it
 * reports, so with equal arguments they describe the same match.
 */
#include "core/WideSuperString.h"

WideSuperString::WideSuperString(const QString& texte) : Texte(texte) {}

QChar WideSuperString::DonnerCaractere(int position) const
{
    if (position < 1 || position > Texte.size())
        return QChar(0);
    return Texte[position - 1];
}

bool WideSuperString::chercher(QStringView motif, QStringView sauts, int debut, int fin, int& premier,
                               int& dernier) const
{
    const int longueur = DonnerLongueur();
    if (debut <= 0 || motif.isEmpty())
        return false;
    // An end beyond the text is brought back to its length. An end below debut leaves the loop
    // without a turn, so the answer is "no match".
    if (fin == -1 || fin > longueur)
        fin = longueur;
    // 0-based from here on; the range is [debut, fin].
    const QChar* c = Texte.constData();
    const int de = debut - 1;
    const int a = fin - 1;
    for (int p = de; p <= a; ++p) {
        if (c[p] != motif[0])
            continue;
        // The pattern never holds a skip character, so taking the first fitting character at each
        // step finds a match whenever one starts here.
        int q = p;
        qsizetype i = 1;
        for (; i < motif.size(); ++i) {
            int r = q + 1;
            // The next pattern character is tested before the skip set. For "a=" in "a  =" with
            // blanks skipped, premier is 1, dernier is 4 and TrouverFinMotif gives 5.
            while (r <= a && c[r] != motif[i] && sauts.contains(c[r]))
                ++r;
            if (r > a || c[r] != motif[i])
                break;
            q = r;
        }
        if (i == motif.size()) {
            premier = p + 1;
            dernier = q + 1;
            return true;
        }
    }
    return false;
}

int WideSuperString::TrouverMotif(QStringView motif, QStringView sauts, int debut, int fin) const
{
    int premier = -1;
    int dernier = -1;
    return chercher(motif, sauts, debut, fin, premier, dernier) ? premier : -1;
}

int WideSuperString::TrouverFinMotif(QStringView motif, QStringView sauts, int debut, int fin) const
{
    int premier = -1;
    int dernier = -1;
    return chercher(motif, sauts, debut, fin, premier, dernier) ? dernier + 1 : -1;
}
