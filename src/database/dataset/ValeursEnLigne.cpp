/*
 * Builds the final statement in one pass from left to right: quoted text and comments are copied
 * whole, a "?" becomes the next value's literal, and other characters are copied one by one.
 * OuvrePassage must have accepted a position before FinDuPassage is called on it, since the latter
 * picks its end rule from the first character alone. Literals go straight to the result and are
 * not scanned again, so a "?" inside a value is never taken for a placeholder.
 */
#include "database/dataset/ValeursEnLigne.h"

#include "database/ErreurBaseDeDonnees.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>
#include <QTime>

namespace {

QString Litteral(const QVariant& valeur, const QSqlDriver& pilote)
{
    if (valeur.isNull())
        return QStringLiteral("NULL");
    // The same text on every version of the driver, with milliseconds only when there are some.
    const auto heure = [](const QTime& t) {
        return t.toString(t.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
    };
    switch (valeur.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime moment = valeur.toDateTime();
        return QLatin1Char('\'') + moment.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
               heure(moment.time()) + QLatin1Char('\'');
    }
    case QMetaType::QDate:
        return QLatin1Char('\'') + valeur.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
    case QMetaType::QTime:
        return QLatin1Char('\'') + heure(valeur.toTime()) + QLatin1Char('\'');
    case QMetaType::Bool:
        return valeur.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        break;
    }
    // The nameless field only carries the value and its type, from which the driver chooses the
    // quoting and escaping.
    QSqlField champ(QString(), valeur.metaType());
    champ.setValue(valeur);
    return pilote.formatValue(champ);
}

// Where the text that starts at `debut` with an opening quote, name quote or comment ends (the
// index after it).
qsizetype FinDuPassage(const QString& sql, qsizetype debut)
{
    const QChar ouvrant = sql.at(debut);
    const qsizetype taille = sql.size();
    if (ouvrant == QLatin1Char('-') || ouvrant == QLatin1Char('#')) {
        const qsizetype fin = sql.indexOf(QLatin1Char('\n'), debut);
        return fin < 0 ? taille : fin + 1;
    }
    if (ouvrant == QLatin1Char('/')) {
        const qsizetype fin = sql.indexOf(QStringLiteral("*/"), debut + 2);
        return fin < 0 ? taille : fin + 2;
    }
    for (qsizetype i = debut + 1; i < taille; ++i) {
        const QChar c = sql.at(i);
        // A backslash hides the next character, except in a backquoted name, where it is ordinary.
        // A doubled quote is content: in 'it''s' the scan steps over the pair and ends after the
        // last quote.
        if (c == QLatin1Char('\\') && ouvrant != QLatin1Char('`'))
            ++i;
        else if (c == ouvrant && i + 1 < taille && sql.at(i + 1) == ouvrant)
            ++i;
        else if (c == ouvrant)
            return i + 1;
    }
    return taille;
}

bool OuvrePassage(const QString& sql, qsizetype i)
{
    const QChar c = sql.at(i);
    const auto suivant = [&](char attendu) {
        return i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char(attendu);
    };
    // A lone "-" or "/" stays an operator, so the placeholder in "a - ?" is still found.
    return c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
           c == QLatin1Char('#') || (c == QLatin1Char('-') && suivant('-')) ||
           (c == QLatin1Char('/') && suivant('*'));
}

} // namespace

QString ValeursEnLigne(const QString& sql, const QVariantList& valeurs, const QSqlDriver& pilote)
{
    QString resultat;
    resultat.reserve(sql.size() + 32 * valeurs.size());
    qsizetype suivante = 0;
    qsizetype i = 0;
    while (i < sql.size()) {
        if (OuvrePassage(sql, i)) {
            const qsizetype fin = FinDuPassage(sql, i);
            resultat += QStringView(sql).mid(i, fin - i);
            i = fin;
            continue;
        }
        if (sql.at(i) == QLatin1Char('?')) {
            // Stopping with i still on the extra placeholder is what lets the check after the loop
            // see it.
            if (suivante == valeurs.size())
                break;
            resultat += Litteral(valeurs.at(suivante++), pilote);
        } else {
            resultat += sql.at(i);
        }
        ++i;
    }
    // i short of the end means too many placeholders, suivante short of the list too few: "a = ?
    // AND b = ?" with one value stops at the second "?".
    if (i < sql.size() || suivante != valeurs.size())
        throw ErreurBaseDeDonnees(
            QStringLiteral("The statement does not hold one placeholder per value (%1 values).")
                .arg(valeurs.size()),
            sql);
    return resultat;
}
