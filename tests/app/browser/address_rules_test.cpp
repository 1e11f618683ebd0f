/*
 * Checks how text typed by a user becomes a web address, a search page or nothing. The
 * browserAddress tests cover which text counts as an address and how it is normalized, while the
 * browserDestination tests add the fallback to a search and the schemes that are refused outright.
 * Both tables go through the same helpers, which turn results into optional strings so that a
 * refusal and an exact address are compared in one step. The last test reads the query back out of
 * the search page.
 */
#include "app/browser/address_rules.h"

#include <gtest/gtest.h>

using namespace corvel;

namespace {

// QStringView keeps a leading U+FEFF, which QString::fromUtf16 would drop as a byte-order mark.
QString text(const char16_t *s)
{
    return QStringView(s).toString();
}

// Keeps a refusal as nullopt instead of an empty string, so a row that expects nullopt can't be
// met by an address that merely prints as nothing.
std::optional<QString> asText(const std::optional<WebAddress> &address)
{
    if (!address)
        return std::nullopt;
    return address->toString();
}

// Expected search pages are built with searchResults itself, so the rows check which text is
// searched for and with which provider, not the page's URL format. Pass the query already trimmed,
// as the "c++ & rust" row does.
QString search(SearchProvider provider, const char16_t *query)
{
    return searchResults(provider, text(query)).toString();
}

} // namespace

TEST(BrowserAddress, AcceptsOnlyWebAddressesWithAHost)
{
    struct Case
    {
        const char16_t *input;
        bool inferScheme;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {u"example.com", true, QStringLiteral("https://example.com")},
        {u"example.com", false, std::nullopt},
        {u"  example.com/path?q=1#top \n", true,
         QStringLiteral("https://example.com/path?q=1#top")},
        {u"\uFEFFexample.com", true, QStringLiteral("https://example.com")},
        {u"\u00A0example.com\u3000", true, QStringLiteral("https://example.com")},
        {u"example.com:8443/a/b", true, QStringLiteral("https://example.com:8443/a/b")},
        {u"localhost:3000", true, QStringLiteral("https://localhost:3000")},
        {u"localhost:3000/x", true, QStringLiteral("https://localhost:3000/x")},
        {u"localhost:3000?x", true, QStringLiteral("https://localhost:3000?x")},
        {u"localhost:3000#x", true, QStringLiteral("https://localhost:3000#x")},
        // Port form only with the port's digits ending the text or followed by / ? #.
        {u"localhost:3000x", true, std::nullopt},
        {u"localhost:3000", false, std::nullopt},
        {u"localhost", true, QStringLiteral("https://localhost")},
        {u"HTTP://A.B", true, QStringLiteral("http://a.b")},
        {u"HTTP://A.B", false, QStringLiteral("http://a.b")},
        {u"https://Example.com/Path", false, QStringLiteral("https://example.com/Path")},
        {u"3.14", true, QStringLiteral("https://3.14")},
        {u"[::1]:8080", true, QStringLiteral("https://[::1]:8080")},
        {u"https://[::1]:8080/x", false, QStringLiteral("https://[::1]:8080/x")},
        {u"example.com/100%", true, QStringLiteral("https://example.com/100%")},
        {u"user@host.com", true, std::nullopt},
        {u"https://user:pw@host.com", true, std::nullopt},
        {u"https://", true, std::nullopt},
        {u"https:///path", true, std::nullopt},
        {u"https:host.com", true, std::nullopt},
        {u"ftp://a.b", true, std::nullopt},
        {u"mailto:a@b.c", true, std::nullopt},
        {u"JavaScript:x", true, std::nullopt},
        {u"file:///etc/passwd", true, std::nullopt},
        {u"a b", true, std::nullopt},
        {u"example.com/a b", true, std::nullopt},
        {u"example.com/a\u2028b", true, std::nullopt},
        {u"example.com/a\u00A0b", true, std::nullopt},
        {u"a\\b", true, std::nullopt},
        {u"https://a.b\\@evil.example", true, std::nullopt},
        {u"https://a.b:99999", true, std::nullopt},
        {u"example.com:99999", true, std::nullopt},
        {u"", true, std::nullopt},
        {u" \t\n", true, std::nullopt},
    };
    for (const Case &c : cases) {
        // Some inputs appear twice and differ only in inferScheme, so the trace names the flag
        // too.
        SCOPED_TRACE(text(c.input).toStdString() + (c.inferScheme ? " (infer)" : " (as is)"));
        EXPECT_EQ(asText(browserAddress(text(c.input), c.inferScheme)), c.expected);
    }
}

TEST(BrowserAddress, GivesTheParsedParts)
{
    // Leaving out the second argument infers the scheme. The host comes back without the brackets
    // that the address's text form keeps.
    const std::optional<WebAddress> address = browserAddress(u"[::1]:8080");
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->host(), u"::1");
    EXPECT_EQ(address->port(), 8080);
    EXPECT_EQ(address->scheme(), u"https");
    // A generic URL parser could take "localhost:" for a scheme; checking host, port and path
    // apart shows that it was read as a host.
    const std::optional<WebAddress> typed = browserAddress(u"localhost:3000/x");
    ASSERT_TRUE(typed.has_value());
    EXPECT_EQ(typed->host(), u"localhost");
    EXPECT_EQ(typed->port(), 3000);
    EXPECT_EQ(typed->path(), u"/x");
}

TEST(BrowserDestination, OpensAddressesSearchesTextAndRefusesOtherSchemes)
{
    struct Case
    {
        const char16_t *input;
        SearchProvider provider;
        // nullopt means that the text is neither opened nor searched for, which covers blank input
        // as well as refused schemes.
        std::optional<QString> expected;
    };
    const SearchProvider g = SearchProvider::google;
    const SearchProvider y = SearchProvider::yandex;
    const Case cases[] = {
        {u"example.com", g, QStringLiteral("https://example.com")},
        {u"3.14", g, QStringLiteral("https://3.14")},
        {u"[::1]:8080", g, QStringLiteral("https://[::1]:8080")},
        {u"localhost", g, QStringLiteral("https://localhost")},
        {u"localhost:3000/x", g, QStringLiteral("https://localhost:3000/x")},
        // The head comparison is exact: capitals make it a search.
        {u"LOCALHOST", g, search(g, u"LOCALHOST")},
        {u"HTTP://A.B", g, QStringLiteral("http://a.b")},
        // Looks like an address but is refused as one, and has no "://": searched for.
        {u"user@host.com", y, search(y, u"user@host.com")},
        {u"ftp://a.b", g, std::nullopt},
        {u"file:///etc/passwd", g, std::nullopt},
        {u"https://user@host.com", g, std::nullopt},
        {u"JavaScript:x", g, std::nullopt},
        {u"javascript:alert(1)", g, std::nullopt},
        {u"DATA:text/html,x", g, std::nullopt},
        {u"intent:x", g, std::nullopt},
        {u"Content:x", g, std::nullopt},
        {u"file:x", g, std::nullopt},
        // Only ASCII letters are folded: U+017F is not "s".
        {u"java\u017Fcript:x", g, search(g, u"java\u017Fcript:x")},
        {u"mailto:x", g, search(g, u"mailto:x")},
        {u"a b", g, search(g, u"a b")},
        {u"a\\b", g, search(g, u"a\\b")},
        {u"what is rust", y, search(y, u"what is rust")},
        {u"  c++ & rust  ", g, search(g, u"c++ & rust")},
        {u"\uFEFFexample.com", g, QStringLiteral("https://example.com")},
        {u"\uFEFFhello", g, search(g, u"hello")},
        // A dot in the head but a space inside: not an address, and searched for.
        {u"version 1.2 notes", g, search(g, u"version 1.2 notes")},
        {u"", g, std::nullopt},
        {u"   ", g, std::nullopt},
        {u"\u00A0\u2003", g, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(text(c.input).toStdString());
        EXPECT_EQ(asText(browserDestination(text(c.input), c.provider)), c.expected);
    }
}

TEST(BrowserDestination, SearchesCarryTheTrimmedTextAsTheQuery)
{
    // Going through kSearchProviders means that a provider added there is tested too, and needs a
    // searchHost and a queryAt that agree with its search page.
    for (SearchProvider provider : kSearchProviders) {
        const std::optional<WebAddress> page = browserDestination(u"  two words ", provider);
        // Must come before page is dereferenced; a failure leaves the whole test, so later
        // providers are not tried.
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(page->host(), searchHost(provider));
        // Only the outer spaces go: "  two words " is read back as "two words", with the inner
        // space surviving the trip through the URL.
        EXPECT_EQ(queryAt(provider, *page), QStringLiteral("two words"));
    }
}
