/*
 * Converts between 8-bit ARGB, linear RGB, XYZ and L*, with linear RGB and Y on a 0 to 100 scale.
 * The RGB-to-XYZ matrix is computed on first use from the primaries and the white, and the reverse
 * matrix from it, so the two directions agree up to rounding. Larger conversions chain the small
 * ones; rounding to 8 bits and cutting off out-of-gamut values are left to delinearized.
 */
#include "platform/color/color_space.h"

#include <algorithm>
#include <cmath>

namespace corvel::color {

// Cofactors, already transposed and signed, over the determinant. The matrix must be invertible,
// since a zero determinant turns the entries into infinities or NaN.
Matrix3 inverse(const Matrix3 &m)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix3 r{};
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

std::array<double, 3> multiply(const Matrix3 &m, const std::array<double, 3> &v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

namespace {

using Matrix = Matrix3;

// The RGB-to-XYZ matrix follows from the primaries' chromaticities and the white point
// (IEC 61966-2-1): each primary's XYZ column is scaled so that R = G = B = 1 gives the white.
Matrix makeRgbToXyz()
{
    const double xy[3][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
    const double wx = 0.3127, wy = 0.3290;
    Matrix primaries{};
    for (int c = 0; c < 3; ++c) {
        const double x = xy[c][0], y = xy[c][1];
        // Dividing by y scales the primary to Y = 1; red becomes 1.939, 1, 0.091.
        primaries[0][c] = x / y;
        primaries[1][c] = 1.0;
        primaries[2][c] = (1.0 - x - y) / y;
    }
    const double white[3] = {wx / wy, 1.0, (1.0 - wx - wy) / wy};
    const Matrix inv = inverse(primaries);
    double scale[3];
    // Solves primaries * scale = white. The middle row of primaries is all ones, so scale is also
    // the luminance share of red, green and blue, about 0.213, 0.715 and 0.072.
    for (int c = 0; c < 3; ++c)
        scale[c] = inv[c][0] * white[0] + inv[c][1] * white[1] + inv[c][2] * white[2];
    Matrix m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = primaries[r][c] * scale[c];
    return m;
}

const Matrix &rgbToXyz()
{
    static const Matrix m = makeRgbToXyz();
    return m;
}

const Matrix &xyzToRgb()
{
    static const Matrix m = inverse(rgbToXyz());
    return m;
}

constexpr double kEpsilon = 216.0 / 24389.0; // (6/29)^3
constexpr double kKappa = 24389.0 / 27.0;    // (29/3)^3

// Both branches give 6/29 at kEpsilon, so the curve has no step there.
double labF(double t)
{
    return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}

double labInvF(double ft)
{
    const double cube = ft * ft * ft;
    return cube > kEpsilon ? cube : (116.0 * ft - 16.0) / kKappa;
}

} // namespace

double linearized(int channel)
{
    const double v = std::clamp(channel, 0, 255) / 255.0;
    // The threshold is 0.0031308 * 12.92, the encoded form of the one in delinearized, so both
    // functions change branch at the same colour.
    const double linear = v <= 0.040449936 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    return linear * 100.0;
}

int delinearized(double linear)
{
    const double v = linear / 100.0;
    const double encoded =
        v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(std::max(v, 0.0), 1.0 / 2.4) - 0.055;
    // Out-of-gamut input is settled here: a negative value comes through the linear branch and is
    // clamped to 0, one above 100 to 255.
    return std::clamp(int(std::lround(encoded * 255.0)), 0, 255);
}

LinearRgb linearRgbFromArgb(Argb argb)
{
    return {linearized(redOf(argb)), linearized(greenOf(argb)), linearized(blueOf(argb))};
}

Argb argbFromLinearRgb(const LinearRgb &rgb)
{
    return argbFromRgb(delinearized(rgb[0]), delinearized(rgb[1]), delinearized(rgb[2]));
}

Xyz xyzFromLinearRgb(const LinearRgb &rgb)
{
    const Matrix &m = rgbToXyz();
    return {m[0][0] * rgb[0] + m[0][1] * rgb[1] + m[0][2] * rgb[2],
            m[1][0] * rgb[0] + m[1][1] * rgb[1] + m[1][2] * rgb[2],
            m[2][0] * rgb[0] + m[2][1] * rgb[1] + m[2][2] * rgb[2]};
}

LinearRgb linearRgbFromXyz(const Xyz &xyz)
{
    const Matrix &m = xyzToRgb();
    return {m[0][0] * xyz.x + m[0][1] * xyz.y + m[0][2] * xyz.z,
            m[1][0] * xyz.x + m[1][1] * xyz.y + m[1][2] * xyz.z,
            m[2][0] * xyz.x + m[2][1] * xyz.y + m[2][2] * xyz.z};
}

Xyz xyzFromArgb(Argb argb)
{
    return xyzFromLinearRgb(linearRgbFromArgb(argb));
}

Argb argbFromXyz(const Xyz &xyz)
{
    return argbFromLinearRgb(linearRgbFromXyz(xyz));
}

double lstarFromY(double y)
{
    return 116.0 * labF(y / 100.0) - 16.0;
}

double yFromLstar(double lstar)
{
    return 100.0 * labInvF((lstar + 16.0) / 116.0);
}

double lstarFromArgb(Argb argb)
{
    return lstarFromY(xyzFromArgb(argb).y);
}

Argb argbFromLstar(double lstar)
{
    // Equal linear channels have a Y of that same value, so one channel serves for all three. L*
    // 50 gives Y 18.42 and channel 119; the rounding makes the L* of the result approximate.
    const int channel = delinearized(yFromLstar(lstar));
    return argbFromRgb(channel, channel, channel);
}

Xyz whitePointD65()
{
    // The matrix above puts RGB white at about 95.046, 100, 108.906, so comparing it with this
    // constant needs a tolerance.
    return {95.047, 100.0, 108.883};
}

} // namespace corvel::color
