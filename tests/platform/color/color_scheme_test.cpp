/*
 * Checks how a seed colour becomes a full set of colour roles, in a light and a dark variant. The
 * role list and the tone-rule table both hold pointers to ColorScheme members, so several tests
 * walk these tables and read the colours through the pointers. The first test guards the pairing
 * that the tone check relies on: a role without a rule would drop out of that check unnoticed.
 * Other tests compare built schemes with fixed reference colours, turn colours back into HCT to
 * measure their tone, and blend two schemes.
 */
#include "platform/color/color_scheme.h"
#include "platform/color/hct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

using namespace corvel::color;

namespace {

// Gives the largest difference over red, green and blue, and ignores alpha. 0xFF102030 and
// 0xFF112230 differ by 1, 2 and 0, so the result is 2.
int channelDistance(Argb a, Argb b)
{
    return std::max({std::abs(redOf(a) - redOf(b)), std::abs(greenOf(a) - greenOf(b)),
                     std::abs(blueOf(a) - blueOf(b))});
}

// Scans the role table for the name and reads the colour through the entry's member pointer. An
// unknown name records a failure and returns 0, so the calling test carries on with its remaining
// roles.
Argb roleByName(const ColorScheme &scheme, std::string_view name)
{
    for (const ColorRole &role : colorRoles())
        if (role.name == name)
            return scheme.*role.member;
    ADD_FAILURE() << "no role " << name;
    return 0;
}

} // namespace

TEST(ColorScheme, RolesAreListedOnceEach)
{
    std::set<std::string_view> names;
    for (const ColorRole &role : colorRoles()) {
        EXPECT_TRUE(names.insert(role.name).second) << role.name;
        // Each role is compared with the whole list, itself included, so 1 means unique; two names
        // bound to one field would give 2. For the rules, 0 means the role has no tone and 2 means
        // it has a duplicate rule.
        int sameMember = 0, rules = 0;
        for (const ColorRole &other : colorRoles())
            sameMember += other.member == role.member;
        for (const ToneRule &rule : tonalSpotToneRules())
            rules += rule.member == role.member;
        EXPECT_EQ(sameMember, 1) << role.name;
        EXPECT_EQ(rules, 1) << role.name;
    }
    // Adding or removing a role means changing this number too.
    EXPECT_EQ(names.size(), 46u);
    // Every role is known to have one rule by now, so equal sizes rule out a leftover rule for a
    // member that is not in the role list.
    EXPECT_EQ(tonalSpotToneRules().size(), colorRoles().size());
}

// Reference schemes computed once with an independent tonal-spot implementation.
TEST(ColorScheme, TonalSpotMatchesReferenceSchemes)
{
    struct Case
    {
        Argb seed;
        bool dark;
        // Only the names listed here are compared, so a case may cover just some of the roles, as
        // the near-grey one does.
        std::map<std::string, Argb> roles;
        // Largest channel difference accepted. With 1, an expected red of 0x65 passes as 0x64,
        // 0x65 or 0x66.
        int tolerance;
    };
    const Case cases[] = {
        {0xFF6750A4,
         false,
         {{"primary", 0xFF65558F},
          {"onPrimary", 0xFFFFFFFF},
          {"primaryContainer", 0xFFE9DDFF},
          {"onPrimaryContainer", 0xFF201047},
          {"secondary", 0xFF625B71},
          {"secondaryContainer", 0xFFE8DEF8},
          {"tertiary", 0xFF7E5260},
          {"tertiaryContainer", 0xFFFFD9E3},
          {"error", 0xFFBA1A1A},
          {"errorContainer", 0xFFFFDAD6},
          {"surface", 0xFFFDF7FF},
          {"onSurface", 0xFF1D1B20},
          {"surfaceContainerLowest", 0xFFFFFFFF},
          {"surfaceContainerLow", 0xFFF8F2FA},
          {"surfaceContainer", 0xFFF2ECF4},
          {"surfaceContainerHigh", 0xFFECE6EE},
          {"surfaceContainerHighest", 0xFFE6E0E9},
          {"onSurfaceVariant", 0xFF49454E},
          {"outline", 0xFF7A757F},
          {"outlineVariant", 0xFFCAC4CF},
          {"inverseSurface", 0xFF322F35},
          {"inversePrimary", 0xFFCFBDFE}},
         1},
        {0xFFB0DBCA,
         true,
         {{"primary", 0xFF88D6BB},
          {"onPrimary", 0xFF00382B},
          {"primaryContainer", 0xFF00513F},
          {"onPrimaryContainer", 0xFFA3F2D6},
          {"secondary", 0xFFB2CCC1},
          {"secondaryContainer", 0xFF344C43},
          {"tertiary", 0xFFA8CBE2},
          {"tertiaryContainer", 0xFF274B5D},
          {"error", 0xFFFFB4AB},
          {"errorContainer", 0xFF93000A},
          {"surface", 0xFF0F1512},
          {"onSurface", 0xFFDEE4DF},
          {"surfaceContainerLowest", 0xFF090F0D},
          {"surfaceContainerLow", 0xFF171D1A},
          {"surfaceContainer", 0xFF1B211E},
          {"surfaceContainerHigh", 0xFF252B29},
          {"surfaceContainerHighest", 0xFF303633},
          {"onSurfaceVariant", 0xFFBFC9C3},
          {"outline", 0xFF89938E},
          {"outlineVariant", 0xFF3F4945},
          {"inverseSurface", 0xFFDEE4DF},
          {"inversePrimary", 0xFF146B55}},
         1},
        // A near-grey seed: its hue is barely defined, so allow a little more drift.
        {0xFFEDEDED,
         true,
         {{"primary", 0xFF82D3E0},
          {"onPrimary", 0xFF00363D},
          {"primaryContainer", 0xFF004F58},
          {"secondary", 0xFFB1CBD0},
          {"tertiary", 0xFFBAC6EA},
          {"surface", 0xFF0E1415},
          {"onSurface", 0xFFDEE3E5},
          {"outlineVariant", 0xFF3F484A}},
         4},
    };
    for (const Case &c : cases) {
        const ColorScheme scheme = ColorScheme::tonalSpot(c.seed, c.dark);
        EXPECT_EQ(scheme.dark, c.dark);
        for (const auto &[name, expected] : c.roles) {
            const Argb actual = roleByName(scheme, name);
            EXPECT_LE(channelDistance(actual, expected), c.tolerance)
                << std::hex << c.seed << " " << name << ": " << actual << " vs " << expected;
        }
    }
}

TEST(ColorScheme, EveryRoleSitsAtItsStandardTone)
{
    // The seeds run from nearly black to nearly white and include a fully saturated red, because a
    // role's tone must come from its rule and not from the seed's own tone.
    for (Argb seed : {0xFF0A0A0Au, 0xFFEDEDEDu, 0xFF33486Eu, 0xFFE6C499u, 0xFFFF0000u}) {
        for (bool dark : {false, true}) {
            const ColorScheme scheme = ColorScheme::tonalSpot(seed, dark);
            for (const ToneRule &rule : tonalSpotToneRules()) {
                const double tone = dark ? rule.darkTone : rule.lightTone;
                // The tone is measured from the finished 8-bit colour, whose channels are rounded,
                // so it can only come close to the rule's value.
                EXPECT_NEAR(Hct::fromArgb(scheme.*rule.member).tone(), tone, 0.5)
                    << std::hex << seed << " dark=" << dark;
                // The top byte is alpha, so every role has to be opaque.
                EXPECT_EQ(scheme.*rule.member >> 24, 0xFFu);
            }
        }
    }
}

TEST(ColorScheme, PalettesFollowTheSeedHue)
{
    const Hct seed = Hct::fromArgb(0xFF33486E);
    const TonalSpotPalettes palettes = TonalSpotPalettes::fromSeed(0xFF33486E);
    // These are palette parameters rather than values measured from a rounded colour, so they are
    // held to floating-point equality.
    EXPECT_DOUBLE_EQ(palettes.primary.hue(), seed.hue());
    EXPECT_DOUBLE_EQ(palettes.primary.chroma(), 36.0);
    EXPECT_DOUBLE_EQ(palettes.secondary.chroma(), 16.0);
    // The seed's hue is about 264.3, which gives 324.3 here without passing 360.
    EXPECT_DOUBLE_EQ(palettes.tertiary.hue(), sanitizeDegrees(seed.hue() + 60.0));
    EXPECT_DOUBLE_EQ(palettes.tertiary.chroma(), 24.0);
    EXPECT_DOUBLE_EQ(palettes.neutral.chroma(), 6.0);
    EXPECT_DOUBLE_EQ(palettes.neutralVariant.chroma(), 8.0);
    // The error hue stays at 25 although the seed's hue is about 264.3.
    EXPECT_DOUBLE_EQ(palettes.error.hue(), 25.0);
    EXPECT_DOUBLE_EQ(palettes.error.chroma(), 84.0);
    // The tertiary hue wraps round the circle.
    const TonalSpotPalettes wrapped = TonalSpotPalettes::fromSeed(0xFFFF00FF);
    // Magenta has a hue of about 334.6. Adding 60 gives 394.6, which must come out as 34.6; an
    // unwrapped hue would fail this limit.
    EXPECT_LT(wrapped.tertiary.hue(), 60.0);
}

TEST(ColorScheme, NearGreySeedBuildsDistinctReadableRoles)
{
    for (Argb seed : {0xFFEDEDEDu, 0xFF0A0A0Au, 0xFF808080u, 0xFFFFFFFFu, 0xFF000000u}) {
        for (bool dark : {false, true}) {
            const ColorScheme s = ColorScheme::tonalSpot(seed, dark);
            EXPECT_NE(s.primary, s.onPrimary);
            EXPECT_NE(s.surface, s.onSurface);
            const double surfaceTone = Hct::fromArgb(s.surface).tone();
            const double textTone = Hct::fromArgb(s.onSurface).tone();
            // The absolute value serves both modes, since the text is darker than the surface in
            // one and lighter in the other.
            EXPECT_GT(std::abs(surfaceTone - textTone), 70.0) << std::hex << seed;
        }
    }
}

TEST(ColorScheme, LerpGoesFromOneSchemeToTheOther)
{
    const ColorScheme a = ColorScheme::tonalSpot(0xFF33486E, false);
    const ColorScheme b = ColorScheme::tonalSpot(0xFFE6C499, true);
    // Both ends must be exact, the dark flag included, so a finished blend leaves no rounding
    // behind.
    EXPECT_EQ(ColorScheme::lerp(a, b, 0.0), a);
    EXPECT_EQ(ColorScheme::lerp(a, b, 1.0), b);
    // A position beyond 1 is held at the end instead of running past the second scheme's colours.
    EXPECT_EQ(ColorScheme::lerp(a, b, 7.0), b);
    const ColorScheme mid = ColorScheme::lerp(a, b, 0.5);
    // The dark flag cannot be blended, so it switches over: at 0.25 it is still the first
    // scheme's, and at 0.5 it is already the second's.
    EXPECT_TRUE(mid.dark);
    EXPECT_FALSE(ColorScheme::lerp(a, b, 0.25).dark);
    // A midpoint can fall between two steps: 10 and 21 average 15.5, which lround makes 16. The
    // tolerance of 1 also accepts 15, so the blend may round the other way.
    const int expectedRed = int(std::lround((redOf(a.surface) + redOf(b.surface)) / 2.0));
    EXPECT_LE(std::abs(redOf(mid.surface) - expectedRed), 1);
}
