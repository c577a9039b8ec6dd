#pragma once

#include <QString>
#include <QStringList>

// The tracking results a user can select recipients by, in the order the selection boxes show
// them ("All" first). Export and message copy share them.
QStringList ResultatsSuivi();

// The SQL condition of one tracking result on the results table, its columns prefixed with
// `alias` and "." when an alias is given (a user column named Status or Read must not make a
// join ambiguous). Empty for "All", for an empty choice and for any unknown text.
QString ConstruireConditionSuivi(const QString& resultat, const QString& alias);
