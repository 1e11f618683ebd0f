/*
 * Translates plain descriptions of keys, pointer events and menu entries into what the view acts
 * on: page scripts, mouse inputs and numbered menu entries. The three public functions are
 * independent of one another and keep no state between calls. The caller runs the script, sends
 * the inputs or shows the menu. Only buildMenu writes to its caller's data, the command table and
 * the counter.
 */
#include "plugin/view_input.h"

#include "plugin/page_text.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace corvel::plugin {

std::optional<std::string> scriptForKey(const KeyInput &key)
{
    if (key.control && !key.alt) {
        // The size is in bytes, so Control with a named key such as "Home", or with a letter
        // outside ASCII, gives no script.
        if (key.logicalKey.size() != 1)
            return std::nullopt;
        switch (key.logicalKey[0]) {
        case 'C':
        case 'c':
            return "document.execCommand('copy');";
        case 'X':
        case 'x':
            return "document.execCommand('cut');";
        case 'A':
        case 'a':
            return "document.execCommand('selectAll');";
        case 'Z':
        case 'z':
            return key.shift ? "document.execCommand('redo');" : "document.execCommand('undo');";
        default:
            return std::nullopt; // paste included: the page never reads the clipboard this way
        }
    }
    static const std::map<std::string, std::string> keys = {
        {"Arrow Down", "window.scrollBy(0, 40);"},
        {"Arrow Up", "window.scrollBy(0, -40);"},
        {"Page Down", "window.scrollBy(0, Math.max(80, window.innerHeight - 40));"},
        {"Page Up", "window.scrollBy(0, -Math.max(80, window.innerHeight - 40));"},
        {"Home", "window.scrollTo(window.scrollX, 0);"},
        {"End", "window.scrollTo(window.scrollX, document.documentElement.scrollHeight || 0);"},
        {"Backspace", "document.execCommand('delete');"},
        {"Delete", "document.execCommand('forwardDelete');"},
        {"Enter", "document.execCommand('insertLineBreak');"},
    };
    // Looked up before the character is considered, so an Enter or Backspace that also carries a
    // character edits the page instead of inserting that character as text.
    if (const auto found = keys.find(key.logicalKey); found != keys.end())
        return found->second;
    // The character becomes part of a script, so it goes through jsonQuote: a bare quote mark
    // would end the string literal early.
    if (key.character && !key.character->empty() && !key.control && !key.alt)
        return "document.execCommand('insertText', false, " + jsonQuote(*key.character) + ");";
    return std::nullopt;
}

namespace {

int wheelData(double delta)
{
    // Clamped before rounding, so the result stays in the signed 16-bit range: 119.6 gives 120 and
    // 50000 gives 32767.
    return int(std::lround(std::clamp(delta, -32768.0, 32767.0)));
}

} // namespace

std::vector<browser::MouseInput> translatePointer(const PointerInput &pointer, bool zoomEnabled)
{
    using browser::MouseInput;
    MouseInput base;
    base.position = QPointF(std::round(pointer.x), std::round(pointer.y));
    if (pointer.buttons & 1)
        base.buttons |= Qt::LeftButton;
    if (pointer.buttons & 2)
        base.buttons |= Qt::RightButton;
    if (pointer.buttons & 4)
        base.buttons |= Qt::MiddleButton;
    if (pointer.shift)
        base.modifiers |= Qt::ShiftModifier;
    if (pointer.control)
        base.modifiers |= Qt::ControlModifier;
    // The button number and the buttons mask are coded differently: middle is 3 here but bit 4 in
    // the mask. Other numbers, 0 included, count as left.
    const Qt::MouseButton button = pointer.button == 2   ? Qt::RightButton
                                   : pointer.button == 3 ? Qt::MiddleButton
                                                         : Qt::LeftButton;
    std::vector<MouseInput> out;
    if (pointer.kind == "move") {
        base.kind = MouseInput::Kind::move;
        out.push_back(base);
    } else if (pointer.kind == "leave") {
        base.kind = MouseInput::Kind::leave;
        base.buttons = {};
        base.modifiers = {};
        out.push_back(base);
    } else if (pointer.kind == "down" || pointer.kind == "up") {
        base.kind = pointer.kind == "down" ? MouseInput::Kind::press : MouseInput::Kind::release;
        base.button = button;
        out.push_back(base);
    } else if (pointer.kind == "wheel") {
        base.kind = MouseInput::Kind::wheel;
        if (!zoomEnabled)
            base.modifiers &= ~Qt::ControlModifier;
        // One event can give two inputs, vertical first, each with the other axis at zero. Deltas
        // of 0.01 or less are dropped.
        if (std::abs(pointer.deltaY) > 0.01) {
            MouseInput vertical = base;
            vertical.wheelDelta = QPoint(0, wheelData(pointer.deltaY));
            out.push_back(vertical);
        }
        if (std::abs(pointer.deltaX) > 0.01) {
            MouseInput horizontal = base;
            horizontal.wheelDelta = QPoint(wheelData(pointer.deltaX), 0);
            out.push_back(horizontal);
        }
    }
    return out;
}

std::vector<MenuEntry> buildMenu(const std::vector<browser::ContextMenuItem> &items,
                                 std::map<unsigned, int> &commands, unsigned &nextNumber)
{
    using Kind = browser::ContextMenuItem::Kind;
    std::vector<MenuEntry> out;
    // Starts as true so that a leading separator is dropped. Separator, Copy, separator,
    // separator, Paste becomes Copy, separator, Paste. A trailing separator is kept.
    bool afterSeparator = true;
    for (const browser::ContextMenuItem &item : items) {
        if (item.kind == Kind::separator) {
            if (!afterSeparator)
                out.push_back({MenuEntry::Kind::separator, {}, true, false, false, 0, {}});
            afterSeparator = true;
            continue;
        }
        MenuEntry entry;
        entry.text = item.label.toStdString();
        if (!item.shortcut.isEmpty())
            entry.text += "\t" + item.shortcut.toStdString();
        entry.enabled = item.enabled;
        if (item.kind == Kind::submenu) {
            entry.kind = MenuEntry::Kind::submenu;
            // The counter and table are shared with the nested call, so numbers stay unique: Copy
            // 1, a submenu's two commands 2 and 3, the next command 4.
            entry.children = buildMenu(item.children, commands, nextNumber);
        } else {
            entry.kind = MenuEntry::Kind::command;
            entry.checkable = item.kind == Kind::checkBox || item.kind == Kind::radio;
            entry.checked = entry.checkable && item.checked;
            entry.number = nextNumber++;
            commands[entry.number] = item.commandId;
        }
        out.push_back(std::move(entry));
        afterSeparator = false;
    }
    return out;
}

} // namespace corvel::plugin
