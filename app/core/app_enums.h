#pragma once

// Stored enums of the workspace besides the theme and the search provider: member names are
// the file format and must never change; labels are source texts for the translation lookup.

#include "base/reply_style.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace corvel {

// How a desktop side rail (chat history, browser tabs) is shown.
enum class DesktopPaneMode
{
    expanded,
    icons,
    hover,
    hidden
};

// An older sidebar setting, kept only to choose the default mode of the chat rail.
enum class BrowserSidebarMode
{
    normal,
    hover,
    hidden
};

inline constexpr std::array kDesktopPaneModes = {DesktopPaneMode::expanded, DesktopPaneMode::icons,
                                                 DesktopPaneMode::hover, DesktopPaneMode::hidden};
inline constexpr std::array kBrowserSidebarModes = {
    BrowserSidebarMode::normal, BrowserSidebarMode::hover, BrowserSidebarMode::hidden};
inline constexpr std::array kReplyStyles = {ReplyStyle::neutral, ReplyStyle::friendly,
                                            ReplyStyle::concise, ReplyStyle::informal};

QString label(DesktopPaneMode mode);
QString label(BrowserSidebarMode mode);
QString label(ReplyStyle style);

std::string_view storedName(DesktopPaneMode mode);
std::string_view storedName(BrowserSidebarMode mode);
std::string_view storedName(ReplyStyle style);

// Each parse takes any stored value and gives the member whose name equals it as a string.
// No match gives nothing for the pane mode (each field of the document has its own default),
// hidden for the sidebar mode and neutral for the reply style.
std::optional<DesktopPaneMode> parseDesktopPaneMode(const nlohmann::ordered_json &value);
BrowserSidebarMode parseBrowserSidebarMode(const nlohmann::ordered_json &value);
ReplyStyle parseReplyStyle(const nlohmann::ordered_json &value);

} // namespace corvel
