#pragma once

// The application's handle on one native web view. Settings are remembered and travel with
// the creation parameters; commands that arrive before the native view exists wait in a
// queue that runs in order once it does. Native events come back through the bridge and go
// to the navigation delegate.

#include "veltane/platform_bridge.h"
#include "veltane/types.h"

#include <QColor>
#include <QFuture>
#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace corvel::veltane {

enum class JavaScriptMode
{
    disabled,
    unrestricted
};

class WebViewController : public QObject, public WebViewPlatformCallbacks
{
    Q_OBJECT

public:
    // Takes the next id of the process and registers with the process-wide bridge.
    explicit WebViewController(QObject *parent = nullptr);
    // A controller that goes away without dispose() closes its native view all the same.
    ~WebViewController() override;

    std::int64_t controllerId() const { return m_controllerId; }
    QColor backgroundColor() const { return m_backgroundColor; }
    bool javaScriptEnabled() const { return m_javaScriptEnabled; }
    bool isAttached() const { return m_attached; }
    bool isReady() const { return m_ready; }
    bool isDisposed() const { return m_disposed; }

    // Settings and commands. Each future finishes when the call is answered, or at once when
    // the call was queued or dropped; it carries a channel error of a call that ran at once.
    QFuture<void> loadRequest(const QString &url);
    QFuture<void> setBackgroundColor(const QColor &color);
    QFuture<void> setJavaScriptMode(JavaScriptMode mode);
    QFuture<void> setJavaScriptEnabled(bool enabled);
    QFuture<void> setNavigationDelegate(NavigationDelegate delegate);
    QFuture<void> runJavaScript(const QString &script);
    QFuture<void> reload();
    QFuture<void> goBack();
    QFuture<void> goForward();
    // False at once while the native view is not ready.
    QFuture<bool> canGoBack();
    QFuture<bool> canGoForward();

    // For the view that shows this controller.
    WebViewCreationParams buildCreationParams();
    void handleWidgetUnmounted();

    // Closes the native view; effective once.
    QFuture<void> dispose();

    void handleViewCreated(std::int64_t id) override;
    void handlePageStarted(std::int64_t id, const QString &url) override;
    void handlePageFinished(std::int64_t id, const QString &url) override;
    void handleUrlChange(std::int64_t id, const std::optional<QString> &url) override;
    void handleWebResourceError(std::int64_t id, const WebResourceError &error) override;
    bool handleNavigationRequest(std::int64_t id, const NavigationRequest &request) override;
    void handleJavaScriptMessage(std::int64_t id, const QString &channel,
                                 const QString &message) override;

signals:
    void backgroundColorChanged(const QColor &color);
    void disposed();

private:
    using Done = std::function<void(std::exception_ptr error)>;
    using Operation = std::function<void(Done done)>;

    struct PendingRequestLoad
    {
        QString url;
        QString method;
        HeaderList headers;
    };

    QFuture<void> runOrQueue(Operation operation);
    // For settings: sent only once a view holds this controller's parameters.
    QFuture<void> runOrQueueWhenAttached(Operation operation);
    QFuture<bool> query(void (WebViewPlatformBridge::*call)(std::int64_t, CallCompletion));
    void flushQueuedOps(std::shared_ptr<std::deque<Operation>> operations);
    bool accepts(std::int64_t id) const { return !m_disposed && id == m_controllerId; }

    WebViewPlatformBridge &m_bridge;
    const std::int64_t m_controllerId;
    QColor m_backgroundColor = QColor(0, 0, 0, 0);
    bool m_javaScriptEnabled = true;
    std::optional<NavigationDelegate> m_navigationDelegate;
    std::map<QString, std::function<void(const JavaScriptMessage &)>> m_javaScriptChannels;
    QStringList m_channelOrder;
    bool m_attached = false;
    bool m_ready = false;
    bool m_disposed = false;
    std::optional<PendingRequestLoad> m_pendingLoad;
    std::deque<Operation> m_queuedOps;
};

} // namespace corvel::veltane
