#pragma once

// The view that hosts one native web view: it asks the native end to create the view, shows
// the view's frames from the texture registrar, and keeps the native view in step with the
// UI: its size in physical pixels, whether it can be seen, whether it has the keyboard focus,
// and the keys and pointer events that reach it. Size, visibility and focus are sent only
// when they change.
//
// The interface zoom reaches the page as page zoom: the size sent stays the view's own
// physical size, so the page is drawn pixel for pixel, and the scale sent with it is the
// screen's pixel ratio times the content zoom, which makes every CSS pixel that much larger.

#include "veltane/types.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvel::engine {
class TextureRegistrar;
}

namespace corvel::veltane {

class IoWebViewBridge;

// Logical pixels to physical ones, halves away from zero.
int physicalExtent(double logical, double scale);

// What "keyEvent" carries for one key press.
struct KeyMessage
{
    QString logicalKey;
    std::int64_t keyId = 0;
    std::optional<QString> character;
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool meta = false;
};

// Keys the view leaves to the application: Escape, Tab, F1 to F12 and the modifier keys.
bool isPassThroughKey(int qtKey);
// The message for a key press, or nullopt when the application keeps the key (a pass-through
// key, or any key while Meta is held).
std::optional<KeyMessage> keyMessageFor(int qtKey, Qt::KeyboardModifiers modifiers,
                                        const QString &text);

class WebViewHost : public QWidget
{
    Q_OBJECT

public:
    WebViewHost(IoWebViewBridge &bridge, engine::TextureRegistrar &textures,
                WebViewCreationParams params, QWidget *parent = nullptr);
    ~WebViewHost() override;

    // New parameters for another controller create a new native view; for the same one they
    // only change what is painted behind the texture.
    void setParams(WebViewCreationParams params);
    const WebViewCreationParams &params() const { return m_params; }
    std::optional<std::int64_t> textureId() const { return m_textureId; }

    // How much larger the page is drawn than at its natural size (1 = natural); values of 0
    // or less count as 1. A change sends the size again.
    void setContentZoom(double zoom);
    double contentZoom() const { return m_contentZoom; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void initView();
    void syncSize();
    void scheduleVisibilityCheck();
    bool subtreeVisible() const;
    void syncVisibility(bool visible);
    void syncFocus();
    void watchWindow();
    void cancelPointer();
    void sendPointer(std::string_view kind, int button, int buttons, QPointF position,
                     Qt::KeyboardModifiers modifiers, QPointF delta = {});
    void sendLeave();

    IoWebViewBridge &m_bridge;
    engine::TextureRegistrar &m_textures;
    WebViewCreationParams m_params;
    std::optional<std::int64_t> m_textureId;
    int m_generation = 0; // ignores "create" answers meant for an earlier controller
    int m_lastWidth = -1;
    int m_lastHeight = -1;
    double m_lastScale = -1;
    double m_contentZoom = 1.0;
    std::optional<bool> m_visible;
    bool m_visibilityCheckScheduled = false;
    bool m_focusSent = false;
    int m_buttons = 0;
    bool m_pointerInside = false; // a "leave" is owed once the pointer has shown up
    QPointF m_lastPosition;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace corvel::veltane
