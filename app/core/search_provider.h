#pragma once

// The web search engines the browser can send a typed search to. The member names are stored
// in the workspace document, so they must never change.

#include "app/core/web_address.h"

#include <QString>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace corvel {

enum class SearchProvider
{
    yandex,
    google,
    duckDuckGo,
    brave
};

inline constexpr std::array kSearchProviders = {SearchProvider::yandex, SearchProvider::google,
                                                SearchProvider::duckDuckGo, SearchProvider::brave};

// The name shown in the provider pickers (a source text for the translation lookup).
QString label(SearchProvider provider);
// The name stored in the document.
std::string_view storedName(SearchProvider provider);
// The member whose name equals the value as a string; anything else gives yandex.
SearchProvider parseSearchProvider(const nlohmann::ordered_json &value);

// The host of the engine's public web search.
QString searchHost(SearchProvider provider);
// The results page of the engine for a query (which may be empty).
WebAddress searchResults(SearchProvider provider, QStringView query);
// The query of an address that is this engine's results page (same host, same path exactly),
// or nothing for any other address or when the page carries no query parameter.
std::optional<QString> queryAt(SearchProvider provider, const WebAddress &address);
std::optional<QString> queryAt(SearchProvider provider, QStringView address);

} // namespace corvel
