#pragma once

// The page marker: a drawing layer put into the page's own document so that the user can
// mark the page up with coloured strokes. The script that switches it is made only from
// constants and the ink colour's three numbers, never from text of the page or the user.

#include <QColor>
#include <QString>

#include <array>

namespace corvel {

struct MarkerColor
{
    const char *toolTip; // a Russian source text
    QRgb argb;
};

inline constexpr std::array<MarkerColor, 4> kMarkerColors = {{
    {"Жёлтый", 0xFFFFB700},
    {"Красный", 0xFFF05454},
    {"Синий", 0xFF4B8AFF},
    {"Зелёный", 0xFF21B978},
}};

inline constexpr QRgb kDefaultMarkerColor = 0xFFFFB700;

// "#" and the red, green and blue of the colour as six lower-case hexadecimal digits.
QString markerInk(QColor color);

// The script that makes the layer when it is missing (only when `enabled`), sets the ink of
// later strokes, lets the pointer reach the layer while `enabled` (the page underneath
// otherwise), and removes every stroke when `clear`.
QString markerScript(bool enabled, QColor ink, bool clear);

} // namespace corvel
