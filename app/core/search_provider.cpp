/*
 * Builds and recognizes the results addresses of the search engines from one table. The enum value
 * is the index into that table, so its rows must keep the order of SearchProvider. searchResults
 * joins the parts of a row around an encoded query, and queryAt calls it with an empty query to
 * learn which host and path to expect, so a changed row affects both directions at once.
 */
#include "app/core/search_provider.h"

#include "app/core/form_encoding.h"

namespace corvel {

namespace {

struct ProviderInfo
{
    // Compared with the stored document value by parseSearchProvider; a renamed entry would make
    // documents holding the old name read as yandex.
    std::string_view name;
    const char16_t *label;
    const char16_t *host;
    const char16_t *path;
    const char16_t *queryParameter;
    // Fixed parameters that follow the query, already encoded.
    const char16_t *extraParameters;
};

// The Yandex results path ends in a slash; "/search" on that host is another page.
constexpr ProviderInfo kProviders[] = {
    {"yandex", u"Яндекс", u"yandex.ru", u"/search/", u"text", u""},
    {"google", u"Google", u"www.google.com", u"/search", u"q", u"&udm=14"},
    {"duckDuckGo", u"DuckDuckGo", u"duckduckgo.com", u"/", u"q", u""},
    {"brave", u"Brave Search", u"search.brave.com", u"/search", u"q", u""},
};

const ProviderInfo &info(SearchProvider provider)
{
    const auto index = static_cast<size_t>(provider);
    // A value outside the table, a negative one included since it becomes huge as size_t, uses row
    // 0, yandex.
    return kProviders[index < std::size(kProviders) ? index : 0];
}

} // namespace

QString label(SearchProvider provider)
{
    return QString::fromUtf16(info(provider).label);
}

std::string_view storedName(SearchProvider provider)
{
    return info(provider).name;
}

SearchProvider parseSearchProvider(const nlohmann::ordered_json &value)
{
    // The type is tested first because get_ref throws for a value that is not a string. The match
    // is case-sensitive, so "duckduckgo" gives yandex.
    if (value.is_string()) {
        const auto &text = value.get_ref<const std::string &>();
        for (SearchProvider provider : kSearchProviders)
            if (storedName(provider) == text)
                return provider;
    }
    return SearchProvider::yandex;
}

QString searchHost(SearchProvider provider)
{
    return QString::fromUtf16(info(provider).host);
}

WebAddress searchResults(SearchProvider provider, QStringView query)
{
    const ProviderInfo &p = info(provider);
    const QString text = QStringLiteral("https://") + QString::fromUtf16(p.host) +
                         QString::fromUtf16(p.path) + u'?' + QString::fromUtf16(p.queryParameter) +
                         u'=' + formEncode(query) + QString::fromUtf16(p.extraParameters);
    // Built only from fixed parts and escapes, so it always parses.
    return *WebAddress::parse(text);
}

std::optional<QString> queryAt(SearchProvider provider, const WebAddress &address)
{
    const WebAddress page = searchResults(provider, QStringView());
    // Scheme and parameters play no part in the match, so a results page with additional
    // parameters is still recognized.
    if (address.host() != page.host() || address.path() != page.path())
        return std::nullopt;
    if (!address.query())
        return std::nullopt;
    return formQueryValue(*address.query(), QString::fromUtf16(info(provider).queryParameter));
}

std::optional<QString> queryAt(SearchProvider provider, QStringView address)
{
    const std::optional<WebAddress> parsed = WebAddress::parse(address);
    if (!parsed)
        return std::nullopt;
    return queryAt(provider, *parsed);
}

} // namespace corvel
