/*
 * Turns XYZ colours into CAM16 correlates, and lightness, chroma and hue back into XYZ. Both
 * directions read a ViewingConditions, which make derives once from the surroundings; a round trip
 * needs the same one each way. Going forward, XYZ passes through the cone matrix, per-channel
 * adaptation and compression before opponent signals yield the correlates. The inverse undoes
 * those steps in reverse order and returns nullopt where it finds no finite answer.
 */
#include "platform/color/cam16.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvel::color {

namespace {

constexpr double kPi = std::numbers::pi;

double degrees(double radians)
{
    return radians * 180.0 / kPi;
}
double radians(double degrees)
{
    return degrees * kPi / 180.0;
}

// fmod keeps the sign of its input, so negatives need one more turn: 725 becomes 5, while -30
// stays -30 and is then lifted to 330.
double sanitizeDegrees(double d)
{
    d = std::fmod(d, 360.0);
    return d < 0 ? d + 360.0 : d;
}

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// The post-adaptation non-linear compression and its inverse (without the +0.1 offset, which
// cancels out of every correlate used here).
double compress(double component, double fl)
{
    // The power is taken of the magnitude, since a negative base with a fractional exponent is
    // NaN; copysign restores the sign. The result levels off towards 400, and p = 27.13 gives 200.
    const double p = std::pow(fl * std::abs(component) / 100.0, 0.42);
    return std::copysign(400.0 * p / (p + 27.13), component);
}

// Solves compress for its input: 200 leads back to a base of 27.13. The magnitude must stay below
// 400, where the divisor reaches zero; xyzFromJch checks that before calling.
double decompress(double adapted, double fl)
{
    const double a = std::abs(adapted);
    const double base = std::max(0.0, 27.13 * a / (400.0 - a));
    return std::copysign(100.0 / fl * std::pow(base, 1.0 / 0.42), adapted);
}

double eccentricity(double hueDegrees)
{
    return 0.25 * (std::cos(radians(hueDegrees) + 2.0) + 3.8);
}

} // namespace

namespace {

const Matrix3 &cat16()
{
    static const Matrix3 m = {{{0.401288, 0.650173, -0.051461},
                               {-0.250268, 1.204414, 0.045854},
                               {-0.002079, 0.048952, 0.953127}}};
    return m;
}

const Matrix3 &cat16Inverse()
{
    // Inverting the forward matrix keeps the two directions in step if a coefficient changes.
    static const Matrix3 m = inverse(cat16());
    return m;
}

} // namespace

std::array<double, 3> cat16FromXyz(const Xyz &xyz)
{
    return multiply(cat16(), {xyz.x, xyz.y, xyz.z});
}

Xyz xyzFromCat16(const std::array<double, 3> &rgb)
{
    const std::array<double, 3> v = multiply(cat16Inverse(), rgb);
    return {v[0], v[1], v[2]};
}

ViewingConditions ViewingConditions::make(const Xyz &whitePoint, double adaptingLuminance,
                                          double backgroundLstar, double surround,
                                          bool discountingIlluminant)
{
    ViewingConditions vc;
    const double la = adaptingLuminance;
    // Keep the background off absolute black, where the model's exponents degenerate.
    backgroundLstar = std::max(0.1, backgroundLstar);
    const std::array<double, 3> rgbW = cat16FromXyz(whitePoint);

    const double f = 0.8 + surround / 10.0;
    // Surround 0, 1 and 2 give f = 0.8, 0.9 and 1.0, and c = 0.525, 0.59 and 0.69, with straight
    // lines between.
    vc.c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    vc.nc = f;
    double d =
        discountingIlluminant ? 1.0 : f * (1.0 - (1.0 / 3.6) * std::exp((-la - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);
    for (int i = 0; i < 3; ++i)
        vc.rgbD[i] = d * (whitePoint.y / rgbW[i]) + 1.0 - d;

    // adaptingLuminance must be above zero: at 0, fl is 0, every compressed response is 0, and so
    // is aw, which fromXyz divides by.
    const double k = 1.0 / (5.0 * la + 1.0);
    const double k4 = k * k * k * k;
    const double k4f = 1.0 - k4;
    vc.fl = k4 * la + 0.1 * k4f * k4f * std::cbrt(5.0 * la);
    vc.flRoot = std::pow(vc.fl, 0.25);
    vc.n = yFromLstar(backgroundLstar) / whitePoint.y;
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.nbb = 0.725 / std::pow(vc.n, 0.2);
    vc.ncb = vc.nbb;

    double rgbA[3];
    for (int i = 0; i < 3; ++i)
        rgbA[i] = compress(vc.rgbD[i] * rgbW[i], vc.fl);
    // These are the p2 weights of fromXyz, 40, 20 and 1 over 20, so the white itself gets the
    // ratio 1 and j = 100.
    vc.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * vc.nbb;
    return vc;
}

const ViewingConditions &ViewingConditions::standard()
{
    static const ViewingConditions vc =
        make(whitePointD65(), 200.0 / kPi * yFromLstar(50.0) / 100.0, 50.0, 2.0, false);
    return vc;
}

Cam16 Cam16::fromXyz(const Xyz &xyz, const ViewingConditions &vc)
{
    const std::array<double, 3> rgb = cat16FromXyz(xyz);
    double rgbA[3];
    for (int i = 0; i < 3; ++i)
        rgbA[i] = compress(vc.rgbD[i] * rgb[i], vc.fl);

    const double a = (11.0 * rgbA[0] - 12.0 * rgbA[1] + rgbA[2]) / 11.0;
    const double b = (rgbA[0] + rgbA[1] - 2.0 * rgbA[2]) / 9.0;
    const double u = (20.0 * rgbA[0] + 20.0 * rgbA[1] + 21.0 * rgbA[2]) / 20.0;
    const double p2 = (40.0 * rgbA[0] + 20.0 * rgbA[1] + rgbA[2]) / 20.0;

    Cam16 cam;
    cam.hue = sanitizeDegrees(degrees(std::atan2(b, a)));
    const double achromatic = p2 * vc.nbb;
    cam.j = 100.0 * std::pow(std::max(0.0, achromatic / vc.aw), vc.c * vc.z);
    cam.q = 4.0 / vc.c * std::sqrt(cam.j / 100.0) * (vc.aw + 4.0) * vc.flRoot;

    const double p1 = 50000.0 / 13.0 * eccentricity(cam.hue) * vc.nc * vc.ncb;
    // 0.305 is what an offset of 0.1 per channel would add to u: 0.1 * (20 + 20 + 21) / 20. It
    // also keeps black from dividing by zero.
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    cam.chroma = alpha * std::sqrt(cam.j / 100.0);
    cam.m = cam.chroma * vc.flRoot;
    cam.s = 50.0 * std::sqrt(alpha * vc.c / (vc.aw + 4.0));
    return cam;
}

Cam16 Cam16::fromArgb(Argb argb)
{
    return fromXyz(xyzFromArgb(argb));
}

std::optional<Xyz> Cam16::xyzFromJch(double j, double c, double hue, const ViewingConditions &vc)
{
    // Negated comparisons refuse NaN as well. A non-finite hue passes here but makes the
    // denominator NaN and is refused there.
    if (!(j >= 0) || !(c >= 0) || !std::isfinite(j) || !std::isfinite(c))
        return std::nullopt;
    // At j = 0 the division is skipped and the chroma ignored, so the result is black.
    const double alpha = (c == 0.0 || j == 0.0) ? 0.0 : c / std::sqrt(j / 100.0);
    const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
    const double h = radians(hue);
    const double cosH = std::cos(h), sinH = std::sin(h);

    const double achromatic = vc.aw * std::pow(j / 100.0, 1.0 / (vc.c * vc.z));
    const double p1 = eccentricity(hue) * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double p2 = achromatic / vc.nbb;
    const double denominator = 23.0 * p1 + 11.0 * t * cosH + 108.0 * t * sinH;
    // Past this pole the chromatic response would have to be negative or infinite.
    if (!(denominator > 0))
        return std::nullopt;
    // In terms of p2, a and b, u equals p2 - (11a + 108b) / 23. Putting that into the forward
    // formula for t and solving for the length of (a, b) gives gamma.
    const double gamma = 23.0 * (p2 + 0.305) * t / denominator;
    const double a = gamma * cosH;
    const double b = gamma * sinH;

    const double rgbA[3] = {(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                            (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                            (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
    std::array<double, 3> rgb{};
    for (int i = 0; i < 3; ++i) {
        // The compression saturates at 400: beyond it no finite stimulus exists.
        if (!(std::abs(rgbA[i]) < 400.0))
            return std::nullopt;
        rgb[i] = decompress(rgbA[i], vc.fl) / vc.rgbD[i];
    }
    const Xyz xyz = xyzFromCat16(rgb);
    if (!std::isfinite(xyz.x) || !std::isfinite(xyz.y) || !std::isfinite(xyz.z))
        return std::nullopt;
    return xyz;
}

} // namespace corvel::color
