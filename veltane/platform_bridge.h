#pragma once

// The seam between web-view controllers and the native end: the callbacks through which native
// events reach a controller, and the bridge that carries the controller's calls.

#include "platform/engine/encodable_value.h"
#include "veltane/types.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

namespace corvel::veltane {

class WebViewPlatformCallbacks
{
public:
    virtual ~WebViewPlatformCallbacks() = default;

    virtual void handleViewCreated(std::int64_t id) = 0;
    virtual void handlePageStarted(std::int64_t id, const QString &url) = 0;
    virtual void handlePageFinished(std::int64_t id, const QString &url) = 0;
    virtual void handleUrlChange(std::int64_t id, const std::optional<QString> &url) = 0;
    virtual void handleWebResourceError(std::int64_t id, const WebResourceError &error) = 0;
    virtual bool handleNavigationRequest(std::int64_t id, const NavigationRequest &request) = 0;
    virtual void handleJavaScriptMessage(std::int64_t id, const QString &channel,
                                         const QString &message) = 0;
};

// The outcome of one call: the reply value, or the error that the caller must see.
using CallCompletion =
    std::function<void(const engine::EncodableValue &value, std::exception_ptr error)>;

class WebViewPlatformBridge
{
public:
    virtual ~WebViewPlatformBridge() = default;

    virtual void registerController(std::int64_t id, WebViewPlatformCallbacks *callbacks) = 0;
    virtual void unregisterController(std::int64_t id) = 0;

    // The controller's calls. A missing native end gives a null value; an error reply gives
    // the error.
    virtual void dispose(std::int64_t id, CallCompletion done) = 0;
    virtual void loadRequest(std::int64_t id, const QString &url, const QString &method,
                             const HeaderList &headers, CallCompletion done) = 0;
    virtual void setBackgroundColor(std::int64_t id, const QColor &color, CallCompletion done) = 0;
    virtual void setJavaScriptEnabled(std::int64_t id, bool enabled, CallCompletion done) = 0;
    virtual void setHasNavigationDecision(std::int64_t id, bool enabled, CallCompletion done) = 0;
    // The value is a bool: a null reply counts as false.
    virtual void canGoBack(std::int64_t id, CallCompletion done) = 0;
    virtual void canGoForward(std::int64_t id, CallCompletion done) = 0;
    virtual void goBack(std::int64_t id, CallCompletion done) = 0;
    virtual void goForward(std::int64_t id, CallCompletion done) = 0;
    virtual void reload(std::int64_t id, CallCompletion done) = 0;
    virtual void runJavaScript(std::int64_t id, const QString &script, CallCompletion done) = 0;
};

} // namespace corvel::veltane
