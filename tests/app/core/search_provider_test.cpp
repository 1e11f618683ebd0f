/*
 * These tests cover the search providers in both directions: from stored setting to provider, and
 * from query to results address and back. searchResults builds the address, and queryAt must
 * recover the query from it, but only for the same provider. Expected addresses take their host
 * from searchHost, so the tables fix paths, parameters and encoding without repeating host names.
 */
#include "app/core/search_provider.h"

#include <gtest/gtest.h>

using namespace corvel;
using json = nlohmann::ordered_json;

TEST(SearchProvider, MembersHaveTheirNamesAndLabelsInOrder)
{
    struct Case
    {
        SearchProvider provider;
        // The stored form, which parseSearchProvider must read back; the label is the text to show
        // and may differ, as with "brave" and "Brave Search".
        std::string_view name;
        const char16_t *label;
    };
    const Case cases[] = {
        {SearchProvider::yandex, "yandex", u"Яндекс"},
        {SearchProvider::google, "google", u"Google"},
        {SearchProvider::duckDuckGo, "duckDuckGo", u"DuckDuckGo"},
        {SearchProvider::brave, "brave", u"Brave Search"},
    };
    // Keeps the indexing below within bounds, and makes a newly added provider fail here until it
    // gets a row.
    ASSERT_EQ(kSearchProviders.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(kSearchProviders[i], cases[i].provider);
        EXPECT_EQ(storedName(cases[i].provider), cases[i].name);
        EXPECT_EQ(label(cases[i].provider), QString::fromUtf16(cases[i].label));
        EXPECT_EQ(parseSearchProvider(json(std::string(cases[i].name))), cases[i].provider);
    }
}

TEST(SearchProvider, ParseFallsBackToYandex)
{
    // Matching is exact, so "Google" with a capital is unknown. Values of the wrong type, even an
    // array or object that contains "google", give the default instead of an exception.
    for (const json &value : {json(nullptr), json("Google"), json("bing"), json(""), json(1),
                              json::array({"google"}), json::object({{"google", true}})})
        EXPECT_EQ(parseSearchProvider(value), SearchProvider::yandex) << value.dump();
}

TEST(SearchProvider, ResultsPagesCarryTheEncodedQuery)
{
    struct Case
    {
        SearchProvider provider;
        const char16_t *query;
        QString expected;
    };
    // The rest is expected to be encoded already and is appended unchanged.
    const auto page = [](SearchProvider p, const char16_t *rest) {
        return QStringLiteral("https://") + searchHost(p) + QString::fromUtf16(rest);
    };
    // A space becomes + and a literal plus becomes %2B, so the two stay distinct when read back:
    // "c++ & rust" gives c%2B%2B+%26+rust. Other letters are encoded as UTF-8 bytes, ё as %D1%91.
    // An empty query keeps its parameter with no value.
    const Case cases[] = {
        {SearchProvider::google, u"two words",
         page(SearchProvider::google, u"/search?q=two+words&udm=14")},
        {SearchProvider::yandex, u"c++ & rust",
         page(SearchProvider::yandex, u"/search/?text=c%2B%2B+%26+rust")},
        {SearchProvider::duckDuckGo, u"ёж", page(SearchProvider::duckDuckGo, u"/?q=%D1%91%D0%B6")},
        {SearchProvider::brave, u"", page(SearchProvider::brave, u"/search?q=")},
        {SearchProvider::google, u"", page(SearchProvider::google, u"/search?q=&udm=14")},
    };
    for (const Case &c : cases) {
        const WebAddress results = searchResults(c.provider, QString::fromUtf16(c.query));
        EXPECT_EQ(results.toString(), c.expected);
        EXPECT_EQ(results.scheme(), u"https");
        EXPECT_EQ(results.host(), searchHost(c.provider));
        // Every provider reads its own page back to the query.
        EXPECT_EQ(queryAt(c.provider, results), QString::fromUtf16(c.query));
    }
}

TEST(SearchProvider, QueryAtMatchesOnlyTheProvidersOwnPage)
{
    const WebAddress google = searchResults(SearchProvider::google, u"two words");
    EXPECT_EQ(queryAt(SearchProvider::google, google), QStringLiteral("two words"));
    // The Google page has a q parameter, which DuckDuckGo uses too, so the parameter name alone
    // must not be enough for a match.
    EXPECT_EQ(queryAt(SearchProvider::duckDuckGo, google), std::nullopt);
    EXPECT_EQ(queryAt(SearchProvider::yandex, google), std::nullopt);

    const QString yandex = searchHost(SearchProvider::yandex);
    const QString ddg = searchHost(SearchProvider::duckDuckGo);
    const QString gg = searchHost(SearchProvider::google);
    struct Case
    {
        SearchProvider provider;
        QString address;
        // No value means the address is not a results page with a query. An empty string means it
        // is one and the query is empty, as for "/?q=" below.
        std::optional<QString> query;
    };
    // Host, path and parameter name must all fit. The path is compared with case, so /Search is
    // refused, and a missing slash before ?q= also counts as a different path. Of repeated
    // parameters the first wins, their order doesn't matter, and text after # is not read. A
    // malformed escape such as %zz stays as written, while %FF%FE decodes to invalid UTF-8 and
    // gives one replacement character per byte. Port 99999 is above 65535, so that text is no
    // address at all.
    const Case cases[] = {
        {SearchProvider::yandex,
         QStringLiteral("https://") + yandex + QStringLiteral("/search/?text=a+b"),
         QStringLiteral("a b")},
        // The trailing slash of the results path is part of it.
        {SearchProvider::yandex,
         QStringLiteral("https://") + yandex + QStringLiteral("/search?text=a"), std::nullopt},
        {SearchProvider::yandex,
         QStringLiteral("https://") + yandex + QStringLiteral("/search/?q=a"), std::nullopt},
        {SearchProvider::yandex, QStringLiteral("https://") + yandex + QStringLiteral("/search/"),
         std::nullopt},
        // Host comparison follows the parser's lower-casing; the scheme is not compared.
        {SearchProvider::yandex,
         QStringLiteral("http://") + yandex.toUpper() + QStringLiteral("/search/?text=x"),
         QStringLiteral("x")},
        {SearchProvider::google,
         QStringLiteral("https://") + gg + QStringLiteral("/search?q=first&q=second"),
         QStringLiteral("first")},
        {SearchProvider::google,
         QStringLiteral("https://") + gg + QStringLiteral("/search?udm=14&q=%zz"),
         QStringLiteral("%zz")},
        {SearchProvider::google,
         QStringLiteral("https://") + gg + QStringLiteral("/search?q=%FF%FE"),
         QString::fromUtf16(u"\uFFFD\uFFFD")},
        {SearchProvider::google,
         QStringLiteral("https://") + gg + QStringLiteral("/search?q=a#q=b"), QStringLiteral("a")},
        {SearchProvider::google, QStringLiteral("https://") + gg + QStringLiteral("/Search?q=a"),
         std::nullopt},
        {SearchProvider::google, QStringLiteral("https://evil.example/search?q=a"), std::nullopt},
        {SearchProvider::duckDuckGo, QStringLiteral("https://") + ddg + QStringLiteral("/?q="),
         QString()},
        {SearchProvider::duckDuckGo, QStringLiteral("https://") + ddg + QStringLiteral("?q=x"),
         std::nullopt},
        {SearchProvider::duckDuckGo,
         QStringLiteral("https://") + ddg + QStringLiteral(":99999/?q=x"), std::nullopt},
        {SearchProvider::duckDuckGo, QStringLiteral("not an address"), std::nullopt},
    };
    // The addresses are passed as text here, so parsing them is part of what is tested, including
    // text that can't be parsed.
    for (const Case &c : cases)
        EXPECT_EQ(queryAt(c.provider, c.address), c.query) << c.address.toStdString();
}
