/*
 * Answers the three script functions by name: Appeler reduces the arguments to one text, then
 * passes it to the SQL translation, the UTF-7 decoding or the table lookup. It keeps no state
 * between calls and works on the caller's database object.
 */
#include "campaigns/FonctionsRapport.h"

#include "core/Utf7.h"
#include "database/SGBD.h"

namespace {

// The name goes into a statement: only plain table names are looked up.
bool EstNomTable(const QString& nom)
{
    // The loop below accepts spaces, so a name made of blanks alone would pass it.
    if (nom.trimmed().isEmpty())
        return false;
    for (const QChar c : nom)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u' '))
            return false;
    return true;
}

} // namespace

const QStringList& FonctionsRapport::Declarations()
{
    static const QStringList declarations{
        QStringLiteral("function ConvertSQL(requete:String): String"),
        QStringLiteral("function Utf7ToWideString(chaine:String): WideString"),
        QStringLiteral("function IsTableExist(chaine:String): Boolean")};
    return declarations;
}

QString FonctionsRapport::ConvertirUtf7(const QString& chaine)
{
    // A text holding anything outside ASCII cannot be UTF-7.
    for (const QChar c : chaine)
        if (c.unicode() > 0x7F)
            return chaine;
    bool valide = false;
    const QString decode = DecoderUtf7(chaine.toLatin1(), &valide);
    return valide ? decode : chaine;
}

QVariant FonctionsRapport::Appeler(SGBD& sgbd, const QString& nom, const QVariantList& arguments)
{
    const QString texte = arguments.isEmpty() ? QString() : arguments.first().toString();
    const QString fonction = nom.toUpper();
    if (fonction == u"CONVERTSQL")
        return sgbd.TraduireSQL(texte);
    if (fonction == u"UTF7TOWIDESTRING")
        return ConvertirUtf7(texte);
    // The name is tested first: a text such as "a;b" gives false without reaching the database,
    // and so does a call with no argument.
    if (fonction == u"ISTABLEEXIST")
        return EstNomTable(texte) && sgbd.VerifierExistenceTable(texte);
    return {};
}
