/*
 * Checks the colour maths from the bottom up: the sRGB transfer function and luminance, CIE
 * lightness, the CAM16 viewing conditions, and then HCT in both directions. Known values anchor
 * each layer, and inverse functions are also run as round trips over a range. Solver results are
 * judged by colour distance or by measuring the solved colour again, because an 8-bit colour
 * cannot hold a requested hue, chroma and tone exactly. Hue is an angle, so measured hues are
 * compared round the circle.
 */
#include "platform/color/cam16.h"
#include "platform/color/color_space.h"
#include "platform/color/hct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace corvel::color;

namespace {

// Takes the worst channel rather than a sum, so a limit of 1 lets all three channels be off by one
// step at once.
int channelDistance(Argb a, Argb b)
{
    return std::max({std::abs(redOf(a) - redOf(b)), std::abs(greenOf(a) - greenOf(b)),
                     std::abs(blueOf(a) - blueOf(b))});
}

// Gives the shorter way round the circle. For 359 and 2 the plain difference is 357, and the
// smaller of 357 and 3 is 3. The fmod drops whole turns, so 0 and 360 are 0 apart.
double hueDistance(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

} // namespace

TEST(ColorSpace, TransferFunctionRoundTripsEveryChannelValue)
{
    // The inverse has to land on the very same integer for all 256 values, so its rounding must
    // undo any floating-point error.
    for (int v = 0; v <= 255; ++v)
        EXPECT_EQ(delinearized(linearized(v)), v) << v;
    // Linear light runs from 0 to 100 here, not from 0 to 1.
    EXPECT_DOUBLE_EQ(linearized(0), 0.0);
    EXPECT_NEAR(linearized(255), 100.0, 1e-9);
    // Mid-grey 0x77 is about 18.4 % linear light, the classic near-middle grey.
    EXPECT_NEAR(linearized(0x77), 18.4475, 1e-3);
}

TEST(ColorSpace, WhiteAndPrimariesHaveTheirStandardLuminance)
{
    struct Case
    {
        Argb argb;
        double y;
    };
    // The luminances of the three primaries add up to that of white: 21.26 + 71.52 + 7.22 = 100.
    const Case cases[] = {
        {0xFFFFFFFF, 100.0}, {0xFFFF0000, 21.26}, {0xFF00FF00, 71.52}, {0xFF0000FF, 7.22}};
    for (const Case &c : cases)
        EXPECT_NEAR(xyzFromArgb(c.argb).y, c.y, 0.01) << std::hex << c.argb;
    const Xyz white = xyzFromArgb(0xFFFFFFFF);
    // With y at 100, these are the x and z of the D65 white point that sRGB uses.
    EXPECT_NEAR(white.x, 95.05, 0.01);
    EXPECT_NEAR(white.z, 108.9, 0.01);
}

TEST(ColorSpace, LstarMatchesCieLightness)
{
    struct Case
    {
        double y;
        double lstar;
    };
    // Values from the CIE 1976 definition, including the linear segment near black.
    const Case cases[] = {{0.0, 0.0},      {100.0, 100.0},      {18.418651851244416, 50.0},
                          {0.5, 4.516245}, {0.8856451679, 8.0}, {50.0, 76.0693},
                          {1.0, 8.9914},   {90.0, 95.9968}};
    for (const Case &c : cases) {
        // The pair 0.88565 and 8 lies where the linear segment meets the cube root, so both
        // branches have to agree there. Each pair is checked in both directions.
        EXPECT_NEAR(lstarFromY(c.y), c.lstar, 1e-3) << c.y;
        EXPECT_NEAR(yFromLstar(c.lstar), c.y, 1e-3) << c.lstar;
    }
    // A step of 0.25 is exact in binary, so the loop reaches 100 itself and covers both ends.
    for (double l = 0; l <= 100; l += 0.25)
        EXPECT_NEAR(lstarFromY(yFromLstar(l)), l, 1e-9);
}

TEST(Cam16, StandardViewingConditionsMatchTheModel)
{
    const ViewingConditions &vc = ViewingConditions::standard();
    // Adapting luminance of an L* 50 grey at 200/π cd/m²: about 11.73; background n = 0.184.
    EXPECT_NEAR(vc.n, 0.18418651851244416, 1e-9);
    // 0.69 and 1.0 are the CAM16 constants for an average surround.
    EXPECT_NEAR(vc.c, 0.69, 1e-12);
    EXPECT_NEAR(vc.nc, 1.0, 1e-12);
    // Uses the computed n, so this checks the formula by itself: 1.48 + sqrt(0.18419) is about
    // 1.909.
    EXPECT_NEAR(vc.z, 1.48 + std::sqrt(vc.n), 1e-12);
    EXPECT_NEAR(vc.fl, 0.3884814537800353, 1e-6);
    EXPECT_NEAR(vc.aw, 29.981, 0.01);
}

// Reference values computed once with an independent CAM16/HCT implementation.
TEST(Hct, KnownColoursHaveReferenceHueChromaAndTone)
{
    struct Case
    {
        Argb argb;
        double hue, chroma, tone;
    };
    const Case cases[] = {
        {0xFFFF0000, 27.408225, 113.357887, 53.232882},
        {0xFF00FF00, 142.139894, 108.410061, 87.737033},
        {0xFF0000FF, 282.788180, 87.230694, 32.302587},
        {0xFFFFFF00, 111.051140, 75.509488, 97.138247},
        {0xFF00FFFF, 196.544900, 58.954409, 91.116521},
        {0xFFFF00FF, 334.635185, 107.400226, 60.319934},
        {0xFF33486E, 264.316601, 29.574085, 30.554937},
        {0xFFE6C499, 74.295897, 20.535810, 81.072751},
        {0xFFB0DBCA, 173.719492, 23.098163, 84.047659},
        {0xFFFFFFFF, 209.491959, 2.869035, 100.000000},
        {0xFF777777, 209.493959, 1.815601, 50.034439},
    };
    for (const Case &c : cases) {
        const Hct hct = Hct::fromArgb(c.argb);
        SCOPED_TRACE(testing::Message() << std::hex << c.argb);
        // The white point is tabulated slightly differently between implementations, which
        // moves near-greys' hue by a fraction of a degree.
        EXPECT_LT(hueDistance(hct.hue(), c.hue), c.chroma < 5 ? 0.5 : 0.05);
        EXPECT_NEAR(hct.chroma(), c.chroma, 0.05);
        EXPECT_NEAR(hct.tone(), c.tone, 0.01);
    }
    // Black is kept out of the table because it has no meaningful hue to compare; only its chroma
    // and tone are fixed.
    const Hct black = Hct::fromArgb(0xFF000000);
    EXPECT_NEAR(black.chroma(), 0.0, 1e-9);
    EXPECT_NEAR(black.tone(), 0.0, 1e-9);
}

TEST(Hct, SolverMatchesReferenceColours)
{
    struct Case
    {
        double hue, chroma, tone;
        Argb expected;
    };
    const Case cases[] = {
        {27.41, 113.36, 53.24, 0xFFFF0000}, // pure red: exactly on the gamut's corner
        {282.79, 87.23, 32.3, 0xFF0000FF},
        {120, 200, 50, 0xFF6D7F00}, // chroma far beyond the
                                    // gamut: its edge
        {270, 100, 10, 0xFF001847}, // dark and out of gamut
        {30, 5, 99.95, 0xFFFFFFFF},
        {209, 50, 99, 0xFFF6FEFF},
        {0, 36, 40, 0xFF8C4A60},
        {240, 36, 90, 0xFFC8E6FF},
        {60, 84, 0.5, 0xFF040100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.hue << " " << c.chroma << " " << c.tone);
        // When the chroma does not fit into the gamut, it is the part that gives way. The request
        // 120, 200, 50 therefore expects the edge colour near that hue and tone, not an error.
        EXPECT_LE(channelDistance(solveHct(c.hue, c.chroma, c.tone), c.expected), 1);
    }
}

TEST(Hct, SolvedColoursHitTheirToneAndHue)
{
    // 24 hues, 5 chromas and 19 tones make 2280 requests. Tones 0 and 100 are left out because
    // they hold only black and white.
    for (double hue = 0; hue < 360; hue += 15) {
        for (double chroma : {4.0, 16.0, 36.0, 60.0, 120.0}) {
            for (double tone = 5; tone <= 95; tone += 5) {
                const Hct hct = Hct::from(hue, chroma, tone);
                SCOPED_TRACE(testing::Message() << hue << " " << chroma << " " << tone);
                EXPECT_NEAR(hct.tone(), tone, 0.5);
                // The limit is one-sided: the gamut may cut the chroma down, but the solver must
                // not add any beyond what rounding explains.
                EXPECT_LE(hct.chroma(), chroma + 1.5);
                // 8-bit rounding moves a colour by about one chroma unit, which turns its hue
                // by up to 1/chroma radians; greys have no hue to check.
                if (hct.chroma() > 8) {
                    // One radian is about 57.3 degrees, taken as 60 here. At chroma 30 the limit
                    // is 0.5 + 2 = 2.5 degrees, and at chroma 10 it is 6.5.
                    EXPECT_LT(hueDistance(hct.hue(), hue), 0.5 + 60.0 / hct.chroma());
                }
            }
        }
    }
}

TEST(Hct, ChromaIsTheLargestTheGamutAllows)
{
    // Asking for more than the edge gives the edge; asking for less gives what was asked.
    for (double hue : {10.0, 100.0, 200.0, 300.0}) {
        // 150 is above every chroma in the reference table, whose highest is about 113.4, so the
        // chroma that comes back is taken as the edge for this hue and tone.
        const Hct edge = Hct::from(hue, 150, 50);
        const Hct below = Hct::from(hue, edge.chroma() * 0.5, 50);
        EXPECT_NEAR(below.chroma(), edge.chroma() * 0.5, 1.0) << hue;
        const Hct beyond = Hct::from(hue, edge.chroma() + 30, 50);
        EXPECT_LE(channelDistance(beyond.toArgb(), edge.toArgb()), 1) << hue;
        // At least one channel sits at the end of its range on the gamut's edge.
        const Argb argb = edge.toArgb();
        const bool atEdge = redOf(argb) == 0 || redOf(argb) == 255 || greenOf(argb) == 0 ||
                            greenOf(argb) == 255 || blueOf(argb) == 0 || blueOf(argb) == 255;
        EXPECT_TRUE(atEdge) << std::hex << argb;
    }
}

TEST(Hct, SrgbRoundTripsWithinOneStepOverAGrid)
{
    int worst = 0;
    // 17 and 15 both divide 255, so each axis includes 0 and 255 and the grid reaches the gamut's
    // corners. It holds 16 x 18 x 16 = 4608 colours.
    for (int r = 0; r <= 255; r += 17) {
        for (int g = 0; g <= 255; g += 15) {
            for (int b = 0; b <= 255; b += 17) {
                const Argb argb = argbFromRgb(r, g, b);
                const Hct hct = Hct::fromArgb(argb);
                // The measured values go back in unrounded, so any difference comes from the two
                // conversions and not from the test.
                const Argb back = solveHct(hct.hue(), hct.chroma(), hct.tone());
                const int distance = channelDistance(argb, back);
                worst = std::max(worst, distance);
                EXPECT_LE(distance, 1) << std::hex << argb << " -> " << back;
            }
        }
    }
    EXPECT_LE(worst, 1);
}

TEST(Hct, DegenerateRequestsGiveNeutralsOrClampedValues)
{
    // Without chroma the hue has no effect, and the result is the plain grey of that tone.
    EXPECT_EQ(solveHct(123, 0, 50), argbFromLstar(50));
    // Tone decides at the ends: 0 is black and 100 or more is white, whatever hue and chroma were
    // asked for.
    EXPECT_EQ(solveHct(123, 40, 0), 0xFF000000u);
    EXPECT_EQ(solveHct(123, 40, 100), 0xFFFFFFFFu);
    EXPECT_EQ(solveHct(123, 40, 140), 0xFFFFFFFFu);
    // A negative chroma counts as zero.
    EXPECT_EQ(solveHct(123, -5, 50), argbFromLstar(50));
    // A hue that is not a number counts as 0. Comparisons with NaN are false, so a plain range
    // check would not catch it.
    EXPECT_EQ(solveHct(std::nan(""), 40, 50), solveHct(0, 40, 50));
    // Hues wrap in both directions: -90 + 360 = 270, and 735 - 720 = 15.
    EXPECT_EQ(solveHct(-90, 40, 50), solveHct(270, 40, 50));
    EXPECT_EQ(solveHct(720 + 15, 40, 50), solveHct(15, 40, 50));
}
