/*
 * Checks the translations between application input and the browser engine: keys become page
 * scripts, pointer events become MouseInput values, and the engine's context menu becomes a
 * numbered menu. Each is tested by comparing plain input with expected output, mostly in tables.
 * The menu numbers lead back to engine command ids through a map that the caller passes in.
 */
#include "plugin/view_input.h"

#include <gtest/gtest.h>

namespace corvel::plugin {
namespace {

using browser::ContextMenuItem;
using browser::MouseInput;

TEST(KeyScripts, EditingAndScrollingKeysBecomeScripts)
{
    const struct
    {
        // The name comes first, then the typed character, then control, shift and Alt. Single
        // letters match in either case, but names such as "Arrow Down" must match exactly.
        KeyInput key;
        std::optional<std::string> script;
    } cases[] = {
        {{"c", std::nullopt, true, false, false}, "document.execCommand('copy');"},
        {{"X", std::nullopt, true, false, false}, "document.execCommand('cut');"},
        {{"a", "a", true, false, false}, "document.execCommand('selectAll');"},
        {{"Z", std::nullopt, true, true, false}, "document.execCommand('redo');"},
        {{"z", std::nullopt, true, false, false}, "document.execCommand('undo');"},
        {{"v", "v", true, false, false}, std::nullopt},
        {{"Enter", std::nullopt, true, false, false}, std::nullopt}, // control, not one letter
        // Control with Alt falls to the second table and, with control pressed, inserts nothing.
        {{"c", "c", true, false, true}, std::nullopt},
        {{"Arrow Down", std::nullopt, false, false, false}, "window.scrollBy(0, 40);"},
        {{"Arrow Up", std::nullopt, false, false, false}, "window.scrollBy(0, -40);"},
        {{"Page Down", std::nullopt, false, false, false},
         "window.scrollBy(0, Math.max(80, window.innerHeight - 40));"},
        {{"Page Up", std::nullopt, false, false, false},
         "window.scrollBy(0, -Math.max(80, window.innerHeight - 40));"},
        {{"Home", std::nullopt, false, false, false}, "window.scrollTo(window.scrollX, 0);"},
        {{"End", std::nullopt, false, false, false},
         "window.scrollTo(window.scrollX, document.documentElement.scrollHeight || 0);"},
        {{"Backspace", std::nullopt, false, false, false}, "document.execCommand('delete');"},
        {{"Delete", std::nullopt, false, false, false}, "document.execCommand('forwardDelete');"},
        {{"Enter", "\r", false, false, false}, "document.execCommand('insertLineBreak');"},
        {{"Key A", "a", false, true, false}, "document.execCommand('insertText', false, \"a\");"},
        {{"Key E", "\xC3\xA9", false, false, false},
         "document.execCommand('insertText', false, \"\xC3\xA9\");"},
        {{"Tab", "\x01", false, false, false},
         "document.execCommand('insertText', false, \"\\u0001\");"},
        {{"arrow down", std::nullopt, false, false, false}, std::nullopt},
        {{"Key A", "", false, false, false}, std::nullopt},
        {{"Key A", "a", false, false, true}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scriptForKey(c.key), c.script) << c.key.logicalKey;
}

TEST(PointerTranslation, KindsButtonsAndModifiersBecomeMouseInput)
{
    const struct
    {
        // The fields run kind, button, button mask, x, y, horizontal and vertical wheel delta,
        // shift, control.
        PointerInput pointer;
        MouseInput::Kind kind;
        // Numbers 1, 2 and 3 mean left, right and middle; a press with 0 counts as left. Moves and
        // leaves carry no button.
        Qt::MouseButton button;
        // Mask bits 1, 2 and 4 are left, right and middle. Other bits are dropped, so 2 | 8 leaves
        // only the right button.
        Qt::MouseButtons buttons;
        // A leave clears the modifiers and the mask, even when the input has them set.
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {{"move", 0, 1, 10.4, 20.6, 0, 0, false, false},
         MouseInput::Kind::move,
         Qt::NoButton,
         Qt::LeftButton,
         {}},
        {{"down", 3, 4, 0, 0, 0, 0, false, false},
         MouseInput::Kind::press,
         Qt::MiddleButton,
         Qt::MiddleButton,
         {}},
        {{"down", 0, 0, 0, 0, 0, 0, false, false}, MouseInput::Kind::press, Qt::LeftButton, {}, {}},
        {{"up", 1, 0, 0, 0, 0, 0, true, false},
         MouseInput::Kind::release,
         Qt::LeftButton,
         {},
         Qt::ShiftModifier},
        {{"down", 2, 2 | 8, 0, 0, 0, 0, false, true},
         MouseInput::Kind::press,
         Qt::RightButton,
         Qt::RightButton,
         Qt::ControlModifier},
        {{"leave", 0, 1, 0, 0, 0, 0, true, true}, MouseInput::Kind::leave, Qt::NoButton, {}, {}},
    };
    for (const auto &c : cases) {
        const auto out = translatePointer(c.pointer, true);
        ASSERT_EQ(out.size(), 1u) << c.pointer.kind;
        EXPECT_EQ(out[0].kind, c.kind);
        EXPECT_EQ(out[0].button, c.button) << c.pointer.kind << c.pointer.button;
        EXPECT_EQ(out[0].buttons, c.buttons) << c.pointer.kind;
        EXPECT_EQ(out[0].modifiers, c.modifiers) << c.pointer.kind;
    }
    // Positions are rounded to whole pixels: 10.4 becomes 10 and 20.6 becomes 21.
    EXPECT_EQ(translatePointer({"move", 0, 0, 10.4, 20.6, 0, 0, false, false}, true)[0].position,
              QPointF(10, 21));
    // An unknown kind yields no input at all.
    EXPECT_TRUE(translatePointer({"hover", 0, 0, 0, 0, 0, 0, false, false}, true).empty());
}

TEST(PointerTranslation, WheelDeltasMapOneToOneVerticalFirst)
{
    const struct
    {
        double deltaX, deltaY;
        bool zoomEnabled;
        // Each axis that moves gives its own input, the vertical one first: (12.4, -30.6) becomes
        // (0, -31) and then (12, 0). Values are clamped to the signed 16-bit range, and 0.005 is
        // too small to send anything.
        std::vector<QPoint> deltas;
        // Control is held in every row but is removed when zooming is off, since browsers commonly
        // treat control with the wheel as zoom.
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {0, 0.005, true, {}, {}},
        {0, 100000, true, {{0, 32767}}, Qt::ControlModifier},
        {0, -100000, true, {{0, -32768}}, Qt::ControlModifier},
        {12.4, -30.6, true, {{0, -31}, {12, 0}}, Qt::ControlModifier},
        {0, 40, false, {{0, 40}}, {}},
    };
    for (const auto &c : cases) {
        const auto out =
            translatePointer({"wheel", 0, 0, 5, 5, c.deltaX, c.deltaY, false, true}, c.zoomEnabled);
        std::vector<QPoint> deltas;
        for (const MouseInput &input : out) {
            EXPECT_EQ(input.kind, MouseInput::Kind::wheel);
            EXPECT_EQ(input.modifiers, c.modifiers);
            deltas.push_back(input.wheelDelta);
        }
        EXPECT_EQ(deltas, c.deltas) << c.deltaY;
    }
}

TEST(BuildMenu, CollapsesSeparatorsAndNumbersCommandsAcrossSubmenus)
{
    using Kind = ContextMenuItem::Kind;
    auto item = [](Kind kind, const char *label, int id) {
        ContextMenuItem out;
        out.kind = kind;
        out.label = label;
        out.commandId = id;
        return out;
    };
    ContextMenuItem sub = item(Kind::submenu, "More", 0);
    sub.children = {item(Kind::command, "Inner", 70)};
    ContextMenuItem check = item(Kind::checkBox, "Spell", 50);
    check.checked = true;
    ContextMenuItem copy = item(Kind::command, "Copy", 10);
    copy.shortcut = "Ctrl+C";
    copy.enabled = false;
    // The leading separator is dropped and the double one becomes one, but the trailing one stays.
    const std::vector<ContextMenuItem> items = {
        item(Kind::separator, "", 0), copy,  item(Kind::separator, "", 0),
        item(Kind::separator, "", 0), check, sub,
        item(Kind::separator, "", 0)};
    // Maps each menu number to the engine's command id, so that a chosen entry can be traced back
    // to its command.
    std::map<unsigned, int> commands;
    // Passed on through submenus as one running counter, which keeps numbers unique across the
    // whole menu.
    unsigned next = 1;
    const auto menu = buildMenu(items, commands, next);
    std::vector<std::string> shape;
    for (const MenuEntry &entry : menu)
        shape.push_back(entry.kind == MenuEntry::Kind::separator ? "-" : entry.text);
    EXPECT_EQ(shape, (std::vector<std::string>{"Copy\tCtrl+C", "-", "Spell", "More", "-"}));
    EXPECT_FALSE(menu[0].enabled);
    // Without the leading separator, Copy is at 0, the separator at 1, Spell at 2 and More at 3.
    EXPECT_TRUE(menu[2].checkable && menu[2].checked);
    ASSERT_EQ(menu[3].children.size(), 1u);
    // Copy took 1 and Spell 2; the submenu entry itself uses no number, so Inner gets 3 and the
    // counter ends at 4.
    EXPECT_EQ(menu[3].children[0].number, 3u);
    EXPECT_EQ(commands, (std::map<unsigned, int>{{1, 10}, {2, 50}, {3, 70}}));
    EXPECT_EQ(next, 4u);
}

} // namespace
} // namespace corvel::plugin
