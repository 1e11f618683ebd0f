/*
 * Pins down the stored names, Russian labels and numeric order of three settings enums, and how
 * their parsers treat bad input. Each expected table is listed in enum order, so one index checks
 * the member's value, its name, its label and the way back from name to member. Changing a stored
 * name would make settings saved under the old one fall back to the default.
 */
#include "app/core/app_enums.h"

#include <gtest/gtest.h>

using namespace corvel;
using json = nlohmann::ordered_json;

TEST(AppEnums, MembersHaveTheirNamesAndLabelsInOrder)
{
    const std::pair<std::string_view, const char16_t *> panes[] = {
        {"expanded", u"Развёрнута"},
        {"icons", u"Только значки"},
        {"hover", u"Раскрывать при наведении"},
        {"hidden", u"Скрыта"}};
    // Checked with ASSERT because the loop indexes both arrays: a missing member would read past
    // the end, and an added one would go untested.
    ASSERT_EQ(kDesktopPaneModes.size(), std::size(panes));
    for (size_t i = 0; i < std::size(panes); ++i) {
        EXPECT_EQ(int(kDesktopPaneModes[i]), int(i));
        EXPECT_EQ(storedName(kDesktopPaneModes[i]), panes[i].first);
        EXPECT_EQ(label(kDesktopPaneModes[i]), QString::fromUtf16(panes[i].second));
        // Closes the round trip: the name written for a member must parse back to that same
        // member.
        EXPECT_EQ(parseDesktopPaneMode(json(std::string(panes[i].first))), kDesktopPaneModes[i]);
    }

    const std::pair<std::string_view, const char16_t *> sidebars[] = {
        {"normal", u"Как обычно"},
        {"hover", u"Раскрывать при наведении"},
        {"hidden", u"Полностью скрывать"}};
    ASSERT_EQ(kBrowserSidebarModes.size(), std::size(sidebars));
    for (size_t i = 0; i < std::size(sidebars); ++i) {
        EXPECT_EQ(int(kBrowserSidebarModes[i]), int(i));
        EXPECT_EQ(storedName(kBrowserSidebarModes[i]), sidebars[i].first);
        EXPECT_EQ(label(kBrowserSidebarModes[i]), QString::fromUtf16(sidebars[i].second));
        EXPECT_EQ(parseBrowserSidebarMode(json(std::string(sidebars[i].first))),
                  kBrowserSidebarModes[i]);
    }

    const std::pair<std::string_view, const char16_t *> styles[] = {{"neutral", u"Нейтрально"},
                                                                    {"friendly", u"Дружелюбно"},
                                                                    {"concise", u"Кратко"},
                                                                    {"informal", u"Разговорно"}};
    ASSERT_EQ(kReplyStyles.size(), std::size(styles));
    for (size_t i = 0; i < std::size(styles); ++i) {
        EXPECT_EQ(int(kReplyStyles[i]), int(i));
        EXPECT_EQ(storedName(kReplyStyles[i]), styles[i].first);
        EXPECT_EQ(label(kReplyStyles[i]), QString::fromUtf16(styles[i].second));
        EXPECT_EQ(parseReplyStyle(json(std::string(styles[i].first))), kReplyStyles[i]);
    }
}

TEST(AppEnums, UnknownValuesTakeEachEnumsDefault)
{
    // Near misses that must not match: names compare whole and case-sensitively, so "Hidden",
    // "hover " and "informal\n" fail. The number 0 is refused although it is the value of each
    // first member, and a valid name wrapped in an array or object is not looked for.
    const json unknowns[] = {
        json(nullptr),     json(""),   json("Hidden"),         json("hover "),
        json(0),           json(true), json::array({"icons"}), json::object({{"name", "icons"}}),
        json("informal\n")};
    for (const json &value : unknowns) {
        // This parser reports an unknown value as nullopt, while the two below pick a member
        // themselves. The sidebar's fallback is `hidden`, not its first member `normal`.
        EXPECT_EQ(parseDesktopPaneMode(value), std::nullopt) << value.dump();
        EXPECT_EQ(parseBrowserSidebarMode(value), BrowserSidebarMode::hidden) << value.dump();
        EXPECT_EQ(parseReplyStyle(value), ReplyStyle::neutral) << value.dump();
    }
    // A name of one enum means nothing to another.
    EXPECT_EQ(parseDesktopPaneMode(json("normal")), std::nullopt);
    EXPECT_EQ(parseBrowserSidebarMode(json("icons")), BrowserSidebarMode::hidden);
    // "hover" is a name in both the pane and the sidebar enum, so here it is a real match and not
    // the fallback.
    EXPECT_EQ(parseBrowserSidebarMode(json("hover")), BrowserSidebarMode::hover);
    EXPECT_EQ(parseReplyStyle(json("expanded")), ReplyStyle::neutral);
}
