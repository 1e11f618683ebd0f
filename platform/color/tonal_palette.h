#pragma once

// One hue and chroma seen at every tone: the building block of a colour scheme.

#include "platform/color/color_space.h"

namespace corvel::color {

class TonalPalette
{
public:
    TonalPalette() = default;
    TonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}
    static TonalPalette fromArgb(Argb argb);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    // The colour of this palette at a tone (0 black .. 100 white).
    Argb tone(double tone) const;

private:
    double m_hue = 0;
    double m_chroma = 0;
};

} // namespace corvel::color
