#pragma once

#include <QString>

// Delimited text files of the import: the delimiter guessed from the first bytes of a file, and
// the file's section of its folder's "Schema.ini".

// Delimiter codes.
inline constexpr int SeparateurVirgule = 1;
inline constexpr int SeparateurPointVirgule = 2;
inline constexpr int SeparateurTabulation = 3;
inline constexpr int SeparateurBarre = 4;

// The delimiter code of the file from its first 1024 bytes: the first of semicolon, tab, bar and
// comma seen outside double quotes; semicolon when none is, or the file cannot be read.
int DetecterSeparateur(const QString& chemin);
// The same on bytes already read.
int DetecterSeparateurOctets(const QByteArray& debut);
// The delimiter character of a code (semicolon for an unknown code).
char CaractereSeparateur(int code);
// Rewrites the file's section of "Schema.ini" in its folder (codes 1 and 4 only; others leave it
// alone). Errors are not reported: the reader never lets the section override the detected
// delimiter.
void EcrireSchemaIni(int code, const QString& chemin);
