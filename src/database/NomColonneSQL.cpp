#include "database/NomColonneSQL.h"

bool NomColonneSQLAcceptable(const QString& nom)
{
    for (const QChar c : nom) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            return false;
        if (u == '[' || u == ']' || u == '`' || u == '"' || u == '\'')
            return false;
        // Unicode line and paragraph separators break a statement as a line feed does.
        if (u == 0x2028 || u == 0x2029)
            return false;
    }
    return true;
}

QString MessageNomColonneSQLRefuse(const QString& nom)
{
    QString visible;
    for (const QChar c : nom) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || !c.isPrint())
            visible += QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        else
            visible += c;
    }
    return QStringLiteral("The column name \"%1\" cannot be used: column names may not contain "
                          "square brackets, quotes, backquotes or control characters.")
        .arg(visible);
}
