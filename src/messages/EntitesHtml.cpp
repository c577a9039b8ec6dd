/*
 * Translates HTML entity names to code points and back through two hash tables. Both are filled
 * together on the first call, from the Latin1 list and the table below, and are only read
 * afterwards. Names are case-sensitive and go without "&" and ";".
 */
#include "messages/EntitesHtml.h"

#include <QHash>

namespace {

struct Entite
{
    const char16_t* nom;
    char32_t code;
};

// Beyond Latin-1: the markup ones and the typographic ones a newsletter meets.
constexpr std::array<Entite, 32> Autres = {{
    {u"quot", 34},    {u"amp", 38},      {u"lt", 60},       {u"gt", 62},       {u"OElig", 338},
    {u"oelig", 339},  {u"Scaron", 352},  {u"scaron", 353},  {u"Yuml", 376},    {u"fnof", 402},
    {u"circ", 710},   {u"tilde", 732},   {u"ensp", 8194},   {u"emsp", 8195},   {u"thinsp", 8201},
    {u"ndash", 8211}, {u"mdash", 8212},  {u"lsquo", 8216},  {u"rsquo", 8217},  {u"sbquo", 8218},
    {u"ldquo", 8220}, {u"rdquo", 8221},  {u"bdquo", 8222},  {u"dagger", 8224}, {u"Dagger", 8225},
    {u"bull", 8226},  {u"hellip", 8230}, {u"permil", 8240}, {u"lsaquo", 8249}, {u"rsaquo", 8250},
    {u"euro", 8364},  {u"trade", 8482},
}};

struct Tables
{
    QHash<QString, char32_t> codes;
    QHash<char32_t, QString> noms;
};

const Tables& tables()
{
    static const Tables t = [] {
        Tables resultat;
        for (qsizetype i = 0; i < qsizetype(EntitesHtml::Latin1.size()); ++i) {
            const QStringView entite(EntitesHtml::Latin1[i]);
            // Drops the first and last characters, the "&" and ";" of the entity. The position
            // gives the code, so the list's order matters: entry 9 gets 0xA9.
            const QString nom = entite.sliced(1, entite.size() - 2).toString();
            resultat.codes.insert(nom, char32_t(0xA0 + i));
            resultat.noms.insert(char32_t(0xA0 + i), nom);
        }
        for (const Entite& e : Autres) {
            resultat.codes.insert(QString::fromUtf16(e.nom), e.code);
            resultat.noms.insert(e.code, QString::fromUtf16(e.nom));
        }
        return resultat;
    }();
    return t;
}

} // namespace

char32_t EntitesHtml::Code(QStringView nom)
{
    // 0 stands for an unknown name.
    return tables().codes.value(nom.toString(), 0);
}

QString EntitesHtml::Nom(char32_t code)
{
    return tables().noms.value(code);
}
