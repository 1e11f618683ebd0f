#include "app/core/white_space.h"

#include <gtest/gtest.h>

using namespace corvel;

TEST(WhiteSpace, MatchesTheEcmaScriptSet)
{
    // WhiteSpace and LineTerminator of ECMAScript: the "\s" class.
    const char16_t spaces[] = {0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x00A0,
                               0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005,
                               0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029,
                               0x202F, 0x205F, 0x3000, 0xFEFF};
    int count = 0;
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        const bool expected =
            std::find(std::begin(spaces), std::end(spaces), c) != std::end(spaces);
        EXPECT_EQ(isWhiteSpace(char16_t(c)), expected) << std::hex << unsigned(c);
        count += isWhiteSpace(char16_t(c));
    }
    EXPECT_EQ(count, int(std::size(spaces)));
    // Not in the set, although other definitions count them: NEXT LINE, MONGOLIAN VOWEL
    // SEPARATOR, ZERO WIDTH SPACE.
    EXPECT_FALSE(isWhiteSpace(0x0085));
    EXPECT_FALSE(isWhiteSpace(0x180E));
    EXPECT_FALSE(isWhiteSpace(0x200B));
}

TEST(WhiteSpace, TrimsBothEndsOnly)
{
    struct Case
    {
        const char16_t *text;
        const char16_t *trimmed;
    };
    const Case cases[] = {
        {u"", u""},
        {u"   ", u""},
        {u"\uFEFFexample.com", u"example.com"},
        {u"\u00A0 a b \u3000\n", u"a b"},
        {u"\u2028x\u2029", u"x"},
        {u"\u0085x", u"\u0085x"},
        {u"a", u"a"},
    };
    for (const Case &c : cases)
        // QStringView keeps a leading U+FEFF that QString::fromUtf16 would take as a mark.
        EXPECT_EQ(trimWhiteSpace(QStringView(c.text)).toString(),
                  QStringView(c.trimmed).toString());
    EXPECT_TRUE(containsWhiteSpace(u"a\u00A0b"));
    EXPECT_TRUE(containsWhiteSpace(u"a\tb"));
    EXPECT_FALSE(containsWhiteSpace(u"a\u200Bb"));
    EXPECT_FALSE(containsWhiteSpace(u""));
}
