#pragma once

#include <QString>

// Column names declared by users or taken from import sources reach DDL and SELECTs between
// square brackets; a name holding a bracket, a quote, a backquote or a control character could
// leave that span, so it is refused before any SQL is built from it.
bool NomColonneSQLAcceptable(const QString& nom);

// The English message for a refused column name (the name shown with its invisible characters
// as code points).
QString MessageNomColonneSQLRefuse(const QString& nom);
