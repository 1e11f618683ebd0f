#include "app/core/utc_time.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <chrono>

namespace corvel {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kSecondsPerDay = 86'400;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil
{
    std::int64_t year;
    unsigned month;
    unsigned day;
};

constexpr Civil civilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

constexpr bool isLeap(std::int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

constexpr int daysInMonth(std::int64_t y, int m)
{
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// seconds * 1,000,000 + micros for 0 <= micros < 1,000,000, or nullopt when the instant does
// not fit in 64 bits (about 292,000 years either side of 1970). Far years are valid input, so
// this is checked rather than left to overflow into some other time.
std::optional<std::int64_t> microsecondsOf(std::int64_t seconds, std::int64_t micros)
{
    // Below zero the product alone can pass the lower bound although the sum fits, so borrow
    // one second from the fraction first.
    if (seconds < 0 && micros > 0) {
        ++seconds;
        micros -= kMicrosPerSecond;
    }
    std::int64_t out = 0;
    if (__builtin_mul_overflow(seconds, kMicrosPerSecond, &out) ||
        __builtin_add_overflow(out, micros, &out))
        return std::nullopt;
    return out;
}

// The seconds since the epoch of UTC calendar fields, or nullopt when a field is out of its
// range.
std::optional<std::int64_t> secondsOfFields(int year, int month, int day, int hour, int minute,
                                            int second)
{
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    const std::int64_t days =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

// A cursor over the text with the few reads the grammar needs.
class Scanner
{
public:
    explicit Scanner(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_text[m_pos]; }
    bool take(QChar c)
    {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    bool peekDigit() const { return !atEnd() && isDigit(m_text[m_pos]); }
    // Exactly n ASCII digits.
    std::optional<int> digits(int n)
    {
        if (m_pos + n > m_text.size())
            return std::nullopt;
        int value = 0;
        for (int i = 0; i < n; ++i) {
            const QChar c = m_text[m_pos + i];
            if (!isDigit(c))
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        m_pos += n;
        return value;
    }
    // One or more digits as a microsecond fraction; digits past the sixth are dropped.
    std::optional<int> fraction()
    {
        if (!peekDigit())
            return std::nullopt;
        int value = 0;
        int count = 0;
        while (peekDigit()) {
            if (count < 6) {
                value = value * 10 + (m_text[m_pos].unicode() - u'0');
                ++count;
            }
            ++m_pos;
        }
        for (; count < 6; ++count)
            value *= 10;
        return value;
    }

private:
    static bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

    QStringView m_text;
    qsizetype m_pos = 0;
};

} // namespace

std::optional<UtcTime> UtcTime::fromUtcFields(int year, int month, int day, int hour, int minute,
                                              int second, int microsecond)
{
    if (microsecond < 0 || microsecond >= kMicrosPerSecond)
        return std::nullopt;
    const auto seconds = secondsOfFields(year, month, day, hour, minute, second);
    if (!seconds)
        return std::nullopt;
    return fromSecondsSinceEpoch(*seconds, microsecond);
}

std::optional<UtcTime> UtcTime::fromSecondsSinceEpoch(std::int64_t seconds,
                                                      std::int64_t microseconds)
{
    if (microseconds < 0 || microseconds >= kMicrosPerSecond)
        return std::nullopt;
    const auto us = microsecondsOf(seconds, microseconds);
    if (!us)
        return std::nullopt;
    return UtcTime(*us);
}

UtcTime UtcTime::now()
{
    using namespace std::chrono;
    return UtcTime(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

std::optional<UtcTime> UtcTime::parseIso(QStringView text)
{
    Scanner in(text);

    int year = 0;
    if (in.peek() == u'+' || in.peek() == u'-') {
        const bool negative = in.peek() == u'-';
        in.take(in.peek());
        const auto y = in.digits(6);
        if (!y)
            return std::nullopt;
        year = negative ? -*y : *y;
    } else {
        const auto y = in.digits(4);
        if (!y)
            return std::nullopt;
        year = *y;
    }
    in.take(u'-');
    const auto month = in.digits(2);
    in.take(u'-');
    const auto day = in.digits(2);
    if (!month || !day)
        return std::nullopt;

    int hour = 0, minute = 0, second = 0, micro = 0;
    bool hasZone = false;
    int offsetSeconds = 0;
    if (!in.atEnd()) {
        if (!in.take(u'T') && !in.take(u't') && !in.take(u' '))
            return std::nullopt;
        const auto h = in.digits(2);
        if (!h)
            return std::nullopt;
        hour = *h;
        const bool colon = in.take(u':');
        if (in.peekDigit()) {
            const auto m = in.digits(2);
            if (!m)
                return std::nullopt;
            minute = *m;
            const bool colon2 = in.take(u':');
            if (in.peekDigit()) {
                const auto s = in.digits(2);
                if (!s)
                    return std::nullopt;
                second = *s;
                if (in.take(u'.') || in.take(u',')) {
                    const auto f = in.fraction();
                    if (!f)
                        return std::nullopt;
                    micro = *f;
                }
            } else if (colon2) {
                return std::nullopt;
            }
        } else if (colon) {
            return std::nullopt;
        }
        in.take(u' ');
        if (in.take(u'Z') || in.take(u'z')) {
            hasZone = true;
        } else if (in.peek() == u'+' || in.peek() == u'-') {
            const int sign = in.peek() == u'-' ? -1 : 1;
            in.take(in.peek());
            const auto oh = in.digits(2);
            if (!oh || *oh > 23)
                return std::nullopt;
            int om = 0;
            const bool colon3 = in.take(u':');
            if (in.peekDigit()) {
                const auto m = in.digits(2);
                if (!m || *m > 59)
                    return std::nullopt;
                om = *m;
            } else if (colon3) {
                return std::nullopt;
            }
            hasZone = true;
            offsetSeconds = sign * (*oh * 3600 + om * 60);
        }
        if (!in.atEnd())
            return std::nullopt;
    }

    const auto seconds = secondsOfFields(year, *month, *day, hour, minute, second);
    if (!seconds)
        return std::nullopt;
    // The offset is applied in seconds, before the range check, so that an instant near the
    // edge written with an offset reads exactly as the same instant written in UTC.
    if (hasZone)
        return fromSecondsSinceEpoch(*seconds - offsetSeconds, micro);

    // Local wall-clock time: the zone rules come from the system through QDateTime, which
    // is exact to the second; the microseconds are added back afterwards.
    const QDateTime local(QDate(year, *month, *day), QTime(hour, minute, second), Qt::LocalTime);
    if (!local.isValid())
        return std::nullopt;
    return fromSecondsSinceEpoch(local.toSecsSinceEpoch(), micro);
}

QString UtcTime::toIsoString() const
{
    const std::int64_t seconds = floorDiv(m_us, kMicrosPerSecond);
    // The remainder, not m_us - seconds * 1,000,000: at the earliest instant that product
    // is below the range.
    const std::int64_t micros = (m_us % kMicrosPerSecond + kMicrosPerSecond) % kMicrosPerSecond;
    const std::int64_t days = floorDiv(seconds, kSecondsPerDay);
    const std::int64_t secondOfDay = seconds - days * kSecondsPerDay;
    const Civil date = civilFromDays(days);

    QString out;
    out.reserve(30);
    const auto pad = [&out](std::int64_t value, int width) {
        out += QString::number(value).rightJustified(width, u'0');
    };
    if (date.year >= 0 && date.year <= 9999) {
        pad(date.year, 4);
    } else {
        out += date.year < 0 ? u'-' : u'+';
        pad(date.year < 0 ? -date.year : date.year, 6);
    }
    out += u'-';
    pad(date.month, 2);
    out += u'-';
    pad(date.day, 2);
    out += u'T';
    pad(secondOfDay / 3600, 2);
    out += u':';
    pad(secondOfDay / 60 % 60, 2);
    out += u':';
    pad(secondOfDay % 60, 2);
    out += u'.';
    pad(micros / 1000, 3);
    if (micros % 1000 != 0)
        pad(micros % 1000, 3);
    out += u'Z';
    return out;
}

} // namespace corvel
