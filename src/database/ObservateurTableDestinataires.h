#pragma once

#include <QString>
#include <QStringList>

// What TablesMessage::OuvrirTableDestinataires asks of the layers that own the recipient dataset
// and the main window (the data module and the message page). The table work and the SELECT are
// done by TablesMessage; everything shown or held open is done through these calls, in the order
// they are declared.
class ObservateurTableDestinataires
{
public:
    virtual ~ObservateurTableDestinataires() = default;

    // Hourglass on; the recipient dataset's controls disabled, the dataset and its connection
    // closed, its data source disabled; the recipient grid disabled and detached.
    virtual void FermerDestinataires() = 0;
    // Called only while a folder is current, after the table was brought in line: when the
    // SELECT (as written: the dataset translates it) differs from the dataset's (line breaks
    // ignored) it replaces it; the
    // fields are cleared, the grid reattached, the dataset opened and Indice Auto made the key of
    // its updates.
    virtual void OuvrirDestinataires(const QString& sql) = 0;
    // The data source enabled again; the recipient and preview grids laid out.
    virtual void ConfigurerGrillesDestinataires() = 0;
    // The field names of the recipient dataset, in field order (those it still holds when it
    // stayed closed).
    virtual QStringList NomsChampsDestinataires() const = 0;
    // The insert-field menus rebuilt with these captions, in this order (merge fields sorted, then
    // the reserved tags); then the dataset's controls enabled, the tab captions refreshed and the
    // excluded domains refreshed. Hourglass off.
    virtual void ReconstruireMenusChamps(const QStringList& libelles) = 0;
};
