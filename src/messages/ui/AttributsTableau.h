#pragma once

#include <QColor>
#include <QString>

// The attributes of a table as the editor reads and writes them. An invalid colour is an absent
// attribute. Align: 0 default, 1 left, 2 right, 3 center. A negative padding or spacing is absent.
struct AttributsTableau
{
    QColor BgColor;
    QColor BorderColor;
    int BorderSize = 0;
    int Align = 0;
    int Width = 0;
    bool WidthInPercent = false;
    int CellPadding = -1;
    int CellSpacing = -1;
    QString Background;

    bool operator==(const AttributsTableau&) const = default;
};
