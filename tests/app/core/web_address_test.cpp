/*
 * Checks how WebAddress::parse splits text into scheme, user information, host, port, path, query
 * and fragment, and how toString() writes them back. One table holds addresses that must parse,
 * with the parts and the normalised text expected of them, and it covers relative and opaque forms
 * as well as web ones. A second table holds addresses whose authority is malformed, which must
 * give no value at all. The last test calls isIpv6Address directly, without brackets or scheme, to
 * pin how groups are counted.
 */
#include "app/core/web_address.h"

#include <gtest/gtest.h>

using corvel::WebAddress;

namespace {

struct Case
{
    const char16_t *text;
    const char16_t *scheme;
    bool authority;
    const char16_t *userInfo; // nullptr: no "@"
    const char16_t *host;
    int port; // -1: none
    const char16_t *path;
    const char16_t *query;    // nullptr: none
    const char16_t *fragment; // nullptr: none
    // Expected from toString(). The scheme and the ASCII letters of the host are lowered and the
    // port loses leading zeros, so ":0080" becomes ":80" and a bare ":" disappears. Path, query
    // and fragment keep their case.
    const char16_t *normalised;
};

} // namespace

TEST(WebAddress, SplitsAndNormalisesTheParts)
{
    const Case cases[] = {
        {u"https://example.com", u"https", true, nullptr, u"example.com", -1, u"", nullptr, nullptr,
         u"https://example.com"},
        {u"HTTP://A.B", u"http", true, nullptr, u"a.b", -1, u"", nullptr, nullptr, u"http://a.b"},
        {u"hTTps://Ex.COM:8080/P/Q?X=Y#Z", u"https", true, nullptr, u"ex.com", 8080, u"/P/Q",
         u"X=Y", u"Z", u"https://ex.com:8080/P/Q?X=Y#Z"},
        // No rewriting of numeric hosts, unlike QUrl ("3.0.0.14").
        {u"https://3.14", u"https", true, nullptr, u"3.14", -1, u"", nullptr, nullptr,
         u"https://3.14"},
        {u"https://user:pw@host.com/x", u"https", true, u"user:pw", u"host.com", -1, u"/x", nullptr,
         nullptr, u"https://user:pw@host.com/x"},
        {u"https://@host.com", u"https", true, u"", u"host.com", -1, u"", nullptr, nullptr,
         u"https://@host.com"},
        {u"https://[::1]:8080/", u"https", true, nullptr, u"::1", 8080, u"/", nullptr, nullptr,
         u"https://[::1]:8080/"},
        {u"http://[2001:DB8::A]", u"http", true, nullptr, u"2001:db8::a", -1, u"", nullptr, nullptr,
         u"http://[2001:db8::a]"},
        {u"http://[::ffff:192.168.0.1]/", u"http", true, nullptr, u"::ffff:192.168.0.1", -1, u"/",
         nullptr, nullptr, u"http://[::ffff:192.168.0.1]/"},
        {u"http://[v7.a:b]/", u"http", true, nullptr, u"v7.a:b", -1, u"/", nullptr, nullptr,
         u"http://[v7.a:b]/"},
        // A stray "%" is kept, not repaired or refused.
        {u"https://example.com/100%", u"https", true, nullptr, u"example.com", -1, u"/100%",
         nullptr, nullptr, u"https://example.com/100%"},
        {u"https://example.com/%zz?q=%", u"https", true, nullptr, u"example.com", -1, u"/%zz",
         u"q=%", nullptr, u"https://example.com/%zz?q=%"},
        // Non-ASCII hosts stay as typed (no IDNA), only ASCII letters are lowered.
        {u"https://ПРИМЕР.Рф/путь", u"https", true, nullptr, u"ПРИМЕР.Рф", -1, u"/путь", nullptr,
         nullptr, u"https://ПРИМЕР.Рф/путь"},
        {u"https://a.b:/x", u"https", true, nullptr, u"a.b", -1, u"/x", nullptr, nullptr,
         u"https://a.b/x"},
        {u"https://a.b:0080", u"https", true, nullptr, u"a.b", 80, u"", nullptr, nullptr,
         u"https://a.b:80"},
        {u"https://a.b:65535", u"https", true, nullptr, u"a.b", 65535, u"", nullptr, nullptr,
         u"https://a.b:65535"},
        {u"https:///path", u"https", true, nullptr, u"", -1, u"/path", nullptr, nullptr,
         u"https:///path"},
        {u"https://", u"https", true, nullptr, u"", -1, u"", nullptr, nullptr, u"https://"},
        {u"https:example.com", u"https", false, nullptr, u"", -1, u"example.com", nullptr, nullptr,
         u"https:example.com"},
        // A host and port without a scheme reads as scheme "localhost" by the grammar.
        {u"localhost:3000/x", u"localhost", false, nullptr, u"", -1, u"3000/x", nullptr, nullptr,
         u"localhost:3000/x"},
        {u"JavaScript:alert(1)", u"javascript", false, nullptr, u"", -1, u"alert(1)", nullptr,
         nullptr, u"javascript:alert(1)"},
        {u"mailto:a@b.c", u"mailto", false, nullptr, u"", -1, u"a@b.c", nullptr, nullptr,
         u"mailto:a@b.c"},
        {u"example.com/x?y#z", u"", false, nullptr, u"", -1, u"example.com/x", u"y", u"z",
         u"example.com/x?y#z"},
        {u"//Host.Example/p", u"", true, nullptr, u"host.example", -1, u"/p", nullptr, nullptr,
         u"//host.example/p"},
        {u"", u"", false, nullptr, u"", -1, u"", nullptr, nullptr, u""},
        {u"https://a.b?#", u"https", true, nullptr, u"a.b", -1, u"", u"", u"", u"https://a.b?#"},
        // The last "@" ends the user information, as browsers read it.
        {u"http://a@b@c.d/", u"http", true, u"a@b", u"c.d", -1, u"/", nullptr, nullptr,
         u"http://a@b@c.d/"},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        const std::optional<WebAddress> address = WebAddress::parse(text);
        // The checks below dereference the address, so a row that does not parse has to end the
        // test here.
        ASSERT_TRUE(address.has_value());
        // The text as typed survives parsing; the lowered form comes from toString() alone.
        EXPECT_EQ(address->text(), text);
        EXPECT_EQ(address->scheme(), QString::fromUtf16(c.scheme));
        EXPECT_EQ(address->hasAuthority(), c.authority);
        EXPECT_EQ(address->hasUserInfo(), c.userInfo != nullptr);
        if (c.userInfo) {
            EXPECT_EQ(address->userInfo(), QString::fromUtf16(c.userInfo));
        }
        EXPECT_EQ(address->host(), QString::fromUtf16(c.host));
        EXPECT_EQ(address->port(), c.port < 0 ? std::nullopt : std::optional<int>(c.port));
        EXPECT_EQ(address->path(), QString::fromUtf16(c.path));
        // Presence is compared apart from the value, because an empty query and a missing one
        // would otherwise look alike.
        EXPECT_EQ(address->query().has_value(), c.query != nullptr);
        if (c.query) {
            EXPECT_EQ(*address->query(), QString::fromUtf16(c.query));
        }
        EXPECT_EQ(address->fragment().has_value(), c.fragment != nullptr);
        if (c.fragment) {
            EXPECT_EQ(*address->fragment(), QString::fromUtf16(c.fragment));
        }
        EXPECT_EQ(address->toString(), QString::fromUtf16(c.normalised));
        // Writing the normalised form back reads as the same parts.
        const std::optional<WebAddress> again = WebAddress::parse(address->toString());
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->toString(), address->toString());
    }
}

TEST(WebAddress, ReportsMalformedAuthoritiesAsFailure)
{
    // Grouped by reason: ports that are not plain digits up to 65535, brackets that are unclosed,
    // misplaced or followed by stray text, and characters a host may not hold. Inside brackets,
    // wrong group counts, a zone such as "%25eth0", dotted parts above 255 or with a leading zero,
    // and incomplete "v" forms are refused too.
    const char16_t *cases[] = {
        u"https://a.b:port",
        u"https://a.b:65536",
        u"https://a.b:123456",
        u"https://a.b:-1",
        u"https://a.b:1:2",
        u"https://[::1",
        u"https://[::g]/",
        u"https://[1:2]/",
        u"https://[::1]x/",
        u"https://[1::2::3]/",
        u"https://[1:2:3:4:5:6:7:8:9]/",
        u"https://a b.c/",
        u"https://a<b.c/",
        u"https://a\\b.c/",
        u"https://a^b/",
        u"https://a\"b/",
        u"https://[fe80::1%25eth0]/",
        u"https://a[b]/",
        u"http://\x01/",
        u"https://[::256.1.1.1]/",
        u"https://[::01.1.1.1]/",
        u"https://[v.x]/",
        u"https://[vz.x]/",
    };
    for (const char16_t *text : cases)
        EXPECT_FALSE(WebAddress::parse(QString::fromUtf16(text)).has_value())
            << QString::fromUtf16(text).toStdString();
}

TEST(WebAddress, Ipv6GrammarCountsGroups)
{
    struct Case
    {
        const char16_t *text;
        bool valid;
    };
    const Case cases[] = {
        {u"::", true},
        {u"::1", true},
        {u"1::", true},
        {u"1:2:3:4:5:6:7:8", true},
        {u"1:2:3:4:5:6:7::", true},
        {u"1:2:3:4:5:6::8", true},
        {u"1:2:3:4:5:6:1.2.3.4", true},
        {u"::1.2.3.4", true},
        {u"1:2:3:4:5:6:7:8:9", false},
        {u"1:2:3:4:5:6:7:8::", false},
        {u"1:2:3:4:5:6:7", false},
        {u":1", false},
        {u"1:", false},
        {u"12345::", false},
        {u"1.2.3.4::", false},
        {u"1:2:3:4:5:6:7:1.2.3.4", false},
        {u"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(corvel::isIpv6Address(QString::fromUtf16(c.text)), c.valid)
            << QString::fromUtf16(c.text).toStdString();
}
