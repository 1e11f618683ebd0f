#pragma once

// TEMPORARY shims over the real stored enums, browser data, web addresses and language packs. This header is deleted once the
// workspace code uses the real types directly.

#include "app/assistant/tamso/reply_style.h"
#include "app/core/app_enums.h"
#include "app/core/browser_data.h"
#include "app/core/corvel_theme.h"
#include "app/core/errors.h"
#include "app/core/language_pack.h"
#include "app/core/search_provider.h"
#include "app/core/web_address.h"

#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace corvel {

// The stored enums and the browser data are the real ones now; these keep the names the
// workspace code uses until it switches over.
inline const char *memberName(CorvelTheme v)
{
    return storedName(v).data();
}
inline const char *memberName(DesktopPaneMode v)
{
    return storedName(v).data();
}
inline const char *memberName(BrowserSidebarMode v)
{
    return storedName(v).data();
}
inline const char *memberName(ReplyStyle v)
{
    return storedName(v).data();
}
inline const char *memberName(SearchProvider v)
{
    return storedName(v).data();
}


namespace pending {

// The parts of an absolute address that a stored source is checked against.
struct AddressAuthority
{
    QString scheme; // lower case
    bool hasUserInfo = false;
    QString host; // lower case
};

inline std::optional<AddressAuthority> parseAuthority(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F)
            return std::nullopt;
    }
    const std::optional<WebAddress> address = WebAddress::parse(text);
    if (!address || address->scheme().isEmpty() || !address->hasAuthority())
        return std::nullopt;
    return AddressAuthority{address->scheme(), address->hasUserInfo(), address->host()};
}

} // namespace pending

} // namespace corvel
