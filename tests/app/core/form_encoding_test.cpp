/*
 * Checks form encoding in both directions and the lookup of one parameter in a query string. Text
 * travels as percent-escaped UTF-8, with a plus sign for a space. Each test walks a table and
 * prints the input of a failing row.
 */
#include "app/core/form_encoding.h"

#include <gtest/gtest.h>

using namespace corvel;

TEST(FormEncoding, EncodesReservedCharactersAndSpaces)
{
    struct Case
    {
        const char16_t *value;
        const char16_t *encoded;
    };
    // Escapes stand for UTF-8 bytes, not characters: the Cyrillic letters take two each and the
    // emoji takes four.
    const Case cases[] = {
        {u"", u""},
        {u"c++ & rust", u"c%2B%2B+%26+rust"},
        {u"a b", u"a+b"},
        {u"AZaz09-._~", u"AZaz09-._~"},
        {u"a=b&c#d?e/f%g+h", u"a%3Db%26c%23d%3Fe%2Ff%25g%2Bh"},
        {u"ёж", u"%D1%91%D0%B6"},
        {u"😀", u"%F0%9F%98%80"},
        {u"\n\t", u"%0A%09"},
    };
    for (const Case &c : cases) {
        const QString value = QString::fromUtf16(c.value);
        EXPECT_EQ(formEncode(value), QString::fromUtf16(c.encoded)) << value.toStdString();
        // The round trip depends on a literal plus becoming %2B, since a bare plus decodes to a
        // space.
        EXPECT_EQ(formDecode(formEncode(value)), value) << value.toStdString();
    }
}

TEST(FormEncoding, DecodesLenientlyWithoutFailing)
{
    struct Case
    {
        const char16_t *encoded;
        const char16_t *value;
    };
    // A malformed or cut-off escape stays as written, while well-formed escapes whose bytes are
    // not valid UTF-8 give U+FFFD.
    const Case cases[] = {
        {u"c%2B%2B+%26+rust", u"c++ & rust"},
        {u"%zz", u"%zz"},
        {u"100%", u"100%"},
        {u"%4", u"%4"},
        {u"%41%4a%4A", u"AJJ"},
        {u"%FF", u"\uFFFD"},
        {u"%D1", u"\uFFFD"},
        {u"%D1%91%D1", u"ё\uFFFD"},
        {u"ё+%D0%B6", u"ё ж"},
        {u"a%20b+c", u"a b c"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formDecode(QString::fromUtf16(c.encoded)), QString::fromUtf16(c.value))
            << QString::fromUtf16(c.encoded).toStdString();
}

TEST(FormEncoding, TakesTheFirstParameterOfAName)
{
    struct Case
    {
        const char16_t *query;
        const char16_t *name;
        // No value means that the name is absent; a name without a text, as in q or q=, gives an
        // empty string.
        std::optional<QString> value;
    };
    // Names are compared whole and after decoding, so %71 is q and qq is not. Only the first
    // equals sign separates, which keeps a=b as a value.
    const Case cases[] = {
        {u"q=a+b&udm=14", u"q", QStringLiteral("a b")},
        {u"q=first&q=second", u"q", QStringLiteral("first")},
        {u"udm=14&q=x", u"q", QStringLiteral("x")},
        {u"qq=1&q=2", u"q", QStringLiteral("2")},
        {u"q", u"q", QString()},
        {u"q=", u"q", QString()},
        {u"&&q=x", u"q", QStringLiteral("x")},
        {u"%71=encoded+name", u"q", QStringLiteral("encoded name")},
        {u"q=a=b", u"q", QStringLiteral("a=b")},
        {u"text=x", u"q", std::nullopt},
        {u"", u"q", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formQueryValue(QString::fromUtf16(c.query), QString::fromUtf16(c.name)), c.value)
            << QString::fromUtf16(c.query).toStdString();
}
