#pragma once

#include <QString>
#include <QStringList>

// Small text utilities shared by every layer.

// The text without any CR or LF, with blanks and control characters trimmed at both ends.
QString SupprimerRetoursLigne(const QString& texte);

// "a,b" -> "[a],[b]": every comma-separated item, untrimmed, between brackets.
QString EntourerCrochets(const QString& liste);

// Deletes the first item exactly equal to the text; nothing when none is.
void SupprimerChaineListe(QStringList& liste, const QString& texte);

// Replaces the list by the pieces of the text cut at the separator and at line breaks
// (CR, LF or CR LF); an empty last piece gives no item.
void DecouperTexte(const QString& texte, const QString& separateur, QStringList& liste);

// The number of characters (code points) of the text: a surrogate pair counts once.
qsizetype NombreCaracteres(QStringView texte);

// Where the text's first `nombre` characters end, in UTF-16 units: never inside a surrogate pair.
qsizetype FinCaracteres(QStringView texte, qsizetype nombre);
