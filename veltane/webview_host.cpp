/*
 * Shows one native web view as a widget: it paints the frames of the view's texture and forwards
 * size, visibility, focus, keys and pointer input through the bridge under the controller's id.
 * initView asks for the texture, and the answer and each new frame trigger a repaint. The sync
 * methods remember what was last sent and stay silent when nothing changed, so many toolkit events
 * can call them freely. Held buttons and the last position are tracked so that cancelPointer can
 * end a press whose release may not arrive.
 */
#include "veltane/webview_host.h"

#include "platform/engine/texture_registrar.h"
#include "veltane/platform_bridge_io.h"
#include "veltane/webview_channel.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

namespace corvel::veltane {

namespace pointerKind = channel::pointerKind;

int physicalExtent(double logical, double scale)
{
    return static_cast<int>(std::round(logical * scale));
}

// Keys that stay with the surrounding widgets: Escape, focus movement, bare modifiers and F1 to
// F12. The function keys have consecutive codes, so a range test is enough; F13 and above go to
// the page.
bool isPassThroughKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab: // Tab with Shift
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr: // the right Alt on many layouts
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
        return true;
    default:
        return qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12;
    }
}

namespace {

// Labels of the keys that are not characters, as the native end matches them.
QString specialKeyLabel(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Up:
        return QStringLiteral("Arrow Up");
    case Qt::Key_Down:
        return QStringLiteral("Arrow Down");
    case Qt::Key_Left:
        return QStringLiteral("Arrow Left");
    case Qt::Key_Right:
        return QStringLiteral("Arrow Right");
    case Qt::Key_PageUp:
        return QStringLiteral("Page Up");
    case Qt::Key_PageDown:
        return QStringLiteral("Page Down");
    case Qt::Key_Home:
        return QStringLiteral("Home");
    case Qt::Key_End:
        return QStringLiteral("End");
    case Qt::Key_Backspace:
        return QStringLiteral("Backspace");
    case Qt::Key_Delete:
        return QStringLiteral("Delete");
    case Qt::Key_Return:
    case Qt::Key_Enter: // the keypad's Enter does what Enter does
        return QStringLiteral("Enter");
    case Qt::Key_Insert:
        return QStringLiteral("Insert");
    case Qt::Key_Print:
        return QStringLiteral("Print Screen");
    case Qt::Key_ScrollLock:
        return QStringLiteral("Scroll Lock");
    case Qt::Key_NumLock:
        return QStringLiteral("Num Lock");
    case Qt::Key_Pause:
        return QStringLiteral("Pause");
    case Qt::Key_Menu:
        return QStringLiteral("Context Menu");
    default:
        // PortableText gives names that do not depend on the user's language.
        return QKeySequence(qtKey).toString(QKeySequence::PortableText);
    }
}

// Qt uses the Unicode code point as the key code of character keys and puts the special keys from
// Key_Escape upwards, so the range separates the two. 0x20 is the space and 0x7F the delete
// control character.
bool isPrintableKey(int qtKey)
{
    return qtKey >= 0x20 && qtKey < Qt::Key_Escape && qtKey != 0x7F;
}

// One control character rejects the whole text. An empty result tells the receiver that the key
// typed nothing.
std::optional<QString> characterOf(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return std::nullopt; // a control character, as Ctrl+C gives
    }
    return text;
}

// Buttons other than these three leave no bit, so the back button alone gives 0. Left and middle
// together give 1 + 4 = 5.
int buttonBits(Qt::MouseButtons buttons)
{
    int bits = 0;
    if (buttons & Qt::LeftButton)
        bits |= channel::buttonPrimaryBit;
    if (buttons & Qt::RightButton)
        bits |= channel::buttonSecondaryBit;
    if (buttons & Qt::MiddleButton)
        bits |= channel::buttonMiddleBit;
    return bits;
}

// The channel's button for the bits that changed; 0 when none of the three did.
int changedButton(int changed)
{
    // The lowest bit wins when several changed: 6, secondary and middle, gives 2.
    if (changed & channel::buttonPrimaryBit)
        return 1;
    if (changed & channel::buttonSecondaryBit)
        return 2;
    if (changed & channel::buttonMiddleBit)
        return 3;
    return 0;
}

} // namespace

// Both the shortcut override and the key press ask this function, so a key claimed from the
// window's shortcuts is one that is also sent. No value means the key is not for the page.
std::optional<KeyMessage> keyMessageFor(int qtKey, Qt::KeyboardModifiers modifiers,
                                        const QString &text)
{
    if (isPassThroughKey(qtKey) || (modifiers & Qt::MetaModifier))
        return std::nullopt;
    KeyMessage message;
    if (isPrintableKey(qtKey)) {
        const auto codePoint = static_cast<char32_t>(qtKey);
        message.logicalKey = QString::fromUcs4(&codePoint, 1);
        // Key_A has code 65, so the label is "A" and the id 97, with or without Shift.
        message.keyId = static_cast<std::int64_t>(QChar::toLower(codePoint));
    } else {
        message.logicalKey = specialKeyLabel(qtKey);
        // Key_Up, 0x01000013, becomes 0x101000013, clear of every code point. The unsigned cast
        // prevents sign extension when the code is widened to 64 bits.
        message.keyId = channel::nonPrintableKeyIdBase + static_cast<std::uint32_t>(qtKey);
    }
    message.character = characterOf(text);
    message.shift = modifiers & Qt::ShiftModifier;
    message.control = modifiers & Qt::ControlModifier;
    message.alt = modifiers & Qt::AltModifier;
    // Combinations with Meta were turned away at the top.
    message.meta = false;
    return message;
}

WebViewHost::WebViewHost(IoWebViewBridge &bridge, engine::TextureRegistrar &textures,
                         WebViewCreationParams params, QWidget *parent)
    : QWidget(parent), m_bridge(bridge), m_textures(textures), m_params(std::move(params))
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive just while a button is held, and the page would see no
    // hovering.
    setMouseTracking(true);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // The registrar reports frames of all its textures, so the id is compared before repainting.
    connect(&m_textures, &engine::TextureRegistrar::frameAvailable, this, [this](qint64 id) {
        if (m_textureId == id)
            update();
    });
    watchWindow();
    initView();
    // The widget is not shown yet during construction, so visibility is checked later from the
    // event loop.
    scheduleVisibilityCheck();
}

WebViewHost::~WebViewHost()
{
    // The native view outlives this view (only the controller closes it), so it is told that
    // nothing shows it any more.
    syncVisibility(false);
}

void WebViewHost::initView()
{
    // Each request gets a new number. If setParams switches controllers while request 1 is open,
    // request 2 raises the number and the late answer to 1 is discarded instead of installing the
    // wrong texture.
    const int generation = ++m_generation;
    QPointer<WebViewHost> self(this);
    m_bridge.createWindowsView(m_params, [self, generation](std::optional<std::int64_t> textureId,
                                                            std::exception_ptr error) {
        if (self.isNull() || self->m_generation != generation)
            return;
        // After an error there is no texture and paintEvent shows the background alone. A negative
        // id is stored as it is and treated the same way there.
        self->m_textureId = error ? std::nullopt : textureId;
        self->update();
    });
}

// A different controller id means another native view: the texture is dropped and a new one
// requested. With the same id the new parameters are just stored and the widget repainted.
void WebViewHost::setParams(WebViewCreationParams params)
{
    const bool otherController = params.controllerId != m_params.controllerId;
    // Must come before initView and syncSize, which both read m_params.
    m_params = std::move(params);
    if (otherController) {
        m_textureId.reset();
        // Real sizes are positive, so -1 matches none and the next syncSize sends even an
        // unchanged size to the new view. Clearing m_visible does the same for visibility.
        m_lastWidth = -1;
        m_lastHeight = -1;
        m_lastScale = -1;
        m_visible.reset();
        initView();
        syncSize();
    }
    update();
    scheduleVisibilityCheck();
}

void WebViewHost::setContentZoom(double zoom)
{
    // Zero, negative and NaN zooms all fail the comparison and become 1.
    const double next = zoom > 0 ? zoom : 1.0;
    if (next == m_contentZoom)
        return;
    m_contentZoom = next;
    // A hidden view has no settled size yet; showing it sends one.
    if (isVisible())
        syncSize();
}

// Sends the physical size and the page scale. An 800 by 600 view at pixel ratio 1.5 and zoom 2
// sends 1200 by 900 with scale 3.
void WebViewHost::syncSize()
{
    const int width = this->width();
    const int height = this->height();
    if (width <= 0 || height <= 0)
        return;
    const double ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    // The texture keeps the view's physical size, so it is shown without stretching; the zoom
    // only changes how many physical pixels the page gives each CSS pixel.
    const int physicalWidth = physicalExtent(width, ratio);
    const int physicalHeight = physicalExtent(height, ratio);
    if (physicalWidth <= 0 || physicalHeight <= 0)
        return;
    const double scale = ratio * m_contentZoom;
    // The scale is compared too, because a zoom change leaves the physical size as it was.
    if (physicalWidth == m_lastWidth && physicalHeight == m_lastHeight && scale == m_lastScale)
        return;
    m_lastWidth = physicalWidth;
    m_lastHeight = physicalHeight;
    m_lastScale = scale;
    m_bridge.setWindowsSize(m_params.controllerId, physicalWidth, physicalHeight, scale);
}

// Several requests in one turn of the event loop become one check, made after the current event
// has been handled. The timer is bound to this widget, so it does not fire after destruction.
void WebViewHost::scheduleVisibilityCheck()
{
    if (m_visibilityCheckScheduled)
        return;
    m_visibilityCheckScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the check, so an event raised during it can schedule another one.
        m_visibilityCheckScheduled = false;
        syncVisibility(subtreeVisible());
    });
}

bool WebViewHost::subtreeVisible() const
{
    // isVisible() already covers hidden ancestors and the pages of a stack that are not shown.
    if (!isVisible() || window()->isMinimized())
        return false;
    // An opacity effect at zero hides a widget without changing isVisible(), so each ancestor is
    // examined as well. Any opacity above zero, however small, counts as shown.
    for (const QWidget *widget = this; widget != nullptr; widget = widget->parentWidget()) {
        const auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
        if (effect != nullptr && effect->isEnabled() && effect->opacity() == 0.0)
            return false;
    }
    return true;
}

void WebViewHost::syncVisibility(bool visible)
{
    // An empty m_visible equals neither true nor false, so the first call after construction or a
    // change of controller sends.
    if (m_visible == visible)
        return;
    m_visible = visible;
    m_bridge.setWindowsVisibility(m_params.controllerId, visible);
}

void WebViewHost::syncFocus()
{
    // Reads the actual focus instead of taking it from the event, so the focus-in and focus-out
    // handlers can share this.
    const bool focused = hasFocus();
    if (focused == m_focusSent)
        return;
    m_focusSent = focused;
    m_bridge.setWindowsFocus(m_params.controllerId, focused);
}

// Minimising and deactivation are reported to the top-level window, so its events are filtered.
// The filter has to move when the widget is reparented into another window.
void WebViewHost::watchWindow()
{
    QWidget *top = window();
    if (top == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = top;
    // When the view is itself the window, event() receives the state changes directly.
    if (top != this)
        top->installEventFilter(this);
}

bool WebViewHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow) {
        // The release of a held button may go elsewhere once the window is inactive, so the press
        // is ended here. The event itself is passed on in either case.
        if (event->type() == QEvent::WindowStateChange)
            scheduleVisibilityCheck();
        else if (event->type() == QEvent::WindowDeactivate && m_buttons != 0)
            cancelPointer();
    }
    return QWidget::eventFilter(watched, event);
}

bool WebViewHost::event(QEvent *event)
{
    switch (event->type()) {
    // A new parent can bring another top-level window and other hidden or transparent ancestors.
    case QEvent::ParentChange:
        watchWindow();
        scheduleVisibilityCheck();
        break;
    case QEvent::WindowStateChange:
        scheduleVisibilityCheck();
        break;
    // Another screen can have another pixel ratio while the logical size stays the same, in which
    // case no resize event would follow.
    case QEvent::ScreenChangeInternal:
        syncSize();
        break;
    case QEvent::ShortcutOverride: {
        // A key the page takes must reach it even where the window has a shortcut for it
        // (Ctrl+C copies in the page, not in the window around it).
        auto *key = static_cast<QKeyEvent *>(event);
        if (keyMessageFor(key->key(), key->modifiers(), key->text())) {
            // Accepting the override makes Qt deliver the key as an ordinary press, which then
            // reaches keyPressEvent. Without it the window's shortcut would take the key.
            key->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

void WebViewHost::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Painted first, so it shows until a frame exists and through transparent parts of one.
    painter.fillRect(rect(), m_params.backgroundColor);
    if (!m_textureId || *m_textureId < 0)
        return;
    const QImage frame = m_textures.frame(*m_textureId);
    // The frame is scaled to the widget's logical rectangle, so one made for an earlier size is
    // stretched until the next arrives.
    if (!frame.isNull())
        painter.drawImage(QRectF(rect()), frame);
}

void WebViewHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    syncSize();
}

void WebViewHost::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Also sends a zoom that was set while the view was hidden, since setContentZoom just stores
    // it then.
    syncSize();
    scheduleVisibilityCheck();
}

void WebViewHost::hideEvent(QHideEvent *event)
{
    // The pointer is ended before the view is reported hidden, so the page gets its releases
    // first. Visibility is sent directly here, and a check still pending finds nothing new to
    // send.
    QWidget::hideEvent(event);
    if (m_buttons != 0)
        cancelPointer();
    syncVisibility(false);
}

void WebViewHost::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    syncFocus();
}

void WebViewHost::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    syncFocus();
}

void WebViewHost::keyPressEvent(QKeyEvent *event)
{
    const auto message = keyMessageFor(event->key(), event->modifiers(), event->text());
    if (!message) {
        event->ignore(); // left to the views around, the back region for one
        return;
    }
    // Auto-repeated presses are sent like first ones, so a held key repeats in the page.
    m_bridge.sendWindowsKeyEvent(m_params.controllerId, message->logicalKey, message->keyId,
                                 message->character, message->shift, message->control, message->alt,
                                 message->meta);
    event->accept();
}

void WebViewHost::keyReleaseEvent(QKeyEvent *event)
{
    event->ignore(); // releases are never sent
}

void WebViewHost::sendPointer(std::string_view kind, int button, int buttons, QPointF position,
                              Qt::KeyboardModifiers modifiers, QPointF delta)
{
    // Positions are scaled to physical pixels and the deltas are not: (10, 20) at ratio 1.5 is
    // sent as (15, 30). The content zoom plays no part here.
    const double scale = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    IoWebViewBridge::PointerEvent pointer;
    pointer.kind = kind;
    pointer.button = button;
    pointer.buttons = buttons;
    pointer.x = position.x() * scale;
    pointer.y = position.y() * scale;
    pointer.deltaX = delta.x();
    pointer.deltaY = delta.y();
    pointer.shift = modifiers & Qt::ShiftModifier;
    pointer.control = modifiers & Qt::ControlModifier;
    pointer.alt = modifiers & Qt::AltModifier;
    // Any pointer event counts as being inside, which arms the next sendLeave.
    m_pointerInside = true;
    m_bridge.sendWindowsPointerEvent(m_params.controllerId, pointer);
}

void WebViewHost::sendLeave()
{
    // Hiding a view under the pointer also makes the toolkit report a leave; the page hears
    // of it once.
    if (!m_pointerInside)
        return;
    m_pointerInside = false;
    IoWebViewBridge::PointerEvent pointer;
    pointer.kind = pointerKind::leave;
    // Negative coordinates lie outside the view.
    pointer.x = -1;
    pointer.y = -1;
    m_bridge.sendWindowsPointerEvent(m_params.controllerId, pointer);
}

void WebViewHost::mousePressEvent(QMouseEvent *event)
{
    const int buttons = buttonBits(event->buttons());
    // The exclusive or leaves the bits that differ from the last known state. With left held (1),
    // pressing right gives buttons 3 and a change of 2.
    const int changed = buttons ^ m_buttons;
    if (changedButton(changed) == 0 || changedButton(buttonBits(event->button())) == 0) {
        // The back and forward buttons belong to the back region around the view.
        event->ignore();
        return;
    }
    // Focus is requested before the press is sent, so a focus change that takes effect at once
    // reaches the native view ahead of the button.
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    m_lastPosition = event->position();
    if (m_buttons != 0) {
        // Another button while one is held moves the pointer with more buttons down.
        m_buttons = buttons;
        sendPointer(pointerKind::move, 0, buttons, event->position(), event->modifiers());
    } else {
        m_buttons = buttons;
        sendPointer(pointerKind::down, changedButton(changed), buttons, event->position(),
                    event->modifiers());
    }
    event->accept();
}

// Mirrors the press: up is sent when the last button is released, and earlier releases are moves.
// From 3, letting go of right sends a move with buttons 1, then letting go of left sends up with
// button 1. After cancelPointer the late real release shows no change and is ignored, so the page
// gets no second up.
void WebViewHost::mouseReleaseEvent(QMouseEvent *event)
{
    const int buttons = buttonBits(event->buttons());
    const int changed = buttons ^ m_buttons;
    if (changedButton(changed) == 0 || changedButton(buttonBits(event->button())) == 0) {
        event->ignore();
        return;
    }
    m_lastPosition = event->position();
    m_buttons = buttons;
    if (buttons != 0)
        sendPointer(pointerKind::move, 0, buttons, event->position(), event->modifiers());
    else
        sendPointer(pointerKind::up, changedButton(changed), 0, event->position(),
                    event->modifiers());
    event->accept();
}

void WebViewHost::mouseMoveEvent(QMouseEvent *event)
{
    const int buttons = buttonBits(event->buttons());
    m_lastPosition = event->position();
    // A move without buttons leaves the stored state alone, so a release that follows still finds
    // its bit in the change and sends up.
    if (buttons != 0)
        m_buttons = buttons;
    sendPointer(pointerKind::move, 0, buttons, event->position(), event->modifiers());
    event->accept();
}

void WebViewHost::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    sendLeave();
}

// Ends a press without a mouse event: one up for each held button at the last known position, then
// a leave. Held bits 5 give up for button 1, up for button 3 and the leave.
void WebViewHost::cancelPointer()
{
    const int held = m_buttons;
    // Cleared at once, so a real release arriving later is not reported again.
    m_buttons = 0;
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    const struct
    {
        int bit;
        int button;
    } order[] = {{channel::buttonPrimaryBit, 1},
                 {channel::buttonSecondaryBit, 2},
                 {channel::buttonMiddleBit, 3}};
    for (const auto &entry : order) {
        if (held & entry.bit)
            sendPointer(pointerKind::up, entry.button, 0, m_lastPosition, modifiers);
    }
    // Has to follow the releases, because each sendPointer marks the pointer as inside again.
    sendLeave();
}

void WebViewHost::wheelEvent(QWheelEvent *event)
{
    // The scroll delta in logical pixels, positive towards the end of the content. Devices
    // that report pixels give them; a wheel notch of 120 counts as 120, the native wheel
    // step, so the page scrolls as much as it would under the native view.
    const QPointF raw =
        event->pixelDelta().isNull() ? QPointF(event->angleDelta()) : QPointF(event->pixelDelta());
    // One notch away from the user gives an angle delta of 120, a scroll delta of -120 and,
    // negated again below, a sent deltaY of 120, which scrolls up.
    const QPointF scrollDelta(-raw.x(), -raw.y());
    m_lastPosition = event->position();
    sendPointer(pointerKind::wheel, 0, m_buttons, event->position(), event->modifiers(),
                QPointF(-scrollDelta.x(), -scrollDelta.y()));
    event->accept();
}

} // namespace corvel::veltane
