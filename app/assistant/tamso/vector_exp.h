#pragma once

// Constants of the vector exp that the attention kernels use in place of std::exp. The
// model stores every exp as float32, so the vector result only has to round to the same
// float32 as std::exp's: it is within a hundred units in the last place (of double) of the
// true value, std::exp within one, so both round alike unless the value lies within expMargin
// units of a float32 rounding midpoint. Such values, arguments outside [expLowest, 0] (where
// float32 results would be subnormal, or never occur) and NaN are computed with std::exp
// itself; about one argument in 65,000 takes that path.

#include <cstdint>

namespace corvel::tamso {

inline constexpr double expLog2e = 1.4426950408889634;
// ln 2 in two parts; the high part has enough trailing zero bits that k * expLn2High is
// exact for every |k| below 2^20.
inline constexpr double expLn2High = 6.93147180369123816490e-01;
inline constexpr double expLn2Low = 1.90821492927058770002e-10;
// 1 / i!, i = 0..11: with |r| <= ln 2 / 2 the first omitted term is below 2^-46 of exp(r),
// some 64 units in the last place.
inline constexpr double expTaylor[12] = {
    1.0,       1.0,        1.0 / 2,     1.0 / 6,      1.0 / 24,      1.0 / 120,
    1.0 / 720, 1.0 / 5040, 1.0 / 40320, 1.0 / 362880, 1.0 / 3628800, 1.0 / 39916800,
};
// exp(-87) is above the smallest normal float32.
inline constexpr double expLowest = -87.0;
// float32 keeps the top 23 of double's 52 fraction bits; the 29 it drops decide the
// rounding, and 1 << 28 among them is the midpoint.
inline constexpr std::int64_t expLowMask = (std::int64_t(1) << 29) - 1;
inline constexpr std::int64_t expMidpoint = std::int64_t(1) << 28;
inline constexpr std::int64_t expMargin = std::int64_t(1) << 12;

} // namespace corvel::tamso
