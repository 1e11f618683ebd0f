/*
 * Table tests pin the conversions between UTF-16 and UTF-8 in both directions, including how
 * ill-formed input turns into U+FFFD. A final round trip then ties the two converters to the
 * validator, firstInvalidUtf8.
 */
#include "app/assistant/tamso/utf8_text.h"

#include <gtest/gtest.h>

namespace corvel::tamso {
namespace {

TEST(Utf8FromUtf16, EncodesPairsAndReplacesLoneSurrogates)
{
    struct Case
    {
        std::u16string text;
        std::string bytes;
    };
    const std::vector<Case> cases{
        {u"", ""},
        {u"A", "A"},
        {u"п", "\xD0\xBF"},
        {u"€", "\xE2\x82\xAC"},
        {u"🦔", "\xF0\x9F\xA6\x94"},
        {u"\xD83D", "\xEF\xBF\xBD"},
        {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {u"x\xD83Dy", "x\xEF\xBF\xBDy"},
        {std::u16string(1, u'\0'), std::string(1, '\0')},
    };
    for (const Case &c : cases)
        EXPECT_EQ(utf8FromUtf16(c.text), c.bytes);
}

TEST(Utf16FromUtf8Lossy, ReplacesEachMaximalIllFormedSubsequence)
{
    struct Case
    {
        std::string bytes;
        std::u16string text;
    };
    // "a" stands in a separate literal because a hex escape would otherwise take it in as another
    // digit. After E0 the second byte must be at least A0, so E0 80 80 gives three replacements.
    const std::vector<Case> cases{
        {"\xD0\xBF", u"п"},
        {"\xF0\x9F\xA6\x94", u"🦔"},
        {"\xD0", u"\uFFFD"},
        {"\xE2\x82", u"\uFFFD"}, // one incomplete sequence, one replacement
        {"\xE2\x82"
         "a",
         u"\uFFFDa"},
        {"\x80\x80", u"\uFFFD\uFFFD"}, // stray continuation bytes, one each
        {"\xC0\xAF", u"\uFFFD\uFFFD"}, // overlong lead byte
        {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {"\xFF"
         "a",
         u"\uFFFDa"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(utf16FromUtf8Lossy(c.bytes), c.text) << testing::PrintToString(c.bytes);
}

TEST(Utf8RoundTrip, KeepsEveryWellFormedText)
{
    const std::u16string text =
        u"Съешь же ещё этих мягких французских булок 🥐, "
        u"да "
        u"выпей "
        u"чаю "
        u"☕";
    const std::string bytes = utf8FromUtf16(text);
    EXPECT_EQ(firstInvalidUtf8(bytes), std::string_view::npos);
    EXPECT_EQ(utf16FromUtf8Lossy(bytes), text);
    // The result is the offset where the unfinished sequence starts, 2, not the string's length,
    // 3.
    EXPECT_EQ(firstInvalidUtf8("ab\xC3"), 2u);
}

} // namespace
} // namespace corvel::tamso
