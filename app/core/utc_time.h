#pragma once

// A point in time in UTC with microsecond resolution, and its ISO 8601 text form.
//
// QDateTime stops at milliseconds, while stored message times keep microseconds, so the
// workspace carries its own small time type. It is a plain count of microseconds since the
// Unix epoch; calendar arithmetic uses the proleptic Gregorian calendar.

#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>

namespace corvel {

class UtcTime
{
public:
    constexpr UtcTime() = default;

    static constexpr UtcTime fromMicrosecondsSinceEpoch(std::int64_t us) { return UtcTime(us); }
    // Whole seconds plus 0..999,999 microseconds; nullopt when the fraction is out of range or
    // the instant does not fit in 64 bits of microseconds.
    static std::optional<UtcTime> fromSecondsSinceEpoch(std::int64_t seconds,
                                                        std::int64_t microseconds = 0);
    // The calendar fields of a UTC time; nullopt when a field is out of its range or the
    // instant cannot be represented (see fromSecondsSinceEpoch).
    static std::optional<UtcTime> fromUtcFields(int year, int month, int day, int hour = 0,
                                                int minute = 0, int second = 0,
                                                int microsecond = 0);
    static UtcTime now();

    // Reads an ISO 8601 date or date-time: "2024-05-01", "2024-05-01T10:20",
    // "2024-05-01 10:20:30.123456Z", "20240501T102030+0300", "2024-05-01T10:20:30-05:00".
    // Fractions longer than six digits are cut to microseconds. A text without a zone is
    // local time. Years may have a sign and six digits. Gives nullopt for anything else,
    // including an instant too far from 1970 to be represented.
    static std::optional<UtcTime> parseIso(QStringView text);

    // "YYYY-MM-DDTHH:MM:SS.mmmZ", with three more fraction digits when the microseconds are
    // not zero. Years outside 0..9999 are written with a sign and six digits.
    QString toIsoString() const;

    constexpr std::int64_t microsecondsSinceEpoch() const { return m_us; }

    friend constexpr bool operator==(UtcTime, UtcTime) = default;
    friend constexpr auto operator<=>(UtcTime, UtcTime) = default;

private:
    constexpr explicit UtcTime(std::int64_t us) : m_us(us) {}

    std::int64_t m_us = 0;
};

} // namespace corvel
