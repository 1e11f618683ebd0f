#pragma once

// A complete Material 3 colour scheme: every colour role as opaque ARGB, and the tonal-spot
// generator that derives all of them from one seed colour.

#include "platform/color/color_space.h"
#include "platform/color/tonal_palette.h"

#include <span>
#include <string_view>

namespace corvel::color {

struct ColorScheme
{
    bool dark = false;

    Argb primary = 0;
    Argb onPrimary = 0;
    Argb primaryContainer = 0;
    Argb onPrimaryContainer = 0;
    Argb primaryFixed = 0;
    Argb primaryFixedDim = 0;
    Argb onPrimaryFixed = 0;
    Argb onPrimaryFixedVariant = 0;

    Argb secondary = 0;
    Argb onSecondary = 0;
    Argb secondaryContainer = 0;
    Argb onSecondaryContainer = 0;
    Argb secondaryFixed = 0;
    Argb secondaryFixedDim = 0;
    Argb onSecondaryFixed = 0;
    Argb onSecondaryFixedVariant = 0;

    Argb tertiary = 0;
    Argb onTertiary = 0;
    Argb tertiaryContainer = 0;
    Argb onTertiaryContainer = 0;
    Argb tertiaryFixed = 0;
    Argb tertiaryFixedDim = 0;
    Argb onTertiaryFixed = 0;
    Argb onTertiaryFixedVariant = 0;

    Argb error = 0;
    Argb onError = 0;
    Argb errorContainer = 0;
    Argb onErrorContainer = 0;

    Argb surface = 0;
    Argb onSurface = 0;
    Argb surfaceDim = 0;
    Argb surfaceBright = 0;
    Argb surfaceContainerLowest = 0;
    Argb surfaceContainerLow = 0;
    Argb surfaceContainer = 0;
    Argb surfaceContainerHigh = 0;
    Argb surfaceContainerHighest = 0;
    Argb onSurfaceVariant = 0;

    Argb outline = 0;
    Argb outlineVariant = 0;
    Argb shadow = 0;
    Argb scrim = 0;
    Argb inverseSurface = 0;
    Argb onInverseSurface = 0;
    Argb inversePrimary = 0;
    Argb surfaceTint = 0;

    bool operator==(const ColorScheme &) const = default;

    // The tonal-spot scheme of a seed at standard contrast: a calm primary palette of the
    // seed's hue, muted secondary and neutral palettes, a tertiary palette 60° round the hue
    // circle and a fixed red error palette, each role at its standard light or dark tone.
    static ColorScheme tonalSpot(Argb seed, bool dark);

    // Each colour by step from `from` to `to` (t = 0 gives from, 1 gives to), for animated
    // theme changes; `dark` follows whichever end is nearer.
    static ColorScheme lerp(const ColorScheme &from, const ColorScheme &to, double t);
};

// The six palettes of a tonal-spot scheme.
struct TonalSpotPalettes
{
    TonalPalette primary;
    TonalPalette secondary;
    TonalPalette tertiary;
    TonalPalette neutral;
    TonalPalette neutralVariant;
    TonalPalette error;

    static TonalSpotPalettes fromSeed(Argb seed);
};

// Every role of ColorScheme with its name, in declaration order.
struct ColorRole
{
    std::string_view name;
    Argb ColorScheme::*member;
};
std::span<const ColorRole> colorRoles();

// Where a generated role takes its colour from.
enum class PaletteKind
{
    primary,
    secondary,
    tertiary,
    neutral,
    neutralVariant,
    error
};
struct ToneRule
{
    Argb ColorScheme::*member;
    PaletteKind palette;
    double lightTone;
    double darkTone;
};
// The standard role tones the tonal-spot scheme uses, one rule per role.
std::span<const ToneRule> tonalSpotToneRules();

} // namespace corvel::color
