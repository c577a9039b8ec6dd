#pragma once

#include <QColor>

// The attributes of a table cell as the editor reads and writes them. An invalid colour is an
// absent attribute, a width or height of 0 too. Align: 0 default, 1 left, 2 right, 3 center;
// VAlign: 0 default, 1 top, 2 middle, 3 bottom, 4 baseline.
struct AttributsCellule
{
    int Width = 0;
    int Height = 0;
    bool WidthInPercent = false;
    bool HeightInPercent = false;
    QColor BgColor;
    QColor BorderColor;
    int Align = 0;
    int VAlign = 0;

    bool operator==(const AttributsCellule&) const = default;
};
