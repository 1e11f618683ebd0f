/*
 * Feeds fixed text to the functions that prepare text for a page or read text coming from one, and
 * compares the results. Most tests walk a table of inputs and expected outputs, share no state and
 * need no engine. The tests of channelScript and parseChannelMessage cover the two ends of one
 * format: a prefix, the channel name, a line feed, then the message.
 */
#include "plugin/page_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvel::plugin {
namespace {

using engine::EncodableValue;

TEST(InsertBaseTag, PlacesTheBaseElementWhereTheDocumentAllows)
{
    // The rows go through the places in turn: inside an existing head, in a new head after the
    // html tag or the doctype, or at the very front. Tag names match in either case, and a
    // document with its own base element, or an empty address, leaves the text as it is. The
    // address stands in a quoted attribute, so quotes, ampersands and angle brackets are escaped.
    const struct
    {
        std::string html, baseUrl, expected;
    } cases[] = {
        {"<p>x</p>", "", "<p>x</p>"},
        {"<html><head><title>t</title></head></html>", "https://a.test/",
         "<html><head><base href=\"https://a.test/\"><title>t</title></head></html>"},
        {"<HEAD lang=en>x", "https://a.test/", "<HEAD lang=en><base href=\"https://a.test/\">x"},
        {"<HTML><body>x</body></HTML>", "https://a.test/",
         "<HTML><head><base href=\"https://a.test/\"></head><body>x</body></HTML>"},
        {"<!DOCTYPE html><p>x", "https://a.test/",
         "<!DOCTYPE html><head><base href=\"https://a.test/\"></head><p>x"},
        {"<p>x", "https://a.test/", "<base href=\"https://a.test/\"><p>x"},
        {"<head><BASE href=\"x\"></head>", "https://a.test/", "<head><BASE href=\"x\"></head>"},
        {"<base>", "https://a.test/", "<base>"},
        {"<p>", "https://a.test/?q=\"a\"&b<c>",
         "<base href=\"https://a.test/?q=&quot;a&quot;&amp;b&lt;c&gt;\"><p>"},
        // A head start tag without its closing bracket falls through to the next anchor.
        {"<html><head", "u", "<html><head><base href=\"u\"></head><head"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(insertBaseTag(c.html, c.baseUrl), c.expected) << c.html;
}

TEST(ParseScriptResult, TurnsJsonTextIntoChannelValues)
{
    const struct
    {
        std::string json;
        EncodableValue expected;
    } cases[] = {
        {"", EncodableValue()},
        {"null", EncodableValue()},
        {"undefined", EncodableValue()},
        {"true", EncodableValue(true)},
        {"false", EncodableValue(false)},
        {"42", EncodableValue(std::int64_t(42))},
        {" -7", EncodableValue(std::int64_t(-7))},
        {"1.5", EncodableValue(1.5)},
        {"1e3", EncodableValue(1000.0)},
        {"\"abc\"", EncodableValue("abc")},
        {R"("a\"b\\c\/d\n\t")", EncodableValue("a\"b\\c/d\n\t")},
        {R"("\u0041\u00e9")", EncodableValue("A\xC3\xA9")},
        {R"("\ud83d\ude00")", EncodableValue("\xF0\x9F\x98\x80")},
        {R"("\ud83dx")", EncodableValue("\xEF\xBF\xBDx")},
        {R"("\q")", EncodableValue("q")},
        {R"("ends\")", EncodableValue("ends\\")},
        {"{\"a\":1}", EncodableValue("{\"a\":1}")},
        {"[1,2]", EncodableValue("[1,2]")},
        {"NaN", EncodableValue("NaN")},
        {"0x10", EncodableValue("0x10")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseScriptResult(c.json), c.expected) << c.json;
}

TEST(ParseScriptResult, AnIntegerTooLargeForSixtyFourBitsBecomesAReal)
{
    // These 24 digits are far above the 64-bit limit of about 9.22e18, so the value keeps its size
    // and loses only precision.
    const EncodableValue value = parseScriptResult("123456789012345678901234");
    // Has to hold before the pointer is read below.
    ASSERT_NE(value.getIf<double>(), nullptr);
    EXPECT_DOUBLE_EQ(*value.getIf<double>(), 1.23456789012345678901234e23);
}

TEST(JsonQuote, EscapesControlBytesQuotesAndBackslashes)
{
    const struct
    {
        std::string text, expected;
    } cases[] = {
        {"", "\"\""},
        {"a\tb\nc\rd", R"("a\tb\nc\rd")"},
        {"q\"b\\", R"("q\"b\\")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {"\xC3\xA9/", "\"\xC3\xA9/\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(jsonQuote(c.text), c.expected);
}

TEST(FileUrlForPath, BuildsAFileAddressThatNamesTheRightFile)
{
    // A drive path gets a third slash and forward slashes; an address that is already a file URL
    // is left alone. Unescaped, "#" or "?" would end the path and "%" would start an escape.
    const struct
    {
        std::string path, expected;
    } cases[] = {
        {"C:\\docs\\a.html", "file:///C:/docs/a.html"},
        {"/home/u/a.html", "file:///home/u/a.html"},
        {"file:///already/there.html", "file:///already/there.html"},
        {"/tmp/a#b?c%d.html", "file:///tmp/a%23b%3Fc%25d.html"},
        {"/tmp/with space.html", "file:///tmp/with%20space.html"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fileUrlForPath(c.path), c.expected) << c.path;
}

TEST(ReadScrollPosition, ReadsBothNumbersOrGivesZero)
{
    // The input is a JSON string that holds an array, hence the inner quotes. One number alone is
    // not used as x: "[5]" gives zero for both, as does a failed call whose text could be read.
    const struct
    {
        bool ok;
        std::string json;
        double x, y;
    } cases[] = {
        {true, "\"[12,34.5]\"", 12, 34.5}, {true, "\"[0,0]\"", 0, 0},
        {false, "\"[1,2]\"", 0, 0},        {true, "", 0, 0},
        {true, "\"[5]\"", 0, 0},           {true, "42", 0, 0},
    };
    for (const auto &c : cases) {
        const ScrollPosition position = readScrollPosition(c.ok, c.json);
        EXPECT_DOUBLE_EQ(position.x, c.x) << c.json;
        EXPECT_DOUBLE_EQ(position.y, c.y) << c.json;
    }
}

TEST(ParseChannelMessage, SplitsAtTheFirstLineFeedAfterThePrefix)
{
    const std::string prefix = "\x01__veltan__:";
    // Only the first line feed separates, so a message may contain more of them but a channel name
    // may not.
    const auto message = parseChannelMessage(prefix + "a\nb\nc");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->channel, "a");
    EXPECT_EQ(message->message, "b\nc");
    const auto empty = parseChannelMessage(prefix + "ch\n");
    // An empty message is still a message, unlike the malformed texts below, which give no result.
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->message, "");
    EXPECT_FALSE(parseChannelMessage("a\nb"));
    EXPECT_FALSE(parseChannelMessage(prefix + "no line feed"));
    // Everything matches except the leading control byte, which is part of the prefix.
    EXPECT_FALSE(parseChannelMessage("__veltan__:a\nb"));
}

TEST(CookieText, RefusesSeparatorsAndControlCharacters)
{
    EXPECT_TRUE(isCookieTextSafe("session_42"));
    // An empty text is accepted, since it holds none of the refused characters.
    EXPECT_TRUE(isCookieTextSafe(""));
    // The length of 3 is given because a plain literal would end at the zero byte and test only
    // "a".
    for (const std::string &bad :
         std::vector<std::string>{"a;b", "a,b", "a\nb", "a\rb", std::string("a\0b", 3), "\x7f"})
        EXPECT_FALSE(isCookieTextSafe(bad)) << bad;
}

TEST(ChannelScript, GivesEachNameAPostFunctionWithThePrefix)
{
    // Each name appears twice, as the key on window and inside the message, and is quoted both
    // times; the name with a quote in it shows that. String(m) lets a page post values that are
    // not strings.
    EXPECT_EQ(channelScript({"a", "b\"c"}),
              "window[\"a\"]={postMessage:function(m){window.chrome.webview.postMessage("
              "\"\\x01__veltan__:\"+\"a\"+\"\\n\"+String(m));}};"
              "window[\"b\\\"c\"]={postMessage:function(m){window.chrome.webview.postMessage("
              "\"\\x01__veltan__:\"+\"b\\\"c\"+\"\\n\"+String(m));}};");
    EXPECT_EQ(channelScript({}), "");
}

} // namespace
} // namespace corvel::plugin
