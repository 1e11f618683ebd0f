#include "platform/color/hct.h"

#include "platform/color/cam16.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace corvel::color {

namespace {

// No sRGB colour comes near this chroma (the most colourful, pure red, is about 113), so
// asking for more only costs search steps.
constexpr double kMaxChroma = 150.0;
// Bisection stops once the chroma bracket is this narrow: far below one 8-bit step.
constexpr double kChromaResolution = 1e-3;
// Linear channels may overshoot 0..100 by this much through rounding and still count as shown.
constexpr double kGamutSlack = 1e-6;

bool inGamut(const LinearRgb &rgb)
{
    return std::all_of(rgb.begin(), rgb.end(),
                       [](double v) { return v >= -kGamutSlack && v <= 100.0 + kGamutSlack; });
}

// The CAM16 lightness J at which chroma `chroma` and hue `hue` have luminance `targetY`.
// Luminance grows with J along a line of constant chroma and hue, so Newton steps (with a
// numerical slope) from the lightness of a neutral of that luminance converge in a few steps.
std::optional<Xyz> xyzAtLuminance(double hue, double chroma, double targetY, double startJ)
{
    double j = startJ;
    for (int i = 0; i < 40; ++i) {
        const std::optional<Xyz> xyz = Cam16::xyzFromJch(j, chroma, hue);
        if (!xyz)
            return std::nullopt;
        const double error = xyz->y - targetY;
        if (std::abs(error) < 1e-9 * std::max(1.0, targetY))
            return xyz;
        const double step = std::max(1e-6, j * 1e-6);
        const std::optional<Xyz> ahead = Cam16::xyzFromJch(j + step, chroma, hue);
        if (!ahead)
            return std::nullopt;
        const double slope = (ahead->y - xyz->y) / step;
        if (!(slope > 0))
            return std::nullopt;
        double next = j - error / slope;
        // Never jump to the far side of zero or wildly past the current guess.
        next = std::clamp(next, j * 0.25, j * 4.0 + 1.0);
        if (!(next > 0) || !std::isfinite(next))
            return std::nullopt;
        j = next;
    }
    return std::nullopt;
}

std::optional<LinearRgb> displayable(double hue, double chroma, double targetY, double startJ)
{
    const std::optional<Xyz> xyz = xyzAtLuminance(hue, chroma, targetY, startJ);
    if (!xyz)
        return std::nullopt;
    const LinearRgb rgb = linearRgbFromXyz(*xyz);
    if (!inGamut(rgb))
        return std::nullopt;
    return rgb;
}

} // namespace

double sanitizeDegrees(double degrees)
{
    if (!std::isfinite(degrees))
        return 0.0;
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

Argb solveHct(double hue, double chroma, double tone)
{
    hue = sanitizeDegrees(hue);
    chroma = std::isfinite(chroma) ? std::clamp(chroma, 0.0, kMaxChroma) : 0.0;
    tone = std::isfinite(tone) ? std::clamp(tone, 0.0, 100.0) : 0.0;
    if (chroma < 1e-4 || tone < 1e-4 || tone > 99.9999)
        return argbFromLstar(tone);

    const double targetY = yFromLstar(tone);
    const double neutralJ =
        std::max(1e-3, Cam16::fromXyz({targetY * 0.95047, targetY, targetY * 1.08883}).j);
    if (const std::optional<LinearRgb> exact = displayable(hue, chroma, targetY, neutralJ))
        return argbFromLinearRgb(*exact);

    // Out of gamut: the shown chroma at this hue and tone forms an interval from (near) zero,
    // so bisect for its upper end.
    double low = 0.0, high = chroma;
    std::optional<LinearRgb> best;
    while (high - low > kChromaResolution) {
        const double middle = (low + high) / 2.0;
        if (const std::optional<LinearRgb> rgb = displayable(hue, middle, targetY, neutralJ)) {
            best = rgb;
            low = middle;
        } else {
            high = middle;
        }
    }
    if (!best)
        return argbFromLstar(tone);
    return argbFromLinearRgb(*best);
}

Hct::Hct(Argb argb) : m_argb(argb)
{
    const Cam16 cam = Cam16::fromArgb(argb);
    m_hue = cam.hue;
    m_chroma = cam.chroma;
    m_tone = lstarFromArgb(argb);
}

Hct Hct::fromArgb(Argb argb)
{
    return Hct(argb | 0xFF000000u);
}

Hct Hct::from(double hue, double chroma, double tone)
{
    return Hct(solveHct(hue, chroma, tone));
}

} // namespace corvel::color
