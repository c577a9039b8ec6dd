#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

class SGBD;

// The first field of the first row of a program-flavour SELECT; invalid when there is no row.
QVariant LirePremiereValeur(SGBD& sgbd, const QString& sql);

// The names of a table's columns, in their order.
QStringList NomsColonnes(SGBD& sgbd, const QString& table);
