#include "core/SuperString.h"

namespace {

// Blanks and control characters: what an 8-bit trim removes.
bool estBlancOuControle(QChar c)
{
    return c.unicode() <= u' ';
}

} // namespace

QString SupprimerRetoursLigne(const QString& texte)
{
    QString resultat = texte;
    resultat.remove(QLatin1Char('\r'));
    resultat.remove(QLatin1Char('\n'));
    qsizetype debut = 0;
    qsizetype fin = resultat.size();
    while (debut < fin && estBlancOuControle(resultat.at(debut)))
        ++debut;
    while (fin > debut && estBlancOuControle(resultat.at(fin - 1)))
        --fin;
    if (debut == 0 && fin == resultat.size())
        return resultat;
    return resultat.mid(debut, fin - debut);
}

QString EntourerCrochets(const QString& liste)
{
    const QStringList elements = liste.split(QLatin1Char(','));
    QString resultat;
    resultat.reserve(liste.size() + 3 * elements.size());
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (i > 0)
            resultat += QLatin1Char(',');
        resultat += QLatin1Char('[') + elements.at(i) + QLatin1Char(']');
    }
    return resultat;
}

void SupprimerChaineListe(QStringList& liste, const QString& texte)
{
    liste.removeOne(texte);
}

void DecouperTexte(const QString& texte, const QString& separateur, QStringList& liste)
{
    QString lignes = texte;
    if (!separateur.isEmpty())
        lignes.replace(separateur, QStringLiteral("\r\n"), Qt::CaseSensitive);

    // A line ends at CR, LF or CR LF; the text after the last break is a line only when not empty.
    liste.clear();
    const qsizetype n = lignes.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype debut = i;
        while (i < n && lignes.at(i) != QLatin1Char('\r') && lignes.at(i) != QLatin1Char('\n'))
            ++i;
        liste.append(lignes.mid(debut, i - debut));
        if (i < n && lignes.at(i) == QLatin1Char('\r'))
            ++i;
        if (i < n && lignes.at(i) == QLatin1Char('\n'))
            ++i;
    }
}

qsizetype NombreCaracteres(QStringView texte)
{
    qsizetype nombre = 0;
    for (qsizetype i = 0; i < texte.size(); ++i, ++nombre) {
        if (texte.at(i).isHighSurrogate() && i + 1 < texte.size() && texte.at(i + 1).isLowSurrogate())
            ++i;
    }
    return nombre;
}

qsizetype FinCaracteres(QStringView texte, qsizetype nombre)
{
    // Each character takes one or two units: a text no longer than the count is whole.
    if (texte.size() <= nombre)
        return texte.size();
    qsizetype i = 0;
    for (; i < texte.size() && nombre > 0; ++i, --nombre) {
        if (texte.at(i).isHighSurrogate() && i + 1 < texte.size() && texte.at(i + 1).isLowSurrogate())
            ++i;
    }
    return i;
}
