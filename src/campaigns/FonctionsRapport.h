#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

class SGBD;

// The script functions the program answers for report templates.
class FonctionsRapport
{
public:
    // Their declarations, as registered with the report object.
    static const QStringList& Declarations();

    // The user-function event: the name compared without case, the first argument as text; any
    // other name gives an unassigned value.
    static QVariant Appeler(SGBD& sgbd, const QString& nom, const QVariantList& arguments);

    // UTF-7 decoded; the text itself when it is not well-formed UTF-7.
    static QString ConvertirUtf7(const QString& chaine);
};
