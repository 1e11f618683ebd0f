/*
 * Keeps the fixed data of the colour themes in one table and derives the colour scheme and the
 * visual theme from it. The enum value is the index into that table, and the small accessors read
 * their row through info. themeScheme generates a scheme from the accent and lays the theme's own
 * colours over it; VisualTheme::fromScheme then spreads the scheme's roles over the parts of the
 * interface. buildTheme runs both steps for all themes on its first call and afterwards only looks
 * up the result.
 */
#include "app/core/corvel_theme.h"

#include <array>

namespace corvel {

namespace {

struct ThemeInfo
{
    std::string_view name;
    const char16_t *label;
    Brightness brightness;
    CorvelThemeColors colors;
};

// Rows must stand in the order of the CorvelTheme members, since info indexes by the enum value; a
// swapped row would give a theme another's name and colours.
constexpr ThemeInfo kThemes[] = {
    {"midnight", u"Чёрная", Brightness::dark, {0xFF0A0A0A, 0xFF171717, 0xFF282828, 0xFFEDEDED}},
    {"graphite", u"Графит", Brightness::dark, {0xFF1A1E25, 0xFF232831, 0xFF313947, 0xFFCAD8FF}},
    {"paper", u"Светлая", Brightness::light, {0xFFF8F9FB, 0xFFEEEFF3, 0xFFE0E5EF, 0xFF33486E}},
    {"sand", u"Песочная", Brightness::light, {0xFFF4EEE3, 0xFFEEE5D7, 0xFFE4D7C3, 0xFF62482D}},
    {"darkSand",
     u"Тёмная песочная",
     Brightness::dark,
     {0xFF211D18, 0xFF2B251E, 0xFF3D3328, 0xFFE6C499}},
    {"forest", u"Хвойная", Brightness::dark, {0xFF151E1C, 0xFF1E2A26, 0xFF2D4039, 0xFFB0DBCA}},
};

// Text on the accent of a dark theme: a near-black that keeps a hint of blue.
constexpr QRgb kDarkOnPrimary = 0xFF17191D;
// Text on the accent of a light theme, whose accents in the table are dark.
constexpr QRgb kLightOnPrimary = 0xFFFFFFFF;

const ThemeInfo &info(CorvelTheme theme)
{
    // A negative value becomes a huge size_t in the cast, so the single upper bound catches it
    // too; anything outside the table gets row 0, midnight.
    const auto index = static_cast<size_t>(theme);
    return kThemes[index < std::size(kThemes) ? index : 0];
}

} // namespace

QString label(CorvelTheme theme)
{
    return QString::fromUtf16(info(theme).label);
}

std::string_view storedName(CorvelTheme theme)
{
    return info(theme).name;
}

Brightness brightness(CorvelTheme theme)
{
    return info(theme).brightness;
}

CorvelThemeColors themeColors(CorvelTheme theme)
{
    return info(theme).colors;
}

CorvelTheme parseCorvelTheme(const nlohmann::ordered_json &value)
{
    if (value.is_string()) {
        const auto &text = value.get_ref<const std::string &>();
        // The comparison is exact and case-sensitive: "darkSand" is found, "darksand" ends at
        // midnight.
        for (CorvelTheme theme : kCorvelThemes)
            if (storedName(theme) == text)
                return theme;
    }
    return CorvelTheme::midnight;
}

color::ColorScheme themeScheme(CorvelTheme theme)
{
    const ThemeInfo &t = info(theme);
    const bool dark = t.brightness == Brightness::dark;
    // Generation has to come first, because the assignments below overwrite its results. Roles not
    // assigned here, such as outline, error and the inverse colours, stay as generated.
    color::ColorScheme scheme = color::ColorScheme::tonalSpot(t.colors.accent, dark);
    scheme.primary = t.colors.accent;
    scheme.onPrimaryContainer = t.colors.accent;
    scheme.onPrimary = dark ? kDarkOnPrimary : kLightOnPrimary;
    scheme.primaryContainer = t.colors.raised;
    scheme.surface = t.colors.background;
    scheme.surfaceContainerLow = t.colors.panel;
    scheme.surfaceContainer = t.colors.panel;
    scheme.surfaceContainerHigh = t.colors.raised;
    scheme.surfaceContainerHighest = t.colors.raised;
    return scheme;
}

const VisualTheme &buildTheme(CorvelTheme theme)
{
    // A function-local static is initialised once, even when threads make the first call together,
    // and lives until the program ends, so callers may keep the returned reference.
    static const std::array<VisualTheme, std::size(kThemes)> themes = [] {
        std::array<VisualTheme, std::size(kThemes)> built;
        for (CorvelTheme t : kCorvelThemes)
            built[size_t(t)] = VisualTheme::fromScheme(themeScheme(t));
        return built;
    }();
    const auto index = static_cast<size_t>(theme);
    return themes[index < themes.size() ? index : 0];
}

VisualTheme VisualTheme::fromScheme(const color::ColorScheme &scheme)
{
    VisualTheme theme;
    theme.brightness = scheme.dark ? Brightness::dark : Brightness::light;
    theme.scheme = scheme;
    theme.pageBackground = scheme.surface;
    theme.dividerColor = scheme.outlineVariant;
    theme.topBar.background = scheme.surface;
    theme.card.color = scheme.surfaceContainer;
    theme.inputField.fillColor = scheme.surfaceContainer;
    theme.inputField.borderColor = scheme.outline;
    theme.inputField.focusedBorderColor = scheme.primary;
    theme.inputField.errorBorderColor = scheme.error;
    theme.messageBar.background = scheme.inverseSurface;
    theme.messageBar.text = scheme.onInverseSurface;
    theme.messageBar.action = scheme.inversePrimary;
    return theme;
}

} // namespace corvel
