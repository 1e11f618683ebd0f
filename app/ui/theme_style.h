#pragma once

// How a visual theme reaches Qt widgets.
//
// Views painted by hand read their colours from AppearanceContext::palette in paintEvent, so
// a theme change animates them frame by frame. Stock Qt widgets (buttons in dialogs, line
// edits, cards, scroll bars, menus, tool tips) take their shapes and colours from one style
// sheet generated for the theme and the current zoom; a widget opts into a component look by
// its style role. Every length in the sheet goes through the zoom factor, so the sheet is
// generated anew, and applied once, whenever the theme or the zoom changes.
//
// Style roles: call setStyleRole(button, StyleRole::filled) (never set the property by hand),
// so that every role in use is a member of StyleRole and therefore has a rule.

#include "app/core/visual_theme.h"
#include "platform/color/color_scheme.h"

#include <QPalette>
#include <QString>

#include <optional>

class QScrollArea;
class QWidget;

namespace corvel {

enum class StyleRole
{
    card,       // QFrame: the panel colour, rounded, 8 px of margin below
    topBar,     // a bar at the top of a page, in the page colour
    divider,    // a 1 px line in the divider colour
    messageBar, // the transient message bar
    filled,     // QPushButton: the main action, in the primary colour
    tonal,      // QPushButton: a secondary action on the secondary container colour
    outlined,   // QPushButton: an outlined action
    text,       // QPushButton: a quiet action in the primary colour (also every plain button)
    bare,       // a text field or text view with neither frame nor fill
};

inline constexpr StyleRole kStyleRoles[] = {
    StyleRole::card,       StyleRole::topBar, StyleRole::divider,
    StyleRole::messageBar, StyleRole::filled, StyleRole::tonal,
    StyleRole::outlined,   StyleRole::text,   StyleRole::bare};

// The dynamic property the rules match on, and the name each role gives it.
inline constexpr char kStyleRoleProperty[] = "corvelRole";
QString styleRoleName(StyleRole role);
// Gives a widget its role; a widget already shown is polished again so the rule takes hold.
void setStyleRole(QWidget *widget, StyleRole role);
std::optional<StyleRole> styleRole(const QWidget *widget);

// Gives `area` its widget `content` so that what lies behind the area shows through: neither
// the viewport nor the content fills its background (setWidget turns the content's filling on,
// so it is turned off after it).
void setScrolledContent(QScrollArea *area, QWidget *content);

// An input field showing an error sets this property to true.
inline constexpr char kStyleErrorProperty[] = "corvelError";

// The palette roles Qt widgets paint with, taken from a scheme.
QPalette paletteFromScheme(const color::ColorScheme &scheme);
QPalette themePalette(const VisualTheme &theme);
// The style sheet of a theme at a zoom factor (1.0 = 100 %).
QString themeStyleSheet(const VisualTheme &theme, double factor);

// The theme of the whole application.
class ThemeStyle
{
public:
    // Makes `theme` the application's: the scheme views paint from, the palette, and the
    // style sheet for the current zoom; each is set only when it differs from what is set.
    // From the first call on, a zoom change applies the sheet for the new zoom.
    static void apply(const VisualTheme &theme);
    // One frame of a theme change: views paint from `scheme` and every window repaints; the
    // palette and the style sheet stay as they are until apply() ends the change.
    static void showFrame(const color::ColorScheme &scheme);

    // Inside a batch, apply() and zoom changes only note what to set, and the batch's end sets
    // it once: a theme and a zoom changed together re-style the application one time.
    class Batch
    {
    public:
        Batch();
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
    };
};

} // namespace corvel
