// How long the scheme generator takes: one HCT solve inside and outside the gamut, and a
// whole tonal-spot scheme (what a theme switch costs before caching).

#include "platform/color/color_scheme.h"
#include "platform/color/hct.h"

#include <benchmark/benchmark.h>

using namespace corvel::color;

static void BM_SolveInGamut(benchmark::State &state)
{
    double hue = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(solveHct(hue, 16, 50));
        hue = hue >= 359 ? 0 : hue + 1;
    }
}
BENCHMARK(BM_SolveInGamut);

static void BM_SolveAtGamutEdge(benchmark::State &state)
{
    double hue = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(solveHct(hue, 150, 50));
        hue = hue >= 359 ? 0 : hue + 1;
    }
}
BENCHMARK(BM_SolveAtGamutEdge);

static void BM_TonalSpotScheme(benchmark::State &state)
{
    Argb seed = 0xFF33486E;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ColorScheme::tonalSpot(seed, true));
        seed = 0xFF000000u | ((seed * 2654435761u) & 0xFFFFFF);
    }
}
BENCHMARK(BM_TonalSpotScheme)->Unit(benchmark::kMicrosecond);
