#pragma once

// The bridge over the web-view channel: keeps the live controllers by id, sends every method
// of the channel and routes every native event to its controller.

#include "platform/engine/binary_messenger.h"
#include "platform/engine/method_channel.h"
#include "veltane/platform_bridge.h"

#include <QPointer>

#include <map>

namespace corvel::veltane {

class IoWebViewBridge : public WebViewPlatformBridge
{
public:
    explicit IoWebViewBridge(engine::BinaryMessenger &messenger);

    void registerController(std::int64_t id, WebViewPlatformCallbacks *callbacks) override;
    void unregisterController(std::int64_t id) override;
    bool isRegistered(std::int64_t id) const { return m_controllers.contains(id); }

    void dispose(std::int64_t id, CallCompletion done) override;
    void loadRequest(std::int64_t id, const QString &url, const QString &method,
                     const HeaderList &headers, CallCompletion done) override;
    void setBackgroundColor(std::int64_t id, const QColor &color, CallCompletion done) override;
    void setJavaScriptEnabled(std::int64_t id, bool enabled, CallCompletion done) override;
    void setHasNavigationDecision(std::int64_t id, bool enabled, CallCompletion done) override;
    void canGoBack(std::int64_t id, CallCompletion done) override;
    void canGoForward(std::int64_t id, CallCompletion done) override;
    void goBack(std::int64_t id, CallCompletion done) override;
    void goForward(std::int64_t id, CallCompletion done) override;
    void reload(std::int64_t id, CallCompletion done) override;
    void runJavaScript(std::int64_t id, const QString &script, CallCompletion done) override;

    // "create": the texture id, or nullopt when the native end is missing or did not answer
    // with an integer. A texture id of 0 or more makes the controller ready before `done` runs.
    using CreateCompletion =
        std::function<void(std::optional<std::int64_t> textureId, std::exception_ptr error)>;
    void createWindowsView(const WebViewCreationParams &params, CreateCompletion done);
    void notifyViewCreated(std::int64_t id);

    // Sent without waiting; nothing but a missing native end is absorbed, and no reply is read.
    void setWindowsSize(std::int64_t id, int width, int height, double scaleFactor);
    void setWindowsVisibility(std::int64_t id, bool visible);
    void setWindowsFocus(std::int64_t id, bool focused);
    void sendWindowsKeyEvent(std::int64_t id, const QString &logicalKey, std::int64_t keyId,
                             const std::optional<QString> &character, bool shift, bool control,
                             bool alt, bool meta);
    struct PointerEvent
    {
        std::string_view kind;
        int button = 0;
        int buttons = 0;
        double x = 0;
        double y = 0;
        double deltaX = 0;
        double deltaY = 0;
        bool shift = false;
        bool control = false;
        bool alt = false;
    };
    void sendWindowsPointerEvent(std::int64_t id, const PointerEvent &event);

    void ensureHandlerRegistered();

private:
    void invoke(std::string_view method, engine::EncodableMap arguments, CallCompletion done);
    void send(std::string_view method, engine::EncodableMap arguments);
    void handleMethodCall(const engine::MethodCall &call, engine::MethodResult result);

    engine::MethodChannel m_channel;
    std::map<std::int64_t, WebViewPlatformCallbacks *> m_controllers;
    bool m_handlerRegistered = false;
};

// The process-wide bridge over the engine's messenger, made on first use.
IoWebViewBridge &platformBridgeInstance();

} // namespace corvel::veltane
