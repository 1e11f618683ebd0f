/*
 * Maps enum members to their stored names and labels, with one constant table per enum, so that
 * writing and reading share the same names. Lookups by value go through find() and lookups by name
 * through byName(). The parse functions differ in what they give when no name matches.
 */
#include "app/core/app_enums.h"

#include <span>

namespace corvel {

namespace {

// One table row. A new enum member needs a row of its own, or find() gives it the name and label
// of the first row.
template <class Enum> struct Member
{
    Enum value;
    std::string_view name;
    const char16_t *label;
};

constexpr Member<DesktopPaneMode> kPaneModes[] = {
    {DesktopPaneMode::expanded, "expanded", u"Развёрнута"},
    {DesktopPaneMode::icons, "icons", u"Только значки"},
    {DesktopPaneMode::hover, "hover", u"Раскрывать при наведении"},
    {DesktopPaneMode::hidden, "hidden", u"Скрыта"},
};

constexpr Member<BrowserSidebarMode> kSidebarModes[] = {
    {BrowserSidebarMode::normal, "normal", u"Как обычно"},
    {BrowserSidebarMode::hover, "hover", u"Раскрывать при наведении"},
    {BrowserSidebarMode::hidden, "hidden", u"Полностью скрывать"},
};

constexpr Member<ReplyStyle> kReplyStyleMembers[] = {
    {ReplyStyle::neutral, "neutral", u"Нейтрально"},
    {ReplyStyle::friendly, "friendly", u"Дружелюбно"},
    {ReplyStyle::concise, "concise", u"Кратко"},
    {ReplyStyle::informal, "informal", u"Разговорно"},
};

template <class Enum> const Member<Enum> &find(std::span<const Member<Enum>> members, Enum value)
{
    for (const Member<Enum> &member : members)
        if (member.value == value)
            return member;
    // Reached when no row has the value; the table must not be empty.
    return members.front();
}

template <class Enum>
std::optional<Enum> byName(std::span<const Member<Enum>> members,
                           const nlohmann::ordered_json &value)
{
    // get_ref throws on another type, so null, numbers and objects are turned away first. The
    // comparison is exact: "hidden" matches, "Hidden" does not.
    if (!value.is_string())
        return std::nullopt;
    const auto &text = value.get_ref<const std::string &>();
    for (const Member<Enum> &member : members)
        if (member.name == text)
            return member.value;
    return std::nullopt;
}

} // namespace

QString label(DesktopPaneMode mode)
{
    return QString::fromUtf16(find<DesktopPaneMode>(kPaneModes, mode).label);
}
QString label(BrowserSidebarMode mode)
{
    return QString::fromUtf16(find<BrowserSidebarMode>(kSidebarModes, mode).label);
}
QString label(ReplyStyle style)
{
    return QString::fromUtf16(find<ReplyStyle>(kReplyStyleMembers, style).label);
}

// The view points into a string literal, so it stays valid after the call.
std::string_view storedName(DesktopPaneMode mode)
{
    return find<DesktopPaneMode>(kPaneModes, mode).name;
}
std::string_view storedName(BrowserSidebarMode mode)
{
    return find<BrowserSidebarMode>(kSidebarModes, mode).name;
}
std::string_view storedName(ReplyStyle style)
{
    return find<ReplyStyle>(kReplyStyleMembers, style).name;
}

std::optional<DesktopPaneMode> parseDesktopPaneMode(const nlohmann::ordered_json &value)
{
    return byName<DesktopPaneMode>(kPaneModes, value);
}

// The fallback differs from the one in find(): an unknown stored text gives hidden, while a value
// without a row would be shown as normal, the first row.
BrowserSidebarMode parseBrowserSidebarMode(const nlohmann::ordered_json &value)
{
    return byName<BrowserSidebarMode>(kSidebarModes, value).value_or(BrowserSidebarMode::hidden);
}

ReplyStyle parseReplyStyle(const nlohmann::ordered_json &value)
{
    return byName<ReplyStyle>(kReplyStyleMembers, value).value_or(ReplyStyle::neutral);
}

} // namespace corvel
