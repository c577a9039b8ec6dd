// Entity and percent decoding of tag names, checked against replacing one entity after the other.
#include "Verifier.h"
#include "messages/FusionChamps.h"

#include <array>

namespace {

// The slow but plain model the decoder is compared with: one pass over the whole text for each
// entity, so what one pass produces can be matched by a later one. The order of the passes is
// therefore part of the expected result.
QString referenceEntites(QString texte)
{
    // The position is the value: entry i stands for U+00A0 + i, so "copy" at 9 gives U+00A9 and
    // "Agrave" at 32 gives U+00C0. An entry added or moved would shift those after it.
    static const std::array<const char*, 96> latin1 = {
        "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
        "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
        "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
        "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
        "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
        "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
        "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
        "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
        "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
        "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
    texte.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    // After the quote and before the others: "&amp;lt;" becomes "&lt;" and then "<", while
    // "&amp;quot;" stops at "&quot;".
    texte.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    texte.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    texte.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    for (size_t i = 0; i < latin1.size(); ++i) {
        const char16_t code = char16_t(0xA0 + i);
        // Three codes do not give their own character: a plain space, the letter i, and nothing.
        // Removing "&shy;" can join a later entity: "&eac&shy;ute;" becomes "&eacute;", then
        // U+00E9.
        const QString remplacement = code == 0xA0   ? QStringLiteral(" ")
                                     : code == 0xA1 ? QStringLiteral("i")
                                     : code == 0xAD ? QString()
                                                    : QString(QChar(code));
        texte.replace(QLatin1Char('&') + QLatin1String(latin1[i]) + QLatin1Char(';'), remplacement);
    }
    return texte;
}

} // namespace

static int executer(const uint8_t* donnees, size_t taille)
{
    const QString texte = QString::fromUtf8(reinterpret_cast<const char*>(donnees), qsizetype(taille));
    QString decode;
    {
        decode = DecoderEntitesHtml(texte);
        // The results of these two calls are dropped: they run only to show a crash or a slow
        // input.
        DecoderPourcentNomBalise(texte);
        NormaliserNomBalise(texte);
    }
    // The model makes 100 passes over the text, inside the timed run, so longer inputs skip the
    // comparison.
    if (taille < 4096)
        VERIFIER(decode == referenceEntites(texte));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    return VerifierLineaire([&] { return executer(donnees, taille); });
}
