#pragma once

// The zoom keys and Control with the wheel, anywhere inside the window. Zoom requests go to
// a callback; the range is the shell's to enforce.

#include <QObject>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvel {

// The zoom a key asks for: Control with "=" (also with Shift, or the keypad plus) +10,
// Control with "-" or the keypad minus -10, Control with "0" 100.
std::optional<int> zoomForKey(int key, Qt::KeyboardModifiers modifiers, int zoom);
// The zoom a wheel turn asks for while Control is held: away from the user +10, towards -10.
std::optional<int> zoomForWheel(int angleDeltaY, int zoom);

class DesktopScale : public QObject
{
    Q_OBJECT
public:
    // Watches every key press and wheel turn inside `scope`.
    DesktopScale(QWidget *scope, std::function<int()> zoom, std::function<void(int)> onZoom);
    ~DesktopScale() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool inScope(QObject *object) const;

    QWidget *m_scope;
    std::function<int()> m_zoom;
    std::function<void(int)> m_onZoom;
};

} // namespace corvel
