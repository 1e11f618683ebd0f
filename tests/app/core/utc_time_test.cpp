/*
 * These tests check UtcTime, an instant held as a signed 64-bit count of microseconds since 1970.
 * Texts are parsed, written back in UTC and compared, which tests the reader and the writer
 * together. Other tests build instants from calendar fields or from seconds and compare the raw
 * count. Much of the work is at the edges: leap days, zone offsets that cross a date, and the
 * smallest and largest counts. Input that is malformed or out of range must give an empty
 * optional.
 */
#include "app/core/utc_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>

namespace corvel {
namespace {

struct ParseCase
{
    const char16_t *input;
    const char16_t *utc; // nullptr: not a time
};

// A failed ASSERT leaves only this helper, so the caller's loop goes on with its remaining cases.
// The trace names the input that failed.
void expectParses(const ParseCase &c)
{
    SCOPED_TRACE(QString::fromUtf16(c.input).toStdString());
    const auto parsed = UtcTime::parseIso(QStringView(c.input));
    if (c.utc == nullptr) {
        // The streamed message is evaluated only when the check fails, which is exactly when there
        // is a value to dereference.
        EXPECT_FALSE(parsed.has_value()) << parsed->toIsoString().toStdString();
        return;
    }
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->toIsoString(), QStringView(c.utc));
}

TEST(UtcTimeParse, ReadsZonedTextsAsTheSameInstantInUtc)
{
    // Digits past the sixth are cut off, not rounded: .1234567 gives .123456. A fraction is padded
    // on the right, so .5 is 500 milliseconds. Offsets are subtracted and may change the date:
    // 22:30 at -05:30 on 31 December is 04:00 on 1 January in UTC. An offset may be hours alone,
    // so 10:20-02 is 12:20. Years outside four digits carry a sign and six digits.
    const ParseCase cases[] = {
        {u"2024-05-01T10:20:30.000Z", u"2024-05-01T10:20:30.000Z"},
        {u"2024-05-01T10:20:30.123456Z", u"2024-05-01T10:20:30.123456Z"},
        {u"2024-05-01T10:20:30.1234567Z", u"2024-05-01T10:20:30.123456Z"},
        {u"2024-05-01T10:20:30.5Z", u"2024-05-01T10:20:30.500Z"},
        {u"2024-05-01T10:20:30.000100Z", u"2024-05-01T10:20:30.000100Z"},
        {u"2024-05-01T10:20:30,25z", u"2024-05-01T10:20:30.250Z"},
        // A three-hour offset is the same instant three hours earlier in UTC.
        {u"2024-05-01T02:20:30.123+03:00", u"2024-04-30T23:20:30.123Z"},
        {u"2024-03-01T01:00:00+0300", u"2024-02-29T22:00:00.000Z"},
        {u"2023-12-31T22:30:00-05:30", u"2024-01-01T04:00:00.000Z"},
        {u"2024-05-01T10:20-02", u"2024-05-01T12:20:00.000Z"},
        {u"20240501T102030Z", u"2024-05-01T10:20:30.000Z"},
        {u"2024-05-01 10:20:30Z", u"2024-05-01T10:20:30.000Z"},
        {u"1969-12-31T23:59:59.999999Z", u"1969-12-31T23:59:59.999999Z"},
        {u"0001-01-01T00:00:00Z", u"0001-01-01T00:00:00.000Z"},
        {u"+012345-06-07T00:00:00Z", u"+012345-06-07T00:00:00.000Z"},
        {u"-000001-12-31T23:00:00Z", u"-000001-12-31T23:00:00.000Z"},
    };
    for (const auto &c : cases)
        expectParses(c);
}

TEST(UtcTimeParse, RejectsTextsThatAreNotTimes)
{
    // Fields are range-checked against the real calendar, so 29 February 2023 fails, and hour 24
    // is not taken as the next midnight. A decimal point needs a digit after it, and nothing may
    // follow the zone. The last entry uses full-width digits, which are digits in Unicode but not
    // ASCII ones.
    const char16_t *cases[] = {
        u"",
        u"yesterday",
        u"2024-13-01T00:00:00Z",
        u"2023-02-29T00:00:00Z",
        u"2024-05-01T24:00:00Z",
        u"2024-05-01T10:60:00Z",
        u"2024-05-01T10:20:30.Z",
        u"2024-05-01T10:20:30+25:00",
        u"2024-05-01T10:2",
        u"2024-05-01T10:20:30Z trailing",
        u"2024-5-1",
        u"\uFF12\uFF10\uFF12\uFF14-05-01",
    };
    for (const char16_t *c : cases)
        expectParses({c, nullptr});
}

// A time written without a zone is the local wall-clock time. The zone is set through TZ in
// POSIX form, which needs no zone database: "XYZ-3" is three hours east of UTC.
TEST(UtcTimeLocal, ZonelessTextIsLocalTime)
{
    const char *old = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer that getenv returned. Whether TZ was set at
    // all is remembered through the pointer, since an empty TZ differs from an unset one.
    const std::string saved = old ? old : "";
    setenv("TZ", "XYZ-3", 1);
    // Makes the C library read the changed TZ.
    tzset();
    const auto parsed = UtcTime::parseIso(u"2024-05-01T10:20:30.123456");
    const auto dateOnly = UtcTime::parseIso(u"2024-05-01");
    // The zone is put back before the first assertion. A failing ASSERT returns at once and would
    // otherwise leave the test zone in force for later tests in the process.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    ASSERT_TRUE(parsed && dateOnly);
    EXPECT_EQ(parsed->toIsoString(), u"2024-05-01T07:20:30.123456Z");
    // A date alone means local midnight, which three hours east of UTC is 21:00 on the day before.
    EXPECT_EQ(dateOnly->toIsoString(), u"2024-04-30T21:00:00.000Z");
}

TEST(UtcTimeWrite, WritesMillisecondsAndMicrosecondsOnlyWhenPresent)
{
    const auto base = UtcTime::fromUtcFields(2001, 2, 3, 4, 5, 6);
    ASSERT_TRUE(base);
    const struct
    {
        // Added to a base on a whole second. Adding -1 borrows from the seconds and gives
        // 05.999999, while 7'001 has a part below a millisecond and so needs all six digits.
        std::int64_t addMicros;
        const char16_t *text;
    } cases[] = {
        {0, u"2001-02-03T04:05:06.000Z"},        {7'000, u"2001-02-03T04:05:06.007Z"},
        {7'001, u"2001-02-03T04:05:06.007001Z"}, {1, u"2001-02-03T04:05:06.000001Z"},
        {-1, u"2001-02-03T04:05:05.999999Z"},
    };
    for (const auto &c : cases) {
        const auto t =
            UtcTime::fromMicrosecondsSinceEpoch(base->microsecondsSinceEpoch() + c.addMicros);
        EXPECT_EQ(t.toIsoString(), QStringView(c.text)) << c.addMicros;
        EXPECT_EQ(UtcTime::parseIso(t.toIsoString()), t) << c.addMicros;
    }
}

TEST(UtcTimeWrite, EveryDayOfFourCenturiesReadsBack)
{
    // One instant per day (with a varying time of day) across leap years and centuries.
    const auto start = UtcTime::fromUtcFields(1899, 12, 25);
    ASSERT_TRUE(start);
    constexpr std::int64_t day = 86'400'000'000;
    // 400 Gregorian years have 400 × 365 + 97 = 146'097 days. With the 30 extra, the run goes from
    // December 1899 into January 2300, passing 2000, which has a leap day, and 1900, 2100 and
    // 2200, which don't.
    for (std::int64_t i = 0; i < 146'097 + 30; ++i) {
        // The remainder keeps the added time below one day, so each step stays on its own date.
        // Day 1, for example, is 7.919777 seconds past midnight.
        const auto t = UtcTime::fromMicrosecondsSinceEpoch(start->microsecondsSinceEpoch() +
                                                           i * day + (i * 7'919'777) % day);
        const auto back = UtcTime::parseIso(t.toIsoString());
        // ASSERT ends the loop at the first mismatch instead of reporting many thousands of days.
        ASSERT_EQ(back, t) << t.toIsoString().toStdString();
    }
}

// The instants of the smallest and largest 64-bit microsecond counts, and what lies beyond.
TEST(UtcTimeRange, TimesThatDoNotFitInSixtyFourBitsAreNotTimes)
{
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    // Around each edge, one microsecond or one second further must fail. The range applies to the
    // UTC instant, not the written time: 05:00:54 at +01:00 is 04:00:54 in UTC and fits, while the
    // largest time written with -00:01 is a minute later in UTC and doesn't.
    const struct
    {
        const char16_t *text;
        std::optional<std::int64_t> us;
    } cases[] = {
        {u"+294247-01-10T04:00:54.775807Z", max},
        {u"+294247-01-10T05:00:54.775807+01:00", max},
        {u"+294247-01-10T04:00:54.775808Z", std::nullopt},
        {u"+294247-01-10T04:00:55.775807Z", std::nullopt},
        {u"+294247-01-10T04:00:54.775807-00:01", std::nullopt},
        {u"+400001-01-01T00:00:00Z", std::nullopt},
        {u"+999999-12-31T23:59:59.999999Z", std::nullopt},
        {u"-290308-12-21T19:59:05.224192Z", min},
        {u"-290308-12-21T18:59:05.224192-01:00", min},
        {u"-290308-12-21T19:59:05.224191Z", std::nullopt},
        {u"-290308-12-21T19:59:04.224192Z", std::nullopt},
        {u"-290308-12-21T19:59:05.224192+00:01", std::nullopt},
        {u"-999999-01-01T00:00:00Z", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        const auto parsed = UtcTime::parseIso(QStringView(c.text));
        ASSERT_EQ(parsed.has_value(), c.us.has_value())
            << (parsed ? parsed->toIsoString().toStdString() : "");
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->microsecondsSinceEpoch(), *c.us);
        // The edges write out and read back as themselves.
        EXPECT_EQ(UtcTime::parseIso(parsed->toIsoString()), parsed);
    }
    EXPECT_EQ(UtcTime::fromMicrosecondsSinceEpoch(max).toIsoString(),
              u"+294247-01-10T04:00:54.775807Z");
    EXPECT_EQ(UtcTime::fromMicrosecondsSinceEpoch(min).toIsoString(),
              u"-290308-12-21T19:59:05.224192Z");
    // The largest instant lies within second 54, so second 55 is already too late. Likewise the
    // smallest lies 224'192 microseconds into second 5, so second 4 is too early.
    EXPECT_FALSE(UtcTime::fromUtcFields(294247, 1, 10, 4, 0, 55));
    EXPECT_FALSE(UtcTime::fromUtcFields(-290308, 12, 21, 19, 59, 4));
}

TEST(UtcTimeRange, SecondsAndMicrosecondsMustFitTogether)
{
    // Division drops the remainder 775'807, which is the most microseconds that still fit on top
    // of this second.
    constexpr std::int64_t maxSeconds = std::numeric_limits<std::int64_t>::max() / 1'000'000;
    EXPECT_EQ(UtcTime::fromSecondsSinceEpoch(maxSeconds, 775'807)->microsecondsSinceEpoch(),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_FALSE(UtcTime::fromSecondsSinceEpoch(maxSeconds, 775'808));
    // The seconds alone, multiplied by a million, lie below the smallest 64-bit value; only with
    // 224'192 microseconds added does the total fit. The range check must therefore consider both
    // parts together.
    EXPECT_EQ(UtcTime::fromSecondsSinceEpoch(-maxSeconds - 1, 224'192)->microsecondsSinceEpoch(),
              std::numeric_limits<std::int64_t>::min());
    EXPECT_FALSE(UtcTime::fromSecondsSinceEpoch(-maxSeconds - 1, 224'191));
    EXPECT_FALSE(UtcTime::fromSecondsSinceEpoch(std::numeric_limits<std::int64_t>::max()));
    // The microseconds argument must be from 0 to 999'999; excess is not carried into the seconds.
    EXPECT_FALSE(UtcTime::fromSecondsSinceEpoch(0, 1'000'000));
    EXPECT_FALSE(UtcTime::fromSecondsSinceEpoch(0, -1));
    // Microseconds count forward even before 1970: -1 second plus 500'000 gives -500'000.
    EXPECT_EQ(UtcTime::fromSecondsSinceEpoch(-1, 500'000)->microsecondsSinceEpoch(), -500'000);
}

TEST(UtcTimeFields, RejectsOutOfRangeFields)
{
    EXPECT_TRUE(UtcTime::fromUtcFields(2000, 2, 29));
    // Century years are leap years only when divisible by 400, so 2000 has this day and 1900
    // doesn't.
    EXPECT_FALSE(UtcTime::fromUtcFields(1900, 2, 29));
    EXPECT_FALSE(UtcTime::fromUtcFields(2000, 4, 31));
    EXPECT_FALSE(UtcTime::fromUtcFields(2000, 1, 1, 0, 0, 0, 1'000'000));
    EXPECT_EQ(UtcTime::fromUtcFields(1970, 1, 1)->microsecondsSinceEpoch(), 0);
    // One day of 86'400 seconds, one second and 5 microseconds add up to 86'401'000'005.
    EXPECT_EQ(UtcTime::fromUtcFields(1970, 1, 2, 0, 0, 1, 5)->microsecondsSinceEpoch(),
              86'401'000'005);
}

} // namespace
} // namespace corvel
