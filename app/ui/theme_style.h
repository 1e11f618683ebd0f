#pragma once

// How a visual theme reaches Qt widgets: a QPalette for everything painted from the palette
// and one style sheet for the component shapes. The root view applies both once per theme
// change.

#include "app/core/visual_theme.h"
#include "platform/color/color_scheme.h"

#include <QPalette>
#include <QString>

namespace corvel {

// Widgets opt into a component style through this dynamic property, e.g. a QFrame with
// corvelRole = "card". Values: "card", "topBar", "divider", "messageBar".
inline constexpr char kStyleRoleProperty[] = "corvelRole";
// An input field showing an error sets this property to true.
inline constexpr char kStyleErrorProperty[] = "corvelError";

// The palette roles Qt widgets paint with, taken from a scheme.
QPalette paletteFromScheme(const color::ColorScheme &scheme);
QPalette themePalette(const VisualTheme &theme);
QString themeStyleSheet(const VisualTheme &theme);

} // namespace corvel
