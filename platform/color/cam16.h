#pragma once

// The CAM16 colour appearance model (Li et al., 2017): CAT16 adaptation, CIECAM02-style
// correlates, and the inverse from lightness, chroma and hue back to XYZ.

#include "platform/color/color_space.h"

#include <array>
#include <optional>

namespace corvel::color {

// Everything the model derives from the viewing environment, computed once.
struct ViewingConditions
{
    std::array<double, 3> rgbD{}; // per-channel degree-of-adaptation factors
    double n = 0;                 // background luminance relative to the white
    double aw = 0;                // achromatic response of the white
    double nbb = 0;
    double ncb = 0;
    double c = 0;
    double nc = 0;
    double fl = 0;     // luminance-level adaptation factor
    double flRoot = 0; // fl^0.25
    double z = 0;

    // whitePoint: the adopted white; adaptingLuminance in cd/m²; backgroundLstar: the L* of the
    // background; surround: 0 dark, 1 dim, 2 average.
    static ViewingConditions make(const Xyz &whitePoint, double adaptingLuminance,
                                  double backgroundLstar, double surround,
                                  bool discountingIlluminant);

    // sRGB viewed on a display: D65 white, adapting luminance of a mid-grey (L* 50) page at
    // 200/π cd/m² per unit Y, an L* 50 background, average surround.
    static const ViewingConditions &standard();
};

struct Cam16
{
    double hue = 0;    // degrees, 0..360
    double chroma = 0; // C
    double j = 0;      // lightness
    double q = 0;      // brightness
    double m = 0;      // colourfulness
    double s = 0;      // saturation

    static Cam16 fromXyz(const Xyz &xyz,
                         const ViewingConditions &vc = ViewingConditions::standard());
    static Cam16 fromArgb(Argb argb);

    // The XYZ of lightness j, chroma c and hue h (degrees), or nothing where the model has no
    // real answer (chroma far beyond anything visible at that lightness).
    static std::optional<Xyz>
    xyzFromJch(double j, double c, double hue,
               const ViewingConditions &vc = ViewingConditions::standard());
};

// CAT16: XYZ to the sharpened cone space, and back.
std::array<double, 3> cat16FromXyz(const Xyz &xyz);
Xyz xyzFromCat16(const std::array<double, 3> &rgb);

} // namespace corvel::color
