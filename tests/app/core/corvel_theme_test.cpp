/*
 * Checks each colour theme against a table of expected values: its names and base colours, the
 * colour scheme built from it, and the widget settings that use that scheme. buildTheme()
 * generates a full scheme from the theme's accent and then replaces nine roles with the theme's
 * own colours. The tests cover those two groups of roles separately, so a role moved from one
 * group to the other fails a test.
 */
#include "app/core/corvel_theme.h"

#include "platform/color/hct.h"

#include <gtest/gtest.h>

using namespace corvel;
using json = nlohmann::ordered_json;

namespace {

// The expected values for one theme. Colours are 0xAARRGGBB, and the rows below are all fully
// opaque.
struct ThemeRow
{
    CorvelTheme theme;
    std::string_view name;
    const char16_t *label;
    Brightness brightness;
    QRgb background, panel, raised, accent;
};

// Rows must stay in enum order, since the row index is compared with the member's numeric value.
const ThemeRow kRows[] = {
    {CorvelTheme::midnight, "midnight", u"Чёрная", Brightness::dark, 0xFF0A0A0A, 0xFF171717,
     0xFF282828, 0xFFEDEDED},
    {CorvelTheme::graphite, "graphite", u"Графит", Brightness::dark, 0xFF1A1E25, 0xFF232831,
     0xFF313947, 0xFFCAD8FF},
    {CorvelTheme::paper, "paper", u"Светлая", Brightness::light, 0xFFF8F9FB, 0xFFEEEFF3, 0xFFE0E5EF,
     0xFF33486E},
    {CorvelTheme::sand, "sand", u"Песочная", Brightness::light, 0xFFF4EEE3, 0xFFEEE5D7, 0xFFE4D7C3,
     0xFF62482D},
    {CorvelTheme::darkSand, "darkSand", u"Тёмная песочная", Brightness::dark, 0xFF211D18,
     0xFF2B251E, 0xFF3D3328, 0xFFE6C499},
    {CorvelTheme::forest, "forest", u"Хвойная", Brightness::dark, 0xFF151E1C, 0xFF1E2A26,
     0xFF2D4039, 0xFFB0DBCA},
};

} // namespace

TEST(CorvelTheme, MembersCarryTheirOwnColours)
{
    ASSERT_EQ(kCorvelThemes.size(), std::size(kRows));
    for (size_t i = 0; i < std::size(kRows); ++i) {
        const ThemeRow &row = kRows[i];
        // Adds the theme's name to any failure inside the loop, where the line alone would not
        // tell which row failed.
        SCOPED_TRACE(std::string(row.name));
        EXPECT_EQ(kCorvelThemes[i], row.theme);
        EXPECT_EQ(int(row.theme), int(i));
        EXPECT_EQ(storedName(row.theme), row.name);
        EXPECT_EQ(label(row.theme), QString::fromUtf16(row.label));
        EXPECT_EQ(brightness(row.theme), row.brightness);
        const CorvelThemeColors colors = themeColors(row.theme);
        EXPECT_EQ(colors.background, row.background);
        EXPECT_EQ(colors.panel, row.panel);
        EXPECT_EQ(colors.raised, row.raised);
        EXPECT_EQ(colors.accent, row.accent);
        EXPECT_EQ(parseCorvelTheme(json(std::string(row.name))), row.theme);
    }
}

TEST(CorvelTheme, UnknownNamesGiveMidnight)
{
    // A real match first, so that the fallback results below cannot come from a parser that always
    // answers midnight.
    EXPECT_EQ(parseCorvelTheme(json("forest")), CorvelTheme::forest);
    // Names match exactly, case included: "dark_sand" is not "darkSand", and a name inside an
    // array doesn't count.
    for (const json &value : {json("Forest"), json("FOREST"), json(5), json(nullptr), json(""),
                              json("dark_sand"), json::array({"forest"})})
        EXPECT_EQ(parseCorvelTheme(value), CorvelTheme::midnight) << value.dump();
}

TEST(CorvelTheme, OverriddenRolesHoldTheThemesColoursExactly)
{
    for (const ThemeRow &row : kRows) {
        SCOPED_TRACE(std::string(row.name));
        const color::ColorScheme s = buildTheme(row.theme).scheme;
        const bool dark = row.brightness == Brightness::dark;
        EXPECT_EQ(s.dark, dark);
        EXPECT_EQ(s.primary, row.accent);
        EXPECT_EQ(s.onPrimaryContainer, row.accent);
        // Text on the accent needs contrast. Dark themes have pale accents such as 0xFFEDEDED and
        // take near-black text, while light themes have deep accents and take white.
        EXPECT_EQ(s.onPrimary, dark ? 0xFF17191Du : 0xFFFFFFFFu);
        EXPECT_EQ(s.primaryContainer, row.raised);
        EXPECT_EQ(s.surface, row.background);
        // Four theme colours fill nine roles, so neighbouring surface levels share one: the two
        // lower containers use the panel colour, the two higher ones the raised colour.
        EXPECT_EQ(s.surfaceContainerLow, row.panel);
        EXPECT_EQ(s.surfaceContainer, row.panel);
        EXPECT_EQ(s.surfaceContainerHigh, row.raised);
        EXPECT_EQ(s.surfaceContainerHighest, row.raised);
        EXPECT_EQ(buildTheme(row.theme).brightness, row.brightness);
    }
    // These values are written out, so they still hold the scheme to account if the table or the
    // brightness choice above is wrong.
    EXPECT_EQ(buildTheme(CorvelTheme::paper).scheme.onPrimary, 0xFFFFFFFFu);
    EXPECT_EQ(buildTheme(CorvelTheme::paper).scheme.primary, 0xFF33486Eu);
    EXPECT_EQ(buildTheme(CorvelTheme::midnight).scheme.onPrimary, 0xFF17191Du);
    EXPECT_EQ(buildTheme(CorvelTheme::midnight).scheme.surfaceContainerHighest, 0xFF282828u);
}

TEST(CorvelTheme, OtherRolesKeepTheGeneratedScheme)
{
    // Pointers to members, so each can be compared with the `member` of a listed role. A role
    // newly overridden in buildTheme() has to be added here and to the test above.
    color::Argb color::ColorScheme::*const overridden[] = {
        &color::ColorScheme::primary,
        &color::ColorScheme::onPrimaryContainer,
        &color::ColorScheme::onPrimary,
        &color::ColorScheme::primaryContainer,
        &color::ColorScheme::surface,
        &color::ColorScheme::surfaceContainerLow,
        &color::ColorScheme::surfaceContainer,
        &color::ColorScheme::surfaceContainerHigh,
        &color::ColorScheme::surfaceContainerHighest};
    for (const ThemeRow &row : kRows) {
        // The reference scheme comes from the same accent and brightness, without the overrides.
        const color::ColorScheme generated =
            color::ColorScheme::tonalSpot(row.accent, row.brightness == Brightness::dark);
        const color::ColorScheme built = buildTheme(row.theme).scheme;
        int kept = 0;
        for (const color::ColorRole &role : color::colorRoles()) {
            if (std::find(std::begin(overridden), std::end(overridden), role.member) !=
                std::end(overridden))
                continue;
            EXPECT_EQ(built.*role.member, generated.*role.member) << row.name << " " << role.name;
            ++kept;
        }
        // Proves that each overridden role was found and skipped, and that the loop really
        // compared the rest.
        EXPECT_EQ(kept, int(color::colorRoles().size()) - int(std::size(overridden)));
        // Generated roles follow the theme's brightness: light text on dark themes and back.
        const double textTone = color::Hct::fromArgb(built.onSurface).tone();
        // Tone runs from 0 for black to 100 for white. The tolerance allows for rounding to 8-bit
        // colour channels.
        EXPECT_NEAR(textTone, row.brightness == Brightness::dark ? 90.0 : 10.0, 0.5) << row.name;
    }
}

TEST(CorvelTheme, VisualThemeSettingsFollowTheScheme)
{
    for (const ThemeRow &row : kRows) {
        const VisualTheme &theme = buildTheme(row.theme);
        SCOPED_TRACE(std::string(row.name));
        EXPECT_FALSE(theme.inkSplash);
        EXPECT_EQ(theme.pageBackground, row.background);
        // The divider uses a generated role, so its expected value comes from the scheme and not
        // from the table.
        EXPECT_EQ(theme.dividerColor, theme.scheme.outlineVariant);
        EXPECT_EQ(theme.topBar.background, row.background);
        EXPECT_EQ(theme.topBar.elevation, 0);
        // No elevation and no tint when content scrolls under: the bar keeps the page's background
        // colour.
        EXPECT_EQ(theme.topBar.scrolledUnderElevation, 0);
        EXPECT_FALSE(theme.topBar.tintWhenScrolledUnder);
        EXPECT_EQ(theme.card.color, row.panel);
        EXPECT_EQ(theme.card.elevation, 0);
        // QMargins takes left, top, right and bottom, so only the gap below a card is 8.
        EXPECT_EQ(theme.card.margin, QMargins(0, 0, 0, 8));
        EXPECT_EQ(theme.card.cornerRadius, 14);
        EXPECT_TRUE(theme.inputField.filled);
        // Input fields share the panel colour and the corner radius of 14 with cards.
        EXPECT_EQ(theme.inputField.fillColor, row.panel);
        EXPECT_EQ(theme.inputField.horizontalPadding, 14);
        EXPECT_EQ(theme.inputField.verticalPadding, 12);
        EXPECT_TRUE(theme.inputField.outlined);
        EXPECT_EQ(theme.inputField.cornerRadius, 14);
        EXPECT_TRUE(theme.inputField.floatingLabels);
        EXPECT_FALSE(theme.inputField.dense);
        EXPECT_TRUE(theme.messageBar.floating);
    }
}
