#pragma once

#include <QString>
#include <QVariantList>

class QSqlDriver;

// The statement with each "?" placeholder replaced by its value as a literal, escaped by the
// driver; placeholders are only looked for outside quoted text, quoted names and comments.
// Throws ErreurBaseDeDonnees when the statement holds another number of placeholders.
QString ValeursEnLigne(const QString& sql, const QVariantList& valeurs, const QSqlDriver& pilote);
