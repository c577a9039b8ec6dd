#pragma once

#include <QString>

// The current row of a dataset as seen by the row objects: the dataset layer implements it, so
// that core needs no SQL.
class SourceLigne
{
public:
    virtual ~SourceLigne() = default;

    virtual int nombreChamps() const = 0;
    // Field names and values by 0-based index in the dataset's field order.
    virtual QString nomChamp(int indice) const = 0;
    virtual QString texteChamp(int indice) const = 0;
    // True when there is no current row (moved past the last one, or no rows at all).
    virtual bool estALaFin() const = 0;
};
