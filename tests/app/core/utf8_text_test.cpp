/*
 * Checks the conversion between UTF-16 QString text and UTF-8 bytes in both directions. Two table
 * tests pin the exact output of encode and decode, broken input included. The third feeds one into
 * the other and also checks the encoder against Qt's own decoder, so matching errors in both
 * directions would still show.
 */
#include "app/core/utf8_text.h"

#include <gtest/gtest.h>

using namespace corvel;

TEST(Utf8Text, EncodesEveryCodePointAndReplacesLoneSurrogates)
{
    struct Case
    {
        QString text;
        std::string bytes;
    };
    // In the last row the first D83D is followed by another high surrogate, so it alone becomes EF
    // BF BD, and the second pairs with DE00.
    const Case cases[] = {
        {QString(), ""},
        {QStringLiteral("abc"), "abc"},
        {QString::fromUtf16(u"ё"), "\xD1\x91"},
        {QString::fromUtf16(u"€"), "\xE2\x82\xAC"},
        {QString::fromUtf16(u"😀"), "\xF0\x9F\x98\x80"},
        {QString(QChar(0xD800)), "\xEF\xBF\xBD"},
        {QString(QChar(0xDC00)) + u'a', "\xEF\xBF\xBD"
                                        "a"},
        {QString(QChar(0xD83D)) + QChar(0xD83D) + QChar(0xDE00), "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(utf8::encode(c.text), c.bytes);
}

TEST(Utf8Text, DecodesMalformedSequencesAsReplacementCharacters)
{
    struct Case
    {
        std::string bytes;
        QString text;
    };
    const QString r(QChar(0xFFFD));
    // A valid beginning that is cut short gives one U+FFFD in all, so E2 82 gives one. Bytes that
    // cannot belong together give one apiece: A0 may not follow ED, so ED A0 80 gives three.
    const Case cases[] = {
        {"abc", QStringLiteral("abc")},
        {"\xD1\x91", QString::fromUtf16(u"ё")},
        {"\xF0\x9F\x98\x80", QString::fromUtf16(u"😀")},
        {"\xEF\xBB\xBF"
         "a",
         QString(QChar(0xFEFF)) + u'a'}, // a byte-order mark is kept
        {"\xFF", r},
        {"\xC0\xAF", r + r},         // overlong
        {"\xE0\x80\xAF", r + r + r}, // overlong, three bytes
        {"\xED\xA0\x80", r + r + r}, // an encoded surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},
        {"\xE2\x82", r}, // cut short
        {"\xE2\x82"
         "a",
         r + u'a'},
        {"\xF0\x9F\x98", r},
        {"\x80\x80", r + r},
        {std::string("a\0b", 3), QString(u'a') + QChar(0) + u'b'},
    };
    for (const Case &c : cases)
        EXPECT_EQ(utf8::decode(c.bytes), c.text);
}

TEST(Utf8Text, RoundTripsValidText)
{
    const QString text = QString::fromUtf16(u"Привет, мир! 😀 ∑ x² — 中文 \u0000end");
    EXPECT_EQ(utf8::decode(utf8::encode(text)), text);
    EXPECT_EQ(QString::fromStdString(utf8::encode(text)), text);
}
