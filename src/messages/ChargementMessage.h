#pragma once

#include "messages/Message.h"

#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <memory>

class SGBD;

// Loading a stored message. It lives beside Message rather than in the database layer's storage
// object, which cannot reach the messages layer.

// The message of that number, or null when no row has it. Database errors throw
// ErreurBaseDeDonnees.
std::unique_ptr<Message> ChargerMessage(SGBD& sgbd, int indiceMessage);

// The value of a column of a Messages row; throws ErreurBaseDeDonnees when the row has no such
// column.
QVariant LireValeurMessage(const QSqlRecord& ligne, const QString& colonne);

// The wide text of a text column of a Messages row: decoded from UTF-7 when the row's "DataEncodage"
// is exactly "utf-7" (the column's plain text when that fails), the plain text otherwise.
QString LireTexteMessage(const QSqlRecord& ligne, const QString& colonne);
