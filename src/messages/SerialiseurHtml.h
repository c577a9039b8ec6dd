#pragma once

#include "messages/NoeudHtml.h"

#include <QString>

// Writes a parsed document back as the body file holds it: lower-case element and attribute names,
// every attribute value in double quotes, minimised attributes written out (checked="checked"),
// void elements closed as "<br />", comments terminated, lower-case style property names, markup
// characters, the non-breaking space and characters above U+00FF as entity references while
// Latin-1 characters stay as they are, empty cells and paragraphs given a "&nbsp;", and block
// elements each on a line of their own, indented by depth. Whitespace-only text between blocks is
// the indentation's and is not kept, so that writing a read-back text gives the same text again.
class SerialiseurHtml
{
public:
    static QString Serialiser(const NoeudHtml& document);
    // Parses and writes back.
    static QString Normaliser(const QString& source);

    // Text as written in content and in attribute values (quotes also encoded there).
    static QString EncoderTexte(QStringView texte, bool attribut);
    // A style attribute with its property names lower-cased.
    static QString StyleMinuscule(const QString& style);
    // Elements laid out on lines of their own.
    static bool EstBloc(const QString& nomMinuscule);
};
