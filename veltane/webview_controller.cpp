/*
 * Ties one controller to the process-wide bridge and decides for each call whether it runs now,
 * waits or is dropped. Settings are kept in members first, so buildCreationParams can hand their
 * latest values to a new view; from then on changes are queued until handleViewCreated marks the
 * controller ready and drains the queue. handleWidgetUnmounted goes back to the detached state,
 * and dispose ends everything for good. Native events enter through the handle methods, which
 * check the id before they reach the delegate.
 */
#include "veltane/webview_controller.h"

#include "veltane/platform_bridge_io.h"

#include <QPointer>
#include <QPromise>

#include <atomic>
#include <memory>

namespace corvel::veltane {

using engine::EncodableValue;

namespace {

// Shared by every controller of the process and never goes back, so an id names one view
// for the life of the application.
std::atomic<std::int64_t> controllerCounter{0};

// Stands for both "queued" and "dropped", so a caller cannot tell from the future which of the two
// happened.
QFuture<void> finishedFuture()
{
    return QtFuture::makeReadyFuture();
}

// Adapts a Done callback to the bridge's completion type: the answer's value is discarded and the
// error, null on success, is passed on.
CallCompletion ignoringValue(std::function<void(std::exception_ptr)> done)
{
    return
        [done = std::move(done)](const EncodableValue &, std::exception_ptr error) { done(error); };
}

} // namespace

// The counter is incremented before it is read, so the first controller of the process gets id 1.
WebViewController::WebViewController(QObject *parent)
    : QObject(parent), m_bridge(platformBridgeInstance()), m_controllerId(++controllerCounter)
{
    m_bridge.registerController(m_controllerId, this);
}

// If dispose() already ran, this call returns early. Otherwise the native answer may arrive after
// the object is gone, which works because that completion holds the promise and not the
// controller.
WebViewController::~WebViewController()
{
    dispose();
}

// Disposed drops the operation, not ready queues it, ready runs it at once. An error of a queued
// operation does not reach the future returned here, which has finished by then; it reaches
// flushQueuedOps instead.
QFuture<void> WebViewController::runOrQueue(Operation operation)
{
    if (m_disposed)
        return finishedFuture();
    if (!m_ready) {
        m_queuedOps.push_back(std::move(operation));
        return finishedFuture();
    }
    // std::function needs copyable captures and QPromise can only be moved, hence the shared
    // pointer. It also keeps the promise alive until the answer comes.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    operation([promise](std::exception_ptr error) {
        // The exception has to be set before finish(), because a finished promise takes no further
        // result.
        if (error)
            promise->setException(error);
        promise->finish();
    });
    return future;
}

// Before a view has taken the parameters nothing needs sending: the caller has already stored the
// value in a member, and buildCreationParams will carry it. Between attaching and ready the
// parameters are already handed out, so the change must be queued.
QFuture<void> WebViewController::runOrQueueWhenAttached(Operation operation)
{
    if (!m_attached && !m_ready)
        return finishedFuture();
    return runOrQueue(std::move(operation));
}

QFuture<void> WebViewController::loadRequest(const QString &url)
{
    if (m_disposed)
        return finishedFuture();
    // Kept after sending, so a view created later for this controller starts with the last
    // requested address.
    m_pendingLoad = PendingRequestLoad{url, QStringLiteral("GET"), {}};
    // The operation copies the load, so a later loadRequest does not change one that is already
    // queued. It holds the bridge and the id, not the controller.
    return runOrQueueWhenAttached([&bridge = m_bridge, id = m_controllerId,
                                   load = *m_pendingLoad](Done done) {
        bridge.loadRequest(id, load.url, load.method, load.headers, ignoringValue(std::move(done)));
    });
}

QFuture<void> WebViewController::setBackgroundColor(const QColor &color)
{
    if (m_disposed)
        return finishedFuture();
    m_backgroundColor = color;
    // Emitted even when nothing is sent, so listeners follow the colour while the controller is
    // detached too.
    emit backgroundColorChanged(color);
    return runOrQueueWhenAttached([&bridge = m_bridge, id = m_controllerId, color](Done done) {
        bridge.setBackgroundColor(id, color, ignoringValue(std::move(done)));
    });
}

QFuture<void> WebViewController::setJavaScriptMode(JavaScriptMode mode)
{
    return setJavaScriptEnabled(mode == JavaScriptMode::unrestricted);
}

QFuture<void> WebViewController::setJavaScriptEnabled(bool enabled)
{
    if (m_disposed)
        return finishedFuture();
    m_javaScriptEnabled = enabled;
    return runOrQueueWhenAttached([&bridge = m_bridge, id = m_controllerId, enabled](Done done) {
        bridge.setJavaScriptEnabled(id, enabled, ignoringValue(std::move(done)));
    });
}

QFuture<void> WebViewController::setNavigationDelegate(NavigationDelegate delegate)
{
    if (m_disposed)
        return finishedFuture();
    // Must be read before the move below, which leaves the delegate's callbacks in an unspecified
    // state.
    const bool decides = static_cast<bool>(delegate.onNavigationRequest);
    m_navigationDelegate = std::move(delegate);
    return runOrQueueWhenAttached([&bridge = m_bridge, id = m_controllerId, decides](Done done) {
        // The callbacks stay on this side; the native end learns just whether it has to ask before
        // navigating.
        bridge.setHasNavigationDecision(id, decides, ignoringValue(std::move(done)));
    });
}

// Unlike a setting, a script is not stored in a member and is absent from the creation parameters.
// It therefore uses runOrQueue directly and waits in the queue even before a view is attached;
// reload, goBack and goForward do the same.
QFuture<void> WebViewController::runJavaScript(const QString &script)
{
    return runOrQueue([&bridge = m_bridge, id = m_controllerId, script](Done done) {
        bridge.runJavaScript(id, script, ignoringValue(std::move(done)));
    });
}

QFuture<void> WebViewController::reload()
{
    return runOrQueue([&bridge = m_bridge, id = m_controllerId](Done done) {
        bridge.reload(id, ignoringValue(std::move(done)));
    });
}

QFuture<void> WebViewController::goBack()
{
    return runOrQueue([&bridge = m_bridge, id = m_controllerId](Done done) {
        bridge.goBack(id, ignoringValue(std::move(done)));
    });
}

QFuture<void> WebViewController::goForward()
{
    return runOrQueue([&bridge = m_bridge, id = m_controllerId](Done done) {
        bridge.goForward(id, ignoringValue(std::move(done)));
    });
}

// Shared body of the yes-or-no questions; the member pointer selects the bridge call. A question
// is not queued: without a ready view the answer is false at once.
QFuture<bool> WebViewController::query(void (WebViewPlatformBridge::*call)(std::int64_t,
                                                                           CallCompletion))
{
    if (m_disposed || !m_ready)
        return QtFuture::makeReadyFuture(false);
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    (m_bridge.*call)(m_controllerId,
                     [promise](const EncodableValue &value, std::exception_ptr error) {
                         if (error) {
                             // No result is added on this path; reading the future's result
                             // rethrows the exception.
                             promise->setException(error);
                         } else {
                             // An answer that is null or of another type counts as false.
                             const auto *flag = value.getIf<bool>();
                             promise->addResult(flag != nullptr && *flag);
                         }
                         promise->finish();
                     });
    return future;
}

QFuture<bool> WebViewController::canGoBack()
{
    return query(&WebViewPlatformBridge::canGoBack);
}

QFuture<bool> WebViewController::canGoForward()
{
    return query(&WebViewPlatformBridge::canGoForward);
}

// More than a getter: it marks the controller attached, so settings changed after this call are
// queued or sent instead of being left to the next parameters. Call it when a view really takes
// the result.
WebViewCreationParams WebViewController::buildCreationParams()
{
    m_attached = true;
    WebViewCreationParams params;
    params.controllerId = m_controllerId;
    params.javaScriptEnabled = m_javaScriptEnabled;
    params.backgroundColor = m_backgroundColor;
    params.zoomEnabled = true;
    params.hasNavigationDecision =
        m_navigationDelegate && static_cast<bool>(m_navigationDelegate->onNavigationRequest);
    params.channelNames = m_channelOrder;
    if (m_pendingLoad) {
        params.initialUrl = m_pendingLoad->url;
        params.initialMethod = m_pendingLoad->method;
        params.initialHeaders = m_pendingLoad->headers;
    }
    return params;
}

// Stored settings and queued operations survive, and the id stays registered, so another view can
// call buildCreationParams and bring the controller back to ready.
void WebViewController::handleWidgetUnmounted()
{
    m_ready = false;
    m_attached = false;
}

QFuture<void> WebViewController::dispose()
{
    if (m_disposed)
        return finishedFuture();
    // Set before the signal, so a slot of disposed() that calls back into the controller finds it
    // closed and a nested dispose() returns at once.
    m_disposed = true;
    m_pendingLoad.reset();
    m_queuedOps.clear();
    m_bridge.unregisterController(m_controllerId);
    emit disposed();

    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    m_bridge.dispose(m_controllerId, [promise](const EncodableValue &, std::exception_ptr error) {
        if (error)
            promise->setException(error);
        promise->finish();
    });
    return future;
}

void WebViewController::handleViewCreated(std::int64_t id)
{
    // Not attached means the view was taken away before the native end announced itself;
    // becoming ready then would send commands to a view that nothing shows.
    if (!accepts(id) || m_ready || !m_attached)
        return;
    // With this set, a repeated announcement for the same view is ignored by the check above.
    m_ready = true;
    if (m_queuedOps.empty())
        return;
    auto operations = std::make_shared<std::deque<Operation>>(std::move(m_queuedOps));
    // A moved-from deque has unspecified contents; clearing makes it surely empty.
    m_queuedOps.clear();
    flushQueuedOps(std::move(operations));
}

// Runs one operation and continues from its completion, so each starts after the previous one was
// answered. An error ends the chain: if the second of three fails, the third is not run.
void WebViewController::flushQueuedOps(std::shared_ptr<std::deque<Operation>> operations)
{
    if (m_disposed || operations->empty())
        return;
    Operation next = std::move(operations->front());
    operations->pop_front();
    // The answer may come after the controller was destroyed; the guarded pointer turns null then
    // and the chain stops.
    QPointer<WebViewController> self(this);
    next([self, operations](std::exception_ptr error) {
        if (self.isNull() || error)
            return;
        self->flushQueuedOps(operations);
    });
}

void WebViewController::handlePageStarted(std::int64_t id, const QString &url)
{
    // accepts() drops events for another id and those that arrive after dispose(). The other
    // notification handlers apply the same check.
    if (accepts(id) && m_navigationDelegate && m_navigationDelegate->onPageStarted)
        m_navigationDelegate->onPageStarted(url);
}

void WebViewController::handlePageFinished(std::int64_t id, const QString &url)
{
    if (accepts(id) && m_navigationDelegate && m_navigationDelegate->onPageFinished)
        m_navigationDelegate->onPageFinished(url);
}

void WebViewController::handleUrlChange(std::int64_t id, const std::optional<QString> &url)
{
    if (accepts(id) && m_navigationDelegate && m_navigationDelegate->onUrlChange)
        m_navigationDelegate->onUrlChange(UrlChange{url});
}

void WebViewController::handleWebResourceError(std::int64_t id, const WebResourceError &error)
{
    if (accepts(id) && m_navigationDelegate && m_navigationDelegate->onWebResourceError)
        m_navigationDelegate->onWebResourceError(error);
}

// True lets the navigation go on. A disposed controller or a foreign id refuses it, while a
// missing delegate or callback allows it.
bool WebViewController::handleNavigationRequest(std::int64_t id, const NavigationRequest &request)
{
    if (!accepts(id))
        return false;
    if (!m_navigationDelegate || !m_navigationDelegate->onNavigationRequest)
        return true;
    return m_navigationDelegate->onNavigationRequest(request) == NavigationDecision::navigate;
}

void WebViewController::handleJavaScriptMessage(std::int64_t id, const QString &channel,
                                                const QString &message)
{
    if (!accepts(id))
        return;
    if (const auto found = m_javaScriptChannels.find(channel);
        found != m_javaScriptChannels.end() && found->second)
        found->second(JavaScriptMessage{message});
}

} // namespace corvel::veltane
