#pragma once

// What the application's key and pointer events become in the page. Keys are never sent as
// native key input: editing and scrolling keys become page scripts. Pointer events become
// synthetic mouse and wheel input.

#include "platform/browser/browser_engine.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvel::plugin {

struct KeyInput
{
    std::string logicalKey;
    std::optional<std::string> character;
    bool control = false;
    bool shift = false;
    bool alt = false;
};

// The page script for a key, or nothing for a key the page does not get.
std::optional<std::string> scriptForKey(const KeyInput &key);

struct PointerInput
{
    std::string kind; // "down", "up", "move", "leave", "wheel"
    std::int64_t button = 0;
    std::int64_t buttons = 0;
    double x = 0, y = 0, deltaX = 0, deltaY = 0;
    bool shift = false;
    bool control = false;
};

// The mouse input for a pointer event; empty for an unknown kind or a wheel without a delta.
// With zoom disabled, Control is taken off wheel input so that it scrolls instead of zooming.
std::vector<browser::MouseInput> translatePointer(const PointerInput &pointer, bool zoomEnabled);

// The native menu made from the engine's entries: commands are numbered from the counter in
// order, across submenus; separators never lead and never double.
struct MenuEntry
{
    enum class Kind
    {
        separator,
        command,
        submenu,
    };
    Kind kind = Kind::command;
    std::string text; // label, then a tab and the shortcut when there is one
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    unsigned number = 0;
    std::vector<MenuEntry> children;
};

std::vector<MenuEntry> buildMenu(const std::vector<browser::ContextMenuItem> &items,
                                 std::map<unsigned, int> &commands, unsigned &nextNumber);

} // namespace corvel::plugin
