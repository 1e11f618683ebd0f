#pragma once

// sRGB, linear light, CIE XYZ and CIE L*: the colorimetry the appearance model builds on.
// Plain standard C++ so the scheme generator can be tested and reused without Qt.

#include <array>
#include <cstdint>

namespace corvel::color {

// 0xAARRGGBB, the form every stored and generated colour takes.
using Argb = std::uint32_t;

// Tristimulus values relative to a white of Y = 100.
struct Xyz
{
    double x = 0;
    double y = 0;
    double z = 0;
};

// Linear-light sRGB channels on a 0..100 scale (100 is full intensity).
using LinearRgb = std::array<double, 3>;

using Matrix3 = std::array<std::array<double, 3>, 3>;
Matrix3 inverse(const Matrix3 &m);
std::array<double, 3> multiply(const Matrix3 &m, const std::array<double, 3> &v);

constexpr int alphaOf(Argb argb)
{
    return int((argb >> 24) & 0xFF);
}
constexpr int redOf(Argb argb)
{
    return int((argb >> 16) & 0xFF);
}
constexpr int greenOf(Argb argb)
{
    return int((argb >> 8) & 0xFF);
}
constexpr int blueOf(Argb argb)
{
    return int(argb & 0xFF);
}
constexpr Argb argbFromRgb(int r, int g, int b)
{
    return 0xFF000000u | (Argb(r & 0xFF) << 16) | (Argb(g & 0xFF) << 8) | Argb(b & 0xFF);
}

// The sRGB transfer function and its inverse, between an 8-bit channel and 0..100 linear light.
double linearized(int channel);
int delinearized(double linear); // rounded and clamped to 0..255

LinearRgb linearRgbFromArgb(Argb argb);
Argb argbFromLinearRgb(const LinearRgb &rgb); // clamps each channel into range
Xyz xyzFromLinearRgb(const LinearRgb &rgb);
LinearRgb linearRgbFromXyz(const Xyz &xyz);
Xyz xyzFromArgb(Argb argb);
Argb argbFromXyz(const Xyz &xyz);

// CIE 1976 lightness from relative luminance (both 0..100) and back.
double lstarFromY(double y);
double yFromLstar(double lstar);
double lstarFromArgb(Argb argb);
// The neutral grey of a lightness.
Argb argbFromLstar(double lstar);

// The D65 white the sRGB primaries are defined against, Y = 100.
Xyz whitePointD65();

} // namespace corvel::color
