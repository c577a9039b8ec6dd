/*
 * Gives typed access to one column of a dataset. The field asks m_dataset for its value at each
 * read and hands it each write, identifying itself as the column meant. The As readers interpret
 * whatever type the value arrives in, while Convertir() works the other way, bringing an incoming
 * value to the declared m_type. The text accessors sit on top of these and let the OnGetText and
 * OnSetText handlers take over.
 */
#include "database/dataset/ChampDonnees.h"

#include "database/ErreurBaseDeDonnees.h"
#include "database/dataset/DataSet.h"
#include "database/dataset/TexteValeur.h"

#include <QDate>
#include <QLocale>

namespace {

// Bool is deliberately not in the list: the callers treat it apart, because true becomes the
// dataset's own ValeurVrai() and not simply 1.
bool EstEntier(QMetaType::Type type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool EstReel(QMetaType::Type type)
{
    return type == QMetaType::Double || type == QMetaType::Float;
}

// Looks at the type of the value itself, which can differ from the declared type of the field.
bool EstNombre(const QVariant& valeur)
{
    const auto type = static_cast<QMetaType::Type>(valeur.typeId());
    return EstEntier(type) || EstReel(type);
}

} // namespace

QDateTime LireDateHeure(const QVariant& valeur)
{
    if (valeur.typeId() == QMetaType::QDateTime)
        return valeur.toDateTime();
    if (valeur.typeId() == QMetaType::QDate)
        return valeur.toDate().startOfDay();
    const QString texte = valeur.toString().trimmed();
    // A format must match the whole text, so "2024-03-05 14:30" fails the first and is read by the
    // second, and "2024-03-05" gives midnight. Other ISO forms, such as one with a T or
    // milliseconds, are left to the last line; if that fails too, the result is an invalid
    // QDateTime that the caller must test.
    for (const QString& format : {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm"),
                                  QStringLiteral("yyyy-MM-dd")}) {
        const QDateTime resultat = QDateTime::fromString(texte, format);
        if (resultat.isValid())
            return resultat;
    }
    return QDateTime::fromString(texte, Qt::ISODateWithMs);
}

ChampDonnees::ChampDonnees(DataSet& dataset, const QString& nom, Genre genre, QMetaType::Type type)
    : m_dataset(dataset), m_nom(nom), m_genre(genre), m_type(type)
{
}

QVariant ChampDonnees::Value() const
{
    return m_dataset.ValeurChamp(*this);
}

void ChampDonnees::SetValue(const QVariant& valeur)
{
    m_dataset.EcrireChamp(*this, valeur);
}

QVariant ChampDonnees::OldValue() const
{
    return m_dataset.AncienneValeur(*this);
}

bool ChampDonnees::IsNull() const
{
    return Value().isNull();
}

bool ChampDonnees::IsNumeric() const
{
    // Answers from the declared type, so a numeric text in a text column does not count, nor does
    // a Bool column.
    return EstEntier(m_type) || EstReel(m_type);
}

QString ChampDonnees::AsString() const
{
    return TexteValeur(Value());
}

void ChampDonnees::SetAsString(const QString& texte)
{
    SetValue(texte);
}

qint64 ChampDonnees::AsInteger() const
{
    const QVariant valeur = Value();
    if (valeur.isNull())
        return 0;
    if (valeur.typeId() == QMetaType::Bool)
        return valeur.toBool() ? m_dataset.ValeurVrai() : 0;
    if (EstNombre(valeur))
        return valeur.toLongLong();
    const QString texte = valeur.toString().trimmed();
    bool ok = false;
    // The C locale keeps the reading independent of the user's regional settings, with a point as
    // decimal sign.
    const qint64 entier = QLocale::c().toLongLong(texte, &ok);
    if (ok)
        return entier;
    // A decimal text is accepted and cut toward zero: "12.7" gives 12 and "-12.7" gives -12. An
    // empty text fails both readings and throws, whereas a null value has already given 0.
    const double reel = QLocale::c().toDouble(texte, &ok);
    if (ok)
        return static_cast<qint64>(reel);
    throw ErreurBaseDeDonnees(QStringLiteral("'%1' is not a valid integer value").arg(texte));
}

bool ChampDonnees::AsBoolean() const
{
    const QVariant valeur = Value();
    if (valeur.isNull())
        return false;
    if (valeur.typeId() == QMetaType::Bool)
        return valeur.toBool();
    // Any number other than zero is true, so the reading does not depend on which value the
    // dataset writes for true.
    if (EstNombre(valeur))
        return valeur.toDouble() != 0;
    const QString texte = valeur.toString().trimmed();
    bool ok = false;
    const double nombre = QLocale::c().toDouble(texte, &ok);
    if (ok)
        return nombre != 0;
    // Any other text, the empty one included, is false; unlike AsInteger(), this reader does not
    // throw on unreadable text.
    return texte.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

void ChampDonnees::SetAsBoolean(bool valeur)
{
    // A column that is not Bool receives the number the dataset uses for true, or 0, so the
    // written value matches what Convertir() makes of a bool for an integer column.
    if (m_type == QMetaType::Bool)
        SetValue(valeur);
    else
        SetValue(valeur ? m_dataset.ValeurVrai() : 0);
}

double ChampDonnees::AsFloat() const
{
    const QVariant valeur = Value();
    if (valeur.isNull())
        return 0;
    if (EstNombre(valeur))
        return valeur.toDouble();
    const QString texte = valeur.toString().trimmed();
    bool ok = false;
    const double reel = QLocale::c().toDouble(texte, &ok);
    if (!ok)
        throw ErreurBaseDeDonnees(QStringLiteral("'%1' is not a valid floating point value").arg(texte));
    return reel;
}

QDateTime ChampDonnees::AsDateTime() const
{
    const QVariant valeur = Value();
    if (valeur.isNull())
        return {};
    return LireDateHeure(valeur);
}

QString ChampDonnees::DisplayText() const
{
    // The flag tells the handler whether the text is for display (true) or for Text() (false). A
    // handler that needs the plain value should call AsString(), since DisplayText() would call
    // the handler again.
    return OnGetText ? OnGetText(*this, true) : AsString();
}

QString ChampDonnees::Text() const
{
    return OnGetText ? OnGetText(*this, false) : AsString();
}

void ChampDonnees::SetText(const QString& texte)
{
    // A handler replaces the plain write entirely: unless it stores something itself, the field
    // keeps its value.
    if (OnSetText)
        OnSetText(*this, texte);
    else
        SetAsString(texte);
}

// Brings a value to the field's type; a text that does not convert is refused with the field's
// name, so that bad input is reported and the stored value kept.
QVariant ChampDonnees::Convertir(const QVariant& valeur) const
{
    // Null passes through for all column types, so any field can be emptied; the branches below
    // give the same result for a blank text, except in text columns.
    if (valeur.isNull() || !valeur.isValid())
        return {};
    const bool texte = valeur.typeId() == QMetaType::QString;
    if (EstEntier(m_type)) {
        if (valeur.typeId() == QMetaType::Bool)
            return valeur.toBool() ? m_dataset.ValeurVrai() : 0;
        if (!texte)
            return valeur.toLongLong();
        const QString t = valeur.toString().trimmed();
        if (t.isEmpty())
            return {};
        bool ok = false;
        // Stricter than AsInteger(): "12.5" is refused here, not cut to 12.
        const qint64 entier = QLocale::c().toLongLong(t, &ok);
        if (!ok)
            throw ErreurBaseDeDonnees(
                QStringLiteral("'%1' is not a valid integer value for field '%2'").arg(t, m_nom));
        return entier;
    }
    if (EstReel(m_type)) {
        if (!texte)
            return valeur.toDouble();
        const QString t = valeur.toString().trimmed();
        if (t.isEmpty())
            return {};
        bool ok = false;
        const double reel = QLocale::c().toDouble(t, &ok);
        if (!ok)
            throw ErreurBaseDeDonnees(
                QStringLiteral("'%1' is not a valid floating point value for field '%2'").arg(t, m_nom));
        return reel;
    }
    if (m_type == QMetaType::Bool) {
        if (!texte)
            return valeur.toBool();
        const QString t = valeur.toString().trimmed();
        if (t.isEmpty())
            return {};
        bool ok = false;
        const double nombre = QLocale::c().toDouble(t, &ok);
        if (ok)
            return nombre != 0;
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        throw ErreurBaseDeDonnees(
            QStringLiteral("'%1' is not a valid boolean value for field '%2'").arg(t, m_nom));
    }
    if (m_type == QMetaType::QDateTime || m_type == QMetaType::QDate) {
        // Only text is parsed; a value of another type is handed on unchanged.
        if (!texte)
            return valeur;
        const QString t = valeur.toString().trimmed();
        if (t.isEmpty())
            return {};
        const QDateTime dateHeure = LireDateHeure(t);
        if (!dateHeure.isValid())
            throw ErreurBaseDeDonnees(
                QStringLiteral("'%1' is not a valid date and time for field '%2'").arg(t, m_nom));
        return dateHeure;
    }
    if (m_type == QMetaType::QString && !texte) {
        if (valeur.typeId() == QMetaType::QDateTime)
            return valeur; // kept typed: the dialect binds it in the kind's form
        // Fifteen significant digits hide binary rounding: the sum of 0.1 and 0.2 becomes "0.3"
        // and not 0.30000000000000004.
        if (EstReel(static_cast<QMetaType::Type>(valeur.typeId())))
            return QString::number(valeur.toDouble(), 'g', 15);
        return valeur.toString();
    }
    // Text for a text column ends up here unchanged, with its spaces and even when empty, as do
    // values for column types not handled above.
    return valeur;
}
