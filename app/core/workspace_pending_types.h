#pragma once

// TEMPORARY stand-ins for the stored enums, the browser data and the language pack, which
// are built on other branches. They carry only what the workspace document needs to read
// and write them; this header is deleted once the real types are merged.

#include "app/assistant/tamso/reply_style.h"
#include "app/core/errors.h"

#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace corvel {

enum class CorvelTheme
{
    midnight,
    graphite,
    paper,
    sand,
    darkSand,
    forest
};
enum class DesktopPaneMode
{
    expanded,
    icons,
    hover,
    hidden
};
enum class BrowserSidebarMode
{
    normal,
    hover,
    hidden
};
enum class SearchProvider
{
    yandex,
    google,
    duckDuckGo,
    brave
};

namespace pending {

template <typename Enum, std::size_t N>
std::optional<Enum> parseName(const nlohmann::ordered_json &value, const char *const (&names)[N])
{
    if (!value.is_string())
        return std::nullopt;
    const auto &text = value.get_ref<const std::string &>();
    for (std::size_t i = 0; i < N; ++i) {
        if (text == names[i])
            return static_cast<Enum>(i);
    }
    return std::nullopt;
}

inline constexpr const char *themeNames[] = {"midnight", "graphite", "paper",
                                             "sand",     "darkSand", "forest"};
inline constexpr const char *paneNames[] = {"expanded", "icons", "hover", "hidden"};
inline constexpr const char *sidebarNames[] = {"normal", "hover", "hidden"};
inline constexpr const char *replyNames[] = {"neutral", "friendly", "concise", "informal"};
inline constexpr const char *providerNames[] = {"yandex", "google", "duckDuckGo", "brave"};

} // namespace pending

inline CorvelTheme parseCorvelTheme(const nlohmann::ordered_json &v)
{
    return pending::parseName<CorvelTheme>(v, pending::themeNames).value_or(CorvelTheme::midnight);
}
inline std::optional<DesktopPaneMode> parseDesktopPaneMode(const nlohmann::ordered_json &v)
{
    return pending::parseName<DesktopPaneMode>(v, pending::paneNames);
}
inline BrowserSidebarMode parseBrowserSidebarMode(const nlohmann::ordered_json &v)
{
    return pending::parseName<BrowserSidebarMode>(v, pending::sidebarNames)
        .value_or(BrowserSidebarMode::hidden);
}
inline ReplyStyle parseReplyStyle(const nlohmann::ordered_json &v)
{
    return pending::parseName<ReplyStyle>(v, pending::replyNames).value_or(ReplyStyle::neutral);
}
inline SearchProvider parseSearchProvider(const nlohmann::ordered_json &v)
{
    return pending::parseName<SearchProvider>(v, pending::providerNames)
        .value_or(SearchProvider::yandex);
}
inline const char *memberName(CorvelTheme v)
{
    return pending::themeNames[int(v)];
}
inline const char *memberName(DesktopPaneMode v)
{
    return pending::paneNames[int(v)];
}
inline const char *memberName(BrowserSidebarMode v)
{
    return pending::sidebarNames[int(v)];
}
inline const char *memberName(ReplyStyle v)
{
    return pending::replyNames[int(v)];
}
inline const char *memberName(SearchProvider v)
{
    return pending::providerNames[int(v)];
}

struct BrowserVisit
{
    QString address;
    QString label;
    friend bool operator==(const BrowserVisit &, const BrowserVisit &) = default;
};

struct BrowserData
{
    QList<BrowserVisit> history;
    QList<BrowserVisit> pins;
    bool recordHistory = true;

    static BrowserData empty() { return {}; }
    static BrowserData fromJson(const nlohmann::ordered_json &value)
    {
        BrowserData data;
        if (!value.is_object())
            return data;
        const auto visits = [&value](const char *key, std::size_t cap) {
            QList<BrowserVisit> out;
            const auto it = value.find(key);
            if (it == value.end() || !it->is_array())
                return out;
            for (std::size_t i = 0; i < it->size() && i < cap; ++i) {
                const auto &v = (*it)[i];
                if (v.is_object() && v.contains("address") && v["address"].is_string() &&
                    v.contains("label") && v["label"].is_string())
                    out.append({QString::fromStdString(v["address"].get<std::string>()),
                                QString::fromStdString(v["label"].get<std::string>())});
            }
            return out;
        };
        data.history = visits("history", 100);
        data.pins = visits("pins", 24);
        const auto rh = value.find("recordHistory");
        data.recordHistory = !(rh != value.end() && rh->is_boolean() && !rh->get<bool>());
        return data;
    }
    nlohmann::ordered_json toJson() const
    {
        const auto list = [](const QList<BrowserVisit> &visits) {
            auto out = nlohmann::ordered_json::array();
            for (const auto &v : visits)
                out.push_back(
                    {{"address", v.address.toStdString()}, {"label", v.label.toStdString()}});
            return out;
        };
        return {{"history", list(history)}, {"pins", list(pins)}, {"recordHistory", recordHistory}};
    }
    friend bool operator==(const BrowserData &, const BrowserData &) = default;
};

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
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    AddressAuthority out;
    out.scheme = text.left(colon).toLower();
    for (qsizetype i = 0; i < out.scheme.size(); ++i) {
        const char16_t u = out.scheme[i].unicode();
        const bool alpha = u >= u'a' && u <= u'z';
        const bool other = (u >= u'0' && u <= u'9') || u == u'+' || u == u'-' || u == u'.';
        if (!(alpha || (i > 0 && other)))
            return std::nullopt;
    }
    if (!QStringView(text).mid(colon + 1).startsWith(u"//"))
        return std::nullopt;
    const qsizetype start = colon + 3;
    qsizetype end = start;
    while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#')
        ++end;
    QString authority = text.mid(start, end - start);
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0) {
        out.hasUserInfo = true;
        authority = authority.mid(at + 1);
    }
    qsizetype portColon = authority.lastIndexOf(u':');
    if (authority.startsWith(u'[') && authority.lastIndexOf(u']') > portColon)
        portColon = -1;
    if (portColon >= 0) {
        for (const QChar c : QStringView(authority).mid(portColon + 1)) {
            if (!c.isDigit())
                return std::nullopt;
        }
        authority.truncate(portColon);
    }
    out.host = authority.toLower();
    return out;
}

} // namespace pending

} // namespace corvel
