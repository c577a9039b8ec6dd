#pragma once

#include "messages/NoeudHtml.h"

#include <QStringList>
#include <QStringView>

// Reads an HTML text into a tree of NoeudHtml. Lenient as browsers are: an end tag with no open
// element of its name is dropped, elements left open close at the end, an unterminated comment runs
// to the end. Void elements never take children; an open p, li, option, td, th or tr is closed by
// the start of a sibling that cannot sit inside it. Line ends are read as LF.
class AnalyseurHtml
{
public:
    static std::unique_ptr<NoeudHtml> Analyser(QStringView texte);

    // The text with its character references read ("&amp;", "&eacute;", "&#233;", "&#xE9;");
    // an unknown or unterminated reference stays as written.
    static QString DecoderReferences(QStringView texte);

    // Void elements (br, img, meta, ...), by lower-case name.
    static bool EstVide(const QString& nomMinuscule);
    // Elements whose content is raw text (script, style).
    static bool EstTexteBrut(const QString& nomMinuscule);

    // The picture references of a document: the src of each img and the background attribute of
    // any element, in document order.
    static QStringList Images(const NoeudHtml& document);
};
