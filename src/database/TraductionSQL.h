#pragma once

#include <QChar>
#include <QString>

// The one translation of the program's SQL (square-bracket names, Access function names) into a
// kind's dialect, done once on a statement's way to the driver. Single-quoted literals never change.
// Translating an already translated statement gives it back unchanged; so a "]" that closes no name
// stays as it is.
struct TraductionSQL
{
    // The quote character that square-bracket names become; null: names stay as written.
    QChar guillemet;
    // The character after a colon outside quoted parts is copied as it stands (SQLite).
    bool deuxPointsEchappent = false;
    // A function call written "<fonction> (" outside literals and names becomes "<remplacement> (".
    QString fonction;
    QString remplacement;

    QString Traduire(const QString& sql) const;
};
