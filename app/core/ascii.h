#pragma once

// ASCII character classes, as the address and pattern rules mean them: never the locale's or
// Unicode's wider sets.

#include <QChar>

namespace corvel::ascii {

constexpr bool isAlpha(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
constexpr bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}
constexpr bool isAlnum(char16_t c)
{
    return isAlpha(c) || isDigit(c);
}
// The value of a hexadecimal digit, or -1.
constexpr int hexValue(char16_t c)
{
    if (isDigit(c))
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}
constexpr bool isHexDigit(char16_t c)
{
    return hexValue(c) >= 0;
}

inline bool isAlpha(QChar c)
{
    return isAlpha(c.unicode());
}
inline bool isDigit(QChar c)
{
    return isDigit(c.unicode());
}
inline bool isAlnum(QChar c)
{
    return isAlnum(c.unicode());
}

} // namespace corvel::ascii
