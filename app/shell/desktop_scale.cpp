#include "app/shell/desktop_scale.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>

namespace corvel {

std::optional<int> zoomForKey(int key, Qt::KeyboardModifiers modifiers, int zoom)
{
    if (!(modifiers & Qt::ControlModifier))
        return std::nullopt;
    switch (key) {
    case Qt::Key_Equal:
        return zoom + 10;
    case Qt::Key_Plus:
        // Shift with "=" on most layouts, or the keypad plus.
        if (modifiers & (Qt::ShiftModifier | Qt::KeypadModifier))
            return zoom + 10;
        return std::nullopt;
    case Qt::Key_Minus:
        return zoom - 10;
    case Qt::Key_0:
        return 100;
    default:
        return std::nullopt;
    }
}

std::optional<int> zoomForWheel(int angleDeltaY, int zoom)
{
    if (angleDeltaY == 0)
        return std::nullopt;
    return angleDeltaY > 0 ? zoom + 10 : zoom - 10;
}

DesktopScale::DesktopScale(QWidget *scope, std::function<int()> zoom,
                           std::function<void(int)> onZoom)
    : QObject(scope), m_scope(scope), m_zoom(std::move(zoom)), m_onZoom(std::move(onZoom))
{
    // An application-wide filter sees a wheel turn before any scroll area or web view does,
    // so Control with the wheel always zooms and never scrolls.
    qApp->installEventFilter(this);
}

DesktopScale::~DesktopScale()
{
    qApp->removeEventFilter(this);
}

bool DesktopScale::inScope(QObject *object) const
{
    auto *widget = qobject_cast<QWidget *>(object);
    return widget && (widget == m_scope || m_scope->isAncestorOf(widget));
}

bool DesktopScale::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!inScope(watched))
            return false;
        const auto next = zoomForKey(key->key(), key->modifiers(), m_zoom());
        if (!next)
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Claim the key so no shortcut takes it; the press that follows does the work.
            event->accept();
            return false;
        }
        m_onZoom(*next);
        return true;
    }
    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier) || !inScope(watched))
            return false;
        if (const auto next = zoomForWheel(wheel->angleDelta().y(), m_zoom()))
            m_onZoom(*next);
        return true;
    }
    return false;
}

} // namespace corvel
