#pragma once

// The six colour themes. Member names are stored in the workspace document and must never
// change; labels are source texts for the translation lookup.

#include "app/core/visual_theme.h"
#include "platform/color/color_scheme.h"

#include <QRgb>
#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <string_view>

namespace corvel {

enum class CorvelTheme
{
    midnight,
    graphite,
    paper,
    sand,
    darkSand,
    forest
};

inline constexpr std::array kCorvelThemes = {CorvelTheme::midnight, CorvelTheme::graphite,
                                             CorvelTheme::paper,    CorvelTheme::sand,
                                             CorvelTheme::darkSand, CorvelTheme::forest};

// A theme's own colours as opaque ARGB.
struct CorvelThemeColors
{
    QRgb background; // pages and surfaces
    QRgb panel;      // panels, cards, input fields
    QRgb raised;     // raised elements
    QRgb accent;     // the seed and primary colour; also the dot on the theme button
};

QString label(CorvelTheme theme);
std::string_view storedName(CorvelTheme theme);
Brightness brightness(CorvelTheme theme);
CorvelThemeColors themeColors(CorvelTheme theme);
// The member whose name equals the value as a string; anything else gives midnight.
CorvelTheme parseCorvelTheme(const nlohmann::ordered_json &value);

// The full scheme of a theme: generated from its accent and brightness, then the theme's own
// colours laid over the roles that carry them.
color::ColorScheme themeScheme(CorvelTheme theme);
// The application's visual theme for a theme. Cached: each theme is generated once.
const VisualTheme &buildTheme(CorvelTheme theme);

} // namespace corvel
