#pragma once

#include <QString>
#include <QVariant>

// A field value as the program writes it as text, whatever the locale: reals with "." and up to
// 15 significant digits, dates "yyyy-MM-dd" and date-times "yyyy-MM-dd HH:mm:ss", booleans
// "True"/"False", one-byte integers as numbers; empty for a null value.
QString TexteValeur(const QVariant& valeur);
