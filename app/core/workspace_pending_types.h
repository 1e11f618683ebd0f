#pragma once

// TEMPORARY stand-in for the language pack, which is built on another branch, and shims over
// the real stored enums, browser data and web addresses. This header is deleted once the
// workspace code uses the real types directly.

#include "app/assistant/tamso/reply_style.h"
#include "app/core/app_enums.h"
#include "app/core/browser_data.h"
#include "app/core/corvel_theme.h"
#include "app/core/errors.h"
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

struct LanguagePack
{
    QString code;
    QString name;
    QList<QPair<QString, QString>> strings;
    bool rtl = false;

    static LanguagePack system() { return {"system", QStringLiteral("Как в системе"), {}, false}; }
    static LanguagePack fromJson(const nlohmann::ordered_json &value)
    {
        const auto fail = [] { return FormatError("Invalid language pack"); };
        if (!value.is_object() || !value.contains("code") || !value["code"].is_string() ||
            !value.contains("name") || !value["name"].is_string() || !value.contains("strings") ||
            !value["strings"].is_object())
            throw fail();
        LanguagePack pack;
        pack.code = QString::fromStdString(value["code"].get<std::string>());
        pack.name = QString::fromStdString(value["name"].get<std::string>());
        for (const auto &[key, text] : value["strings"].items()) {
            if (!text.is_string())
                throw fail();
            pack.strings.append(
                {QString::fromStdString(key), QString::fromStdString(text.get<std::string>())});
        }
        const auto rtl = value.find("rtl");
        pack.rtl = rtl != value.end() && rtl->is_boolean() && rtl->get<bool>();
        return pack;
    }
    nlohmann::ordered_json toJson() const
    {
        auto map = nlohmann::ordered_json::object();
        for (const auto &[key, text] : strings)
            map[key.toStdString()] = text.toStdString();
        return {{"code", code.toStdString()},
                {"name", name.toStdString()},
                {"strings", map},
                {"rtl", rtl}};
    }
    friend bool operator==(const LanguagePack &, const LanguagePack &) = default;
};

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
