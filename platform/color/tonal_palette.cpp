/*
 * Takes the hue and chroma of a colour, dropping its tone, and solves for that pair at other
 * tones.
 */
#include "platform/color/tonal_palette.h"

#include "platform/color/hct.h"

namespace corvel::color {

TonalPalette TonalPalette::fromArgb(Argb argb)
{
    const Hct hct = Hct::fromArgb(argb);
    return TonalPalette(hct.hue(), hct.chroma());
}

Argb TonalPalette::tone(double tone) const
{
    return solveHct(m_hue, m_chroma, tone);
}

} // namespace corvel::color
