#pragma once

// HCT: CAM16 hue and chroma with CIE L* as tone. Tone alone decides luminance, so two colours
// whose tones differ by a fixed amount keep the same contrast ratio whatever their hues.

#include "platform/color/color_space.h"

namespace corvel::color {

class Hct
{
public:
    static Hct fromArgb(Argb argb);
    // The displayable colour nearest to the request: exactly the asked tone and hue, and the
    // largest chroma up to the one asked that sRGB can show at that tone and hue.
    static Hct from(double hue, double chroma, double tone);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    double tone() const { return m_tone; }
    Argb toArgb() const { return m_argb; }

private:
    explicit Hct(Argb argb);

    double m_hue = 0;
    double m_chroma = 0;
    double m_tone = 0;
    Argb m_argb = 0xFF000000;
};

// The sRGB colour Hct::from stands for (hue in degrees, any value; chroma and tone clamped to
// their ranges).
Argb solveHct(double hue, double chroma, double tone);

double sanitizeDegrees(double degrees);

} // namespace corvel::color
