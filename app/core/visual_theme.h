#pragma once

// The application's visual theme as plain data: a colour scheme plus the few component
// settings the interface fixes (cards, input fields, top bars, message bars). Its mapping onto
// Qt widgets (palette and style sheet) belongs to the widget kit.

#include "platform/color/color_scheme.h"

#include <QMargins>
#include <QRgb>

namespace corvel {

enum class Brightness
{
    dark,
    light
};

struct CardStyle
{
    QRgb color = 0;
    double elevation = 0;
    QMargins margin{0, 0, 0, 8}; // left, top, right, bottom
    double cornerRadius = 14;
};

struct InputFieldStyle
{
    bool filled = true;
    QRgb fillColor = 0;
    int horizontalPadding = 14;
    int verticalPadding = 12;
    double cornerRadius = 14;
    bool outlined = true;
    QRgb borderColor = 0;
    QRgb focusedBorderColor = 0;
    QRgb errorBorderColor = 0;
    bool floatingLabels = true;
    bool dense = false;
};

struct TopBarStyle
{
    QRgb background = 0;
    double elevation = 0;
    // Content scrolling under the bar neither lifts it nor tints it.
    double scrolledUnderElevation = 0;
    bool tintWhenScrolledUnder = false;
};

struct MessageBarStyle
{
    bool floating = true; // drawn above the content rather than pushing it up
    QRgb background = 0;
    QRgb text = 0;
    QRgb action = 0;
};

struct VisualTheme
{
    Brightness brightness = Brightness::dark;
    color::ColorScheme scheme;
    // No ink splash or ripple on touch.
    bool inkSplash = false;
    QRgb pageBackground = 0;
    QRgb dividerColor = 0;
    TopBarStyle topBar;
    CardStyle card;
    InputFieldStyle inputField;
    MessageBarStyle messageBar;

    static VisualTheme fromScheme(const color::ColorScheme &scheme);

    bool operator==(const VisualTheme &) const = default;
};

} // namespace corvel
