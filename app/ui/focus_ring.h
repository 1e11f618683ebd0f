#pragma once

// Painted controls draw a focus ring only when the keyboard brought the focus (Tab, Backtab,
// a shortcut): a click or a window activation focuses too, and a ring then is only noise.

class QWidget;

namespace corvel {

// Starts following how widgets get the focus; kit controls call it when they are made.
void followFocusReasons();
// Whether `widget` has the focus and got it from the keyboard.
bool showsFocusRing(const QWidget *widget);

} // namespace corvel
