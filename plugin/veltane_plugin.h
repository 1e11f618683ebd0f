#pragma once

// The native end of the web-view channel "com.norvantis.veltane": it owns one view per
// controller id, the one browser-engine environment they share, and the cookie calls that
// arrive before any view exists.

#include "platform/browser/browser_engine.h"
#include "platform/engine/method_channel.h"
#include "platform/engine/plugin_registrar.h"
#include "plugin/graphics_context.h"
#include "plugin/web_view_instance.h"
#include "veltane/webview_channel.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace corvel::plugin {

using engine::Plugin;
using engine::PluginRegistrar;

inline constexpr std::string_view channelName = veltane::channel::name;

// The folder the engine keeps its profile in: <data home>/veltane/<program file name>, the
// data home being $XDG_DATA_HOME, else $HOME/.local/share, else the current folder.
QString userDataFolderFor(const QString &xdgDataHome, const QString &home,
                          const QString &programPath);

class VeltanePlugin : public Plugin
{
public:
    struct Options
    {
        // Sets up the graphics shared by the views; false means no view can be made.
        std::function<bool()> ensureGraphics;
        // The profile folder; computed from the environment when empty.
        QString userDataFolder;
    };

    VeltanePlugin(PluginRegistrar &registrar, std::unique_ptr<engine::MethodChannel> channel,
                  std::unique_ptr<browser::Engine> engine, Options options = {});
    ~VeltanePlugin() override;

    void invokeMethod(const char *name, engine::EncodableMap map);
    void requestNavigationDecision(std::int64_t controllerId, const std::string &url,
                                   bool isMainFrame, std::function<void(bool allow)> callback);
    QString userDataFolder();
    // The window showing the engine's view; menus are owned by it. Null when there is none.
    QWindow *hostWindow() { return m_registrar.view(); }

private:
    using EnvironmentWaiter = std::function<void(std::shared_ptr<browser::Environment>)>;

    void handleMethodCall(const engine::MethodCall &call, ResultPtr result);
    void create(std::int64_t id, const engine::EncodableMap &args, ResultPtr result);
    void withEnvironment(EnvironmentWaiter callback);
    void environmentReady(std::shared_ptr<browser::Environment> environment);
    bool ensureGraphics();

    PluginRegistrar &m_registrar;
    std::unique_ptr<engine::MethodChannel> m_channel;
    std::unique_ptr<browser::Engine> m_engine;
    Options m_options;
    std::optional<bool> m_graphicsReady;
    GraphicsContext m_graphics;
    std::shared_ptr<browser::Environment> m_environment;
    bool m_creatingEnvironment = false;
    std::vector<EnvironmentWaiter> m_environmentWaiters;
    std::map<std::int64_t, std::shared_ptr<WebViewInstance>> m_instances;
    std::vector<engine::EncodableMap> m_pendingCookies;
    bool m_shuttingDown = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace corvel::plugin
