/*
 * Rewrites an SQL statement in one left-to-right pass, where the open literal and the open name
 * decide whether a character is copied or translated.
 */
#include "database/TraductionSQL.h"

namespace {

bool estCaractereNom(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

QString TraductionSQL::Traduire(const QString& sql) const
{
    QString resultat;
    resultat.reserve(sql.size());
    // Matching is case-sensitive and needs exactly one space before the parenthesis.
    const QString appel = fonction + QLatin1String(" (");
    bool dansTexte = false;
    // Inside a name: the character that closes it ("]" or the quote character), else null.
    QChar finNom;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (!finNom.isNull()) {
            if (c == finNom) {
                resultat += guillemet.isNull() ? c : guillemet;
                finNom = QChar();
            } else if (finNom == QLatin1Char(']') && !guillemet.isNull() && c == guillemet) {
                // A quote character inside a bracketed name is doubled, so the name stays one name.
                resultat += c;
                // With " as the quote character, [a"b] comes out as "a""b".
                resultat += c;
            } else {
                resultat += c;
            }
        } else if (c == QLatin1Char('\'')) {
            // A doubled '' flips the flag twice, so the literal is still open after it.
            dansTexte = !dansTexte;
            resultat += c;
        } else if (dansTexte) {
            resultat += c;
        } else if (c == QLatin1Char('[')) {
            resultat += guillemet.isNull() ? c : guillemet;
            finNom = QLatin1Char(']');
        } else if (!guillemet.isNull() && c == guillemet) {
            resultat += c;
            finNom = guillemet;
        } else if (c == QLatin1Char(':') && deuxPointsEchappent) {
            // Consuming the next character here keeps a quote or bracket after the colon from
            // opening a literal or name.
            resultat += c;
            if (i + 1 < n)
                resultat += sql[++i];
        } else if (!fonction.isEmpty() && QStringView(sql).sliced(i).startsWith(appel) &&
                   (i == 0 || !estCaractereNom(sql[i - 1]))) {
            resultat += remplacement;
            // Leaves i on the name's last character; the loop's step then reaches the space, and "
            // (" is copied as ordinary text.
            i += fonction.size() - 1;
        } else {
            resultat += c;
        }
    }
    return resultat;
}
