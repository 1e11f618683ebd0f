/*
 * Builds a full colour scheme from one seed colour and blends two schemes for animation. Two
 * static tables drive this: one pairs a role's name with its member pointer, the other gives the
 * palette and the light and dark tones a role takes. tonalSpot makes the palettes from the seed,
 * then walks the tone table; lerp walks the role table and mixes channel by channel. A role
 * missing from a table keeps its default of 0 in the operation that uses that table.
 */
#include "platform/color/color_scheme.h"

#include "platform/color/hct.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace corvel::color {

namespace {

using S = ColorScheme;
using P = PaletteKind;

// Name and member pointer come from the same token, so they cannot drift apart. The name refers to
// a string literal and stays valid for the whole run.
#define CORVEL_ROLE(name)                                                                          \
    ColorRole                                                                                      \
    {                                                                                              \
#name, &S::name                                                                            \
    }

constexpr std::array kRoles = {
    CORVEL_ROLE(primary),
    CORVEL_ROLE(onPrimary),
    CORVEL_ROLE(primaryContainer),
    CORVEL_ROLE(onPrimaryContainer),
    CORVEL_ROLE(primaryFixed),
    CORVEL_ROLE(primaryFixedDim),
    CORVEL_ROLE(onPrimaryFixed),
    CORVEL_ROLE(onPrimaryFixedVariant),
    CORVEL_ROLE(secondary),
    CORVEL_ROLE(onSecondary),
    CORVEL_ROLE(secondaryContainer),
    CORVEL_ROLE(onSecondaryContainer),
    CORVEL_ROLE(secondaryFixed),
    CORVEL_ROLE(secondaryFixedDim),
    CORVEL_ROLE(onSecondaryFixed),
    CORVEL_ROLE(onSecondaryFixedVariant),
    CORVEL_ROLE(tertiary),
    CORVEL_ROLE(onTertiary),
    CORVEL_ROLE(tertiaryContainer),
    CORVEL_ROLE(onTertiaryContainer),
    CORVEL_ROLE(tertiaryFixed),
    CORVEL_ROLE(tertiaryFixedDim),
    CORVEL_ROLE(onTertiaryFixed),
    CORVEL_ROLE(onTertiaryFixedVariant),
    CORVEL_ROLE(error),
    CORVEL_ROLE(onError),
    CORVEL_ROLE(errorContainer),
    CORVEL_ROLE(onErrorContainer),
    CORVEL_ROLE(surface),
    CORVEL_ROLE(onSurface),
    CORVEL_ROLE(surfaceDim),
    CORVEL_ROLE(surfaceBright),
    CORVEL_ROLE(surfaceContainerLowest),
    CORVEL_ROLE(surfaceContainerLow),
    CORVEL_ROLE(surfaceContainer),
    CORVEL_ROLE(surfaceContainerHigh),
    CORVEL_ROLE(surfaceContainerHighest),
    CORVEL_ROLE(onSurfaceVariant),
    CORVEL_ROLE(outline),
    CORVEL_ROLE(outlineVariant),
    CORVEL_ROLE(shadow),
    CORVEL_ROLE(scrim),
    CORVEL_ROLE(inverseSurface),
    CORVEL_ROLE(onInverseSurface),
    CORVEL_ROLE(inversePrimary),
    CORVEL_ROLE(surfaceTint),
};

#undef CORVEL_ROLE

// Accent roles sit at 40 (light) / 80 (dark) with their on-colours at the far end, containers
// at 90 / 30; fixed roles keep one tone in both brightnesses. Surfaces step through the neutral
// palette close to white or black.
constexpr std::array kToneRules = {
    ToneRule{&S::primary, P::primary, 40, 80},
    ToneRule{&S::onPrimary, P::primary, 100, 20},
    ToneRule{&S::primaryContainer, P::primary, 90, 30},
    ToneRule{&S::onPrimaryContainer, P::primary, 10, 90},
    ToneRule{&S::primaryFixed, P::primary, 90, 90},
    ToneRule{&S::primaryFixedDim, P::primary, 80, 80},
    ToneRule{&S::onPrimaryFixed, P::primary, 10, 10},
    ToneRule{&S::onPrimaryFixedVariant, P::primary, 30, 30},
    ToneRule{&S::secondary, P::secondary, 40, 80},
    ToneRule{&S::onSecondary, P::secondary, 100, 20},
    ToneRule{&S::secondaryContainer, P::secondary, 90, 30},
    ToneRule{&S::onSecondaryContainer, P::secondary, 10, 90},
    ToneRule{&S::secondaryFixed, P::secondary, 90, 90},
    ToneRule{&S::secondaryFixedDim, P::secondary, 80, 80},
    ToneRule{&S::onSecondaryFixed, P::secondary, 10, 10},
    ToneRule{&S::onSecondaryFixedVariant, P::secondary, 30, 30},
    ToneRule{&S::tertiary, P::tertiary, 40, 80},
    ToneRule{&S::onTertiary, P::tertiary, 100, 20},
    ToneRule{&S::tertiaryContainer, P::tertiary, 90, 30},
    ToneRule{&S::onTertiaryContainer, P::tertiary, 10, 90},
    ToneRule{&S::tertiaryFixed, P::tertiary, 90, 90},
    ToneRule{&S::tertiaryFixedDim, P::tertiary, 80, 80},
    ToneRule{&S::onTertiaryFixed, P::tertiary, 10, 10},
    ToneRule{&S::onTertiaryFixedVariant, P::tertiary, 30, 30},
    ToneRule{&S::error, P::error, 40, 80},
    ToneRule{&S::onError, P::error, 100, 20},
    ToneRule{&S::errorContainer, P::error, 90, 30},
    ToneRule{&S::onErrorContainer, P::error, 10, 90},
    ToneRule{&S::surface, P::neutral, 98, 6},
    ToneRule{&S::onSurface, P::neutral, 10, 90},
    ToneRule{&S::surfaceDim, P::neutral, 87, 6},
    ToneRule{&S::surfaceBright, P::neutral, 98, 24},
    ToneRule{&S::surfaceContainerLowest, P::neutral, 100, 4},
    ToneRule{&S::surfaceContainerLow, P::neutral, 96, 10},
    ToneRule{&S::surfaceContainer, P::neutral, 94, 12},
    ToneRule{&S::surfaceContainerHigh, P::neutral, 92, 17},
    ToneRule{&S::surfaceContainerHighest, P::neutral, 90, 22},
    ToneRule{&S::onSurfaceVariant, P::neutralVariant, 30, 80},
    ToneRule{&S::outline, P::neutralVariant, 50, 60},
    ToneRule{&S::outlineVariant, P::neutralVariant, 80, 30},
    ToneRule{&S::shadow, P::neutral, 0, 0},
    ToneRule{&S::scrim, P::neutral, 0, 0},
    ToneRule{&S::inverseSurface, P::neutral, 20, 90},
    ToneRule{&S::onInverseSurface, P::neutral, 95, 20},
    ToneRule{&S::inversePrimary, P::primary, 80, 40},
    ToneRule{&S::surfaceTint, P::primary, 40, 80},
};

// This compares counts, not contents, so a new role must be added exactly once to each table. The
// two may differ in order, because their entries are matched by member pointer and not by
// position.
static_assert(kToneRules.size() == kRoles.size(), "every role needs a tone rule");

// The result refers into palettes, so it must not outlive that argument.
const TonalPalette &paletteOf(const TonalSpotPalettes &palettes, PaletteKind kind)
{
    switch (kind) {
    case P::primary:
        return palettes.primary;
    case P::secondary:
        return palettes.secondary;
    case P::tertiary:
        return palettes.tertiary;
    case P::neutral:
        return palettes.neutral;
    case P::neutralVariant:
        return palettes.neutralVariant;
    case P::error:
        return palettes.error;
    }
    return palettes.neutral;
}

// The difference is signed, so falling channels work too: 200 to 100 at 0.25 gives 175. Halves
// round away from zero, so 0 to 255 at 0.5 gives 128.
int mixChannel(int a, int b, double t)
{
    return int(std::lround(a + (b - a) * t));
}

// Works on the encoded channels, alpha included, not on linear light: 0xFF000000 and 0xFFFFFFFF
// meet at 0xFF808080. With t in 0..1 a channel stays in 0..255 and cannot spill into its
// neighbour, which is why lerp clamps t first.
Argb mix(Argb a, Argb b, double t)
{
    const auto channel = [&](int shift) {
        return Argb(mixChannel(int((a >> shift) & 0xFF), int((b >> shift) & 0xFF), t)) << shift;
    };
    return channel(24) | channel(16) | channel(8) | channel(0);
}

} // namespace

// The span refers to a table with static storage, so callers may keep it.
std::span<const ColorRole> colorRoles()
{
    return kRoles;
}

std::span<const ToneRule> tonalSpotToneRules()
{
    return kToneRules;
}

// Only the hue is read from the seed, so seeds of equal hue give equal palettes.
TonalSpotPalettes TonalSpotPalettes::fromSeed(Argb seed)
{
    const Hct source = Hct::fromArgb(seed);
    const double hue = source.hue();
    // Values are matched to the members of TonalSpotPalettes by position, so the order must follow
    // the declaration. A seed hue of 320 puts the tertiary palette at 380, wrapped to 20; the
    // error palette ignores the seed.
    return {TonalPalette(hue, 36.0),
            TonalPalette(hue, 16.0),
            TonalPalette(sanitizeDegrees(hue + 60.0), 24.0),
            TonalPalette(hue, 6.0),
            TonalPalette(hue, 8.0),
            TonalPalette(25.0, 84.0)};
}

ColorScheme ColorScheme::tonalSpot(Argb seed, bool dark)
{
    const TonalSpotPalettes palettes = TonalSpotPalettes::fromSeed(seed);
    ColorScheme scheme;
    scheme.dark = dark;
    // The dot binds tighter than .*, so the target is scheme.*(rule.member). For surface, a light
    // scheme takes tone 98 of the neutral palette and a dark one tone 6.
    for (const ToneRule &rule : kToneRules)
        scheme.*rule.member =
            paletteOf(palettes, rule.palette).tone(dark ? rule.darkTone : rule.lightTone);
    return scheme;
}

ColorScheme ColorScheme::lerp(const ColorScheme &from, const ColorScheme &to, double t)
{
    // NaN or an infinity of either sign jumps to the end state. The test has to come first, since
    // clamp would let NaN through to the rounding.
    t = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 1.0;
    ColorScheme result;
    result.dark = t < 0.5 ? from.dark : to.dark;
    // At t = 0 and t = 1 the mix is exact, so the result then compares equal to from or to, dark
    // flag included.
    for (const ColorRole &role : kRoles)
        result.*role.member = mix(from.*role.member, to.*role.member, t);
    return result;
}

} // namespace corvel::color
