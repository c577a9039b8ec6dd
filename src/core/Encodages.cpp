#include "core/Encodages.h"

Encodages::Encodages()
{
    Entrees = {
        {QStringLiteral("utf-8"), QStringLiteral("International Unicode (UTF-8)"), PageCodeUtf8},
        {QStringLiteral("us-ascii"), QStringLiteral("US-ASCII"), 20127},
        {QStringLiteral("windows-1251"), QStringLiteral("Cyrillic (Windows-1251)"), 1251},
        {QStringLiteral("windows-1252"), QStringLiteral("Western Europe (Windows-1252, Latin 1)"), 1252},
        {QStringLiteral("windows-1253"), QStringLiteral("Greek (Windows-1253)"), 1253},
        {QStringLiteral("windows-1254"), QStringLiteral("Turkish (Windows-1254)"), 1254},
        {QStringLiteral("windows-1255"), QStringLiteral("Hebrew (Windows-1255)"), 1255},
        {QStringLiteral("windows-1256"), QStringLiteral("Arabic (Windows-1256)"), 1256},
        {QStringLiteral("iso-8859-1"), QStringLiteral("Western Europe (ISO-8859-1,  latin 1)"), 28591},
        {QStringLiteral("iso-8859-2"), QStringLiteral("Central Europe (ISO-8859-2, latin 2)"), 28592},
        {QStringLiteral("iso-8859-3"), QStringLiteral("South Europe (ISO-8859-3, latin 3)"), 28593},
        {QStringLiteral("iso-8859-4"), QStringLiteral("North Europe (ISO-8859-4, latin4)"), 28594},
        {QStringLiteral("iso-8859-5"), QStringLiteral("Cyrillic (ISO-8859-5)"), 28595},
        {QStringLiteral("iso-8859-6"), QStringLiteral("Arabic (ISO-8859-6)"), 28596},
        {QStringLiteral("iso-8859-7"), QStringLiteral("Greek (ISO-8859-7)"), 28597},
        {QStringLiteral("iso-8859-8"), QStringLiteral("Hebrew (ISO-8859-8)"), 28598},
    };
}

bool Encodages::CodesEgaux(const QString& a, const QString& b)
{
    // Not QString::compare with Qt::CaseInsensitive: Unicode folding would let e.g. U+017F match "s".
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'A' && x <= u'Z')
            x += u'a' - u'A';
        if (y >= u'A' && y <= u'Z')
            y += u'a' - u'A';
        if (x != y)
            return false;
    }
    return true;
}

const Encodage* Encodages::ChercherParCode(const QString& code) const
{
    for (const Encodage& e : Entrees) {
        if (CodesEgaux(e.DonnerCode(), code))
            return &e;
    }
    return nullptr;
}

int Encodages::ListerLibelles(QStringList& liste) const
{
    liste.clear();
    for (const Encodage& e : Entrees)
        liste.append(e.DonnerLibelle());
    return static_cast<int>(liste.size());
}

QString Encodages::DonnerCodeParLibelle(const QString& libelle) const
{
    for (const Encodage& e : Entrees) {
        if (e.DonnerLibelle() == libelle)
            return e.DonnerCode();
    }
    return QStringLiteral("utf-8");
}

QString Encodages::DonnerLibelleParCode(const QString& code) const
{
    const Encodage* e = ChercherParCode(code);
    return e ? e->DonnerLibelle() : QString();
}

int Encodages::DonnerPageCode(const QString& code) const
{
    const Encodage* e = ChercherParCode(code);
    return e ? e->DonnerPageCode() : PageCodeUtf8;
}
