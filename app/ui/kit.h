#pragma once

// The widget kit, and how a view is written with it. Include this header in a view.
//
// Props. A view takes `struct XxxProps { Data data; Actions actions; }`: Data holds plain,
// comparable values (operator== defaulted), Actions holds std::function callbacks, and an
// empty callback shows its control disabled. Pure builders in app/shell decide the props; a
// view never sees the controller or the workspace.
//
// setProps. Keep the new actions and bring the enabled states in line with them (cheap), then
// return at once when Data is equal; otherwise update the children in place: a text is set
// only when it differs, rows are reused by id (Composer), blocks by position and kind
// (AssistantText). A child that holds the focus, a caret, a selection or a scroll position is
// never made anew; tests check the same pointer, focus, caret and scroll after setProps.
//
// Metrics. Every length, font and icon size comes from UiScale (px, size, font, and TextStyle
// for the type scale). applyMetrics() runs from the constructor and on UiScale::notifier();
// layout rules compare UiScale::logical(width()) (kDialogMinWidth: dialogs and the desktop
// layout from 740 logical pixels).
//
// Colours. Paint from AppearanceContext::palette(this) in paintEvent and keep no colour, so a
// theme change animates frame by frame. Stock Qt widgets take their look from the generated
// style sheet through setStyleRole(widget, StyleRole::filled / tonal / outlined / text / bare
// / card ...): never set the role property by hand, never give a widget a style sheet of its
// own. Text that should follow a theme change frame by frame is painted (ElidedText). A scroll
// area gets its content through setScrolledContent(area, content), so the page shows through.
//
// Texts. Interface texts are Russian source texts: LText for labels, ElidedText::setSourceText
// for wrapped or cut ones, IconButton::setToolTipSource for tool tips, trNoop("…") where a
// source text is kept for later, TranslationContext::tr where it is drawn; each view re-reads
// them on QEvent::LanguageChange (retranslate()). User, page and remote text is plain text:
// ElidedText::setText, drawTextLine, QLabel with Qt::PlainText; nothing interprets HTML from
// data, and a tool tip made from data is escaped.
//
// Input. Painted controls draw their focus ring through showsFocusRing(this), so only the
// keyboard shows one. A painted button derives from KitButton, which follows the hover and
// paints the state layer, the focus ring and an icon with its label the same on every button. A
// page stands in a BackRegion with its onBack (and onForward); views inside leave Escape and the
// browser keys unhandled (event->ignore()) so the regions get them.
//
// Work. File reads and decoding run off the UI thread through runInBackground(this, work,
// done) (background_task.h): `work` runs on the pool with copies of what it needs, never the
// view, and catches its own failures; `done` runs on the UI thread and only while the view
// lives, and a serial drops results a newer task superseded (AttachmentThumbnail). Never chain
// QFuture::then(this, ...) onto such work: its continuation runs on the worker thread and
// reaches for the view there while the UI thread may be destroying it. Menus and short forms
// are awaited with presentPopup() (a dialog from 740 px, a bottom sheet below) and the view's
// QPointer is checked after the await (ModelStatus).
//
// Motion. A view owns its QVariantAnimation (parented to it) and paints from its value; the
// duration comes from the props' `animate` (off with reduced motion: the change jumps).

#include "app/core/translation.h"
#include "app/ui/appearance_context.h"
#include "app/ui/background_task.h"
#include "app/ui/elided_text.h"
#include "app/ui/focus_ring.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/kit_button.h"
#include "app/ui/ltext.h"
#include "app/ui/popup.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"
