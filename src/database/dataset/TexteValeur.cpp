/*
 * Text form of a variant chosen by its stored type id, with the variant's own conversion for types
 * the switch doesn't name.
 */
#include "database/dataset/TexteValeur.h"

#include <QDate>
#include <QDateTime>

QString TexteValeur(const QVariant& valeur)
{
    // Tested first because a null variant still has a type: a null boolean would otherwise read
    // "False".
    if (valeur.isNull())
        return {};
    switch (valeur.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // 'g' drops trailing zeros: 0.1 + 0.2 gives "0.3".
        return QString::number(valeur.toDouble(), 'g', 15);
    case QMetaType::QDateTime:
        return valeur.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return valeur.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Bool:
        return valeur.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray:
        return QString::fromLatin1(valeur.toByteArray());
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QString::number(valeur.toInt()); // MySQL's TINYINT: a number, not a character
    default:
        return valeur.toString();
    }
}
