#pragma once

// What typed or handed-in text the browser may open. Both functions are pure and never throw;
// a refusal is nothing, and the caller says why in its own words.

#include "app/core/search_provider.h"
#include "app/core/web_address.h"

#include <QStringView>

#include <optional>

namespace corvel {

// An http or https address with a host and no user information, or nothing. Text without a
// scheme gets "https://" in front when `inferScheme` is set ("host:port…" counts as having no
// scheme). White space inside the text or any backslash refuses it.
std::optional<WebAddress> browserAddress(QStringView text, bool inferScheme = true);

// What the address bar opens for typed text: the address it names when it looks like one,
// otherwise the provider's results page for it. Text naming another explicit scheme ("ftp://…")
// or a local or script scheme ("javascript:", "file:", "data:", "content:", "intent:") gives
// nothing.
std::optional<WebAddress> browserDestination(QStringView text, SearchProvider provider);

} // namespace corvel
