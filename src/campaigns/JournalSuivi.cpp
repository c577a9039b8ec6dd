/*
 * Holds the log as a string list model: each new line first trims the oldest rows, is then stamped
 * and appended, and finally the new caption is signalled.
 */
#include "campaigns/JournalSuivi.h"

#include <QLocale>

namespace {

// The long time format without its time zone, which the log does not show.
QString formatHeure(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

} // namespace

JournalSuivi::JournalSuivi(QObject* parent) : QStringListModel(parent) {}

void JournalSuivi::AjouterLigne(const QString& infos, const QDateTime& moment)
{
    // Trimming comes before the append: 81 rows give a surplus of 1, leaving 80, and the new line
    // brings the list back to 81.
    const int surplus = rowCount() - LignesConservees;
    if (surplus > 0)
        removeRows(0, surplus);
    const QLocale locale;
    const QString ligne = locale.toString(moment.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                          locale.toString(moment.time(), formatHeure(locale)) + QStringLiteral(" - ") + infos;
    const int rang = rowCount();
    insertRows(rang, 1);
    setData(index(rang), ligne);
    Q_EMIT texteOngletChange(TexteOnglet());
}

QString JournalSuivi::TexteOnglet() const
{
    return QStringLiteral("%1 (%2)").arg(QStringLiteral("Log"), QString::number(rowCount()));
}
