/*
 * Declares the state and entry points that tie one engine controller to a texture and to channel
 * calls. Calls come in through handleViewMethod with a shared result, so an answer can be given
 * after the call returns. Set-up is split between initialize, which takes a shared environment,
 * and onControllerCreated, which takes a success flag and the controller. Work passed to
 * runOrQueue carries a second function for the failed case. The ready, failed and disposed flags
 * are kept separately and start false.
 */
#pragma once

// One off-screen browser view, made by "create" for one controller id. It queues the
// operations that arrive before its engine view exists, turns engine events into channel
// events, and answers every channel method addressed to it.

#include "platform/browser/browser_engine.h"
#include "platform/engine/encodable_value.h"
#include "platform/engine/method_channel.h"
#include "platform/engine/texture_registrar.h"
#include "plugin/graphics_context.h"
#include "plugin/texture_frame_state.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace corvel::plugin {

class VeltanePlugin;

using ResultPtr = std::shared_ptr<engine::MethodResult>;

// The host name under which documents too large for a direct load are served from memory.
// The ".invalid" top-level domain never resolves.
inline constexpr char inlineHost[] = "veltane-inline.invalid";
// Documents up to this many bytes are loaded directly.
inline constexpr std::size_t inlineThreshold = 1500000;

// shared_from_this() works only once a shared_ptr owns the instance; calling it from the
// constructor throws std::bad_weak_ptr.
class WebViewInstance : public std::enable_shared_from_this<WebViewInstance>
{
public:
    WebViewInstance(std::int64_t controllerId, VeltanePlugin *plugin,
                    engine::TextureRegistrar *textures, GraphicsContext *graphics = nullptr);
    ~WebViewInstance();
    // Deleting the copy operations also stops the implicit moves, so an instance keeps one address
    // for its whole life.
    WebViewInstance(const WebViewInstance &) = delete;
    WebViewInstance &operator=(const WebViewInstance &) = delete;

    std::int64_t controllerId() const { return m_controllerId; }
    // Reads -1 until an id has been stored.
    std::int64_t textureId() const { return m_textureId; }
    bool hasFailed() const { return m_failed; }
    bool isDisposed() const { return m_disposed; }

    std::int64_t registerTexture();
    void initialize(std::shared_ptr<browser::Environment> environment,
                    const engine::EncodableMap &args);
    // Fails every queued operation; a view whose set-up failed also fails later ones at once.
    void failPending();
    void markFailed();
    void dispose();

    void handleViewMethod(const std::string &method, const engine::EncodableMap &args,
                          ResultPtr result);

private:
    struct Operation
    {
        // std::function needs copyable captures. A ResultPtr can therefore be held by both
        // closures, where a unique_ptr could be captured in neither.
        std::function<void()> run;
        std::function<void()> fail;
    };

    void onControllerCreated(bool ok, std::shared_ptr<browser::Controller> controller,
                             const engine::EncodableMap &args);
    void registerEvents();
    void runOrQueue(std::function<void()> run, std::function<void()> fail);
    void sendEvent(const char *name, engine::EncodableMap map);
    std::string reportedUrl(const std::string &url) const;

    void loadHtml(const std::string &html, const std::string &baseUrl);
    void loadRequest(const std::string &url, const std::string &method,
                     const engine::EncodableValue *headers, const engine::EncodableValue *body);
    void navigateWithRequest(const std::string &url);
    void installChannelScripts();
    void setBackgroundColor(std::uint32_t argb);
    void resize(std::int64_t width, std::int64_t height, double scale);
    void setVisibility(const engine::EncodableMap &args);
    void onFrame(const QImage &frame);
    void handleKeyEvent(const engine::EncodableMap &args);
    void handlePointerEvent(const engine::EncodableMap &args);
    // Taken by value, so the request can be kept after the callback returns.
    void onContextMenuRequested(browser::ContextMenuRequest request);
    void showContextMenu(const browser::ContextMenuRequest &request);
    void closeContextMenu();

    // The non-const reference lets the handler write back into the event; the completed and
    // message events are read-only.
    void onNavigationStarting(browser::NavigationStartingEvent &event);
    void onNavigationCompleted(const browser::NavigationCompletedEvent &event);
    void onWebMessage(const browser::WebMessageEvent &event);
    void onWebResourceRequested(browser::WebResourceRequestedEvent &event);

    std::int64_t m_controllerId;
    VeltanePlugin *m_plugin;
    engine::TextureRegistrar *m_textures;
    std::int64_t m_textureId = -1;
    std::shared_ptr<engine::PixelBufferTexture> m_texture;
    // Shared ownership lets another holder keep using the frame state after this instance is gone.
    std::shared_ptr<TextureFrameState> m_frameState = std::make_shared<TextureFrameState>();
    GraphicsContext *m_graphics;
    // QPointer turns null when the widget is destroyed, so a menu deleted elsewhere leaves no
    // dangling pointer.
    QPointer<QWidget> m_menu;
    bool m_menuOpen = false;
    std::optional<QPointF> m_lastPointerPosition;

    // Members are destroyed in reverse order of declaration, so the controller reference below is
    // released before this one. Keep that order when adding fields.
    std::shared_ptr<browser::Environment> m_environment;
    std::shared_ptr<browser::Controller> m_controller;
    browser::WebView *m_webView = nullptr;
    std::vector<browser::EventToken> m_tokens;

    QString m_documentScriptId;
    std::string m_inlineHtml;
    std::string m_inlineUrl;
    QString m_inlineFilterUrl;
    std::uint64_t m_inlineCounter = 0;
    std::string m_requestUrl;
    std::string m_requestMethod;
    std::string m_requestHeaders;
    std::vector<std::uint8_t> m_requestBody;
    bool m_requestPending = false;

    std::int32_t m_width = 800;
    std::int32_t m_height = 600;
    double m_scale = 1.0;
    bool m_visible = true;
    bool m_javaScriptEnabled = true;
    bool m_zoomEnabled = true;
    bool m_hasNavigationDecision = false;
    std::string m_approvedUrl;
    // As ARGB, 0 has alpha 0: fully transparent.
    std::uint32_t m_backgroundColor = 0;
    QString m_defaultUserAgent;
    QString m_customUserAgent;
    // A set holds each name once, so adding a duplicate changes nothing.
    std::set<std::string> m_channelNames;
    std::vector<Operation> m_pendingOperations;
    bool m_ready = false;
    bool m_disposed = false;
    bool m_failed = false;
};

} // namespace corvel::plugin
