/*
 * Answers the method calls that create, drive and dispose web views, and holds those views by
 * controller id. create replies with a texture id without waiting for the browser environment,
 * which the views share; their callbacks queue in withEnvironment until environmentReady runs them
 * with it or with null. Cookies set while no view can take them wait in m_pendingCookies for a
 * later create. Once m_shuttingDown is set, calls get null and messages to the application are
 * dropped.
 */
#include "plugin/veltane_plugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace corvel::plugin {

using engine::EncodableMap;
using engine::EncodableValue;
namespace channel = veltane::channel;

// A relative or empty XDG_DATA_HOME is passed over. With /data and /opt/bin/viewer the result is
// /data/veltane/viewer. The path is returned whether or not mkpath could create it.
QString userDataFolderFor(const QString &xdgDataHome, const QString &home,
                          const QString &programPath)
{
    QString base;
    if (QDir::isAbsolutePath(xdgDataHome))
        base = xdgDataHome;
    else if (!home.isEmpty())
        base = home + QStringLiteral("/.local/share");
    else
        base = QStringLiteral(".");
    const QString first = base + QStringLiteral("/veltane");
    QString program = QFileInfo(programPath).fileName();
    if (program.isEmpty())
        program = QStringLiteral("app");
    const QString folder = first + u'/' + program;
    QDir().mkpath(folder);
    return folder;
}

VeltanePlugin::VeltanePlugin(PluginRegistrar &registrar,
                             std::unique_ptr<engine::MethodChannel> channel,
                             std::unique_ptr<browser::Engine> engine, Options options)
    : m_registrar(registrar), m_channel(std::move(channel)), m_engine(std::move(engine)),
      m_options(std::move(options))
{
    if (m_channel) {
        m_channel->setMethodCallHandler(
            [this](const engine::MethodCall &call, engine::MethodResult result) {
                handleMethodCall(call, std::make_shared<engine::MethodResult>(std::move(result)));
            });
    }
}

VeltanePlugin::~VeltanePlugin()
{
    // Set before the views are disposed, so that what they send while closing is dropped and a
    // navigation question is answered with allow. Waiters are dropped uncalled, and the
    // environment is released after the views. The handler captures this object, so it is removed
    // before the channel is let go.
    m_shuttingDown = true;
    *m_alive = false;
    for (auto &[id, instance] : m_instances)
        instance->dispose();
    m_instances.clear();
    m_pendingCookies.clear();
    m_environmentWaiters.clear();
    m_environment.reset();
    m_graphics.teardown();
    if (m_channel)
        m_channel->setMethodCallHandler({});
    m_channel.reset();
}

QString VeltanePlugin::userDataFolder()
{
    if (!m_options.userDataFolder.isEmpty()) {
        QDir().mkpath(m_options.userDataFolder);
        return m_options.userDataFolder;
    }
    const QString program =
        QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    return userDataFolderFor(qEnvironmentVariable("XDG_DATA_HOME"), qEnvironmentVariable("HOME"),
                             program);
}

bool VeltanePlugin::ensureGraphics()
{
    // The first answer is kept, a failure included, so later calls do not try again.
    if (!m_graphicsReady) {
        const bool allowed = m_options.ensureGraphics ? m_options.ensureGraphics() : true;
        m_graphicsReady = allowed && m_graphics.ensure();
    }
    return *m_graphicsReady;
}

void VeltanePlugin::invokeMethod(const char *name, EncodableMap map)
{
    if (m_shuttingDown || !m_channel)
        return;
    m_channel->invokeMethod(name, EncodableValue(std::move(map)));
}

void VeltanePlugin::requestNavigationDecision(std::int64_t controllerId, const std::string &url,
                                              bool isMainFrame,
                                              std::function<void(bool allow)> callback)
{
    if (m_shuttingDown || !m_channel) {
        // Answered at once, because no question is sent and so no reply would run the callback.
        callback(true);
        return;
    }
    EncodableMap map{
        {"controllerId", EncodableValue(controllerId)}, {"url", url}, {"isMainFrame", isMainFrame}};
    // Only a bool answer can refuse; anything else, an error or no handler allows.
    m_channel->invokeMethod("onNavigationRequest", EncodableValue(std::move(map)),
                            [callback](const engine::ChannelReply &reply) {
                                const bool *allow =
                                    reply.kind == engine::ChannelReply::Kind::success
                                        ? reply.value.getIf<bool>()
                                        : nullptr;
                                callback(allow ? *allow : true);
                            });
}

void VeltanePlugin::handleMethodCall(const engine::MethodCall &call, ResultPtr result)
{
    // A plug-in on its way down answers everything with null.
    if (m_shuttingDown) {
        result->success();
        return;
    }
    const EncodableMap *args = call.arguments.getIf<EncodableMap>();
    if (!args) {
        result->error(std::string(channel::error::invalidArgs),
                      std::string(channel::error::expectedArgumentMap));
        return;
    }
    // Handled before the controllerId check, so these calls need no id: the first view that is
    // neither failed nor disposed takes them. With no such view, setCookie stores its arguments
    // and answers null, while clearCookies empties that list and answers false.
    if (call.method == "clearCookies" || call.method == "setCookie") {
        for (auto &[id, instance] : m_instances) {
            if (!instance->hasFailed() && !instance->isDisposed()) {
                instance->handleViewMethod(call.method, *args, result);
                return;
            }
        }
        if (call.method == "clearCookies") {
            m_pendingCookies.clear();
            result->success(false);
        } else {
            m_pendingCookies.push_back(*args);
            result->success();
        }
        return;
    }
    const EncodableValue *idValue = args->find("controllerId");
    if (!idValue || !idValue->isInteger()) {
        result->error(std::string(channel::error::invalidArgs),
                      std::string(channel::error::missingControllerId));
        return;
    }
    const std::int64_t id = idValue->integerValue();
    if (call.method == "create") {
        create(id, *args, result);
        return;
    }
    const auto found = m_instances.find(id);
    if (call.method == "dispose") {
        if (found != m_instances.end()) {
            // Keeps the view alive past the erase, which may drop the last other reference. It is
            // out of the map before dispose runs, so a call made meanwhile does not find it.
            std::shared_ptr<WebViewInstance> instance = found->second;
            m_instances.erase(found);
            instance->dispose();
        }
        // An unknown id gets the same answer, so a view may be disposed twice.
        result->success();
        return;
    }
    if (found == m_instances.end() || !found->second) {
        result->success();
        return;
    }
    std::shared_ptr<WebViewInstance> instance = found->second;
    instance->handleViewMethod(call.method, *args, result);
}

void VeltanePlugin::create(std::int64_t id, const EncodableMap &args, ResultPtr result)
{
    // A reused id replaces its view. The old one is gone even when the graphics check below fails
    // and the answer is -1.
    if (const auto old = m_instances.find(id); old != m_instances.end()) {
        std::shared_ptr<WebViewInstance> instance = old->second;
        m_instances.erase(old);
        instance->dispose();
    }
    if (!ensureGraphics()) {
        result->success(EncodableValue(std::int64_t(-1)));
        return;
    }
    auto instance =
        std::make_shared<WebViewInstance>(id, this, &m_registrar.textures(), &m_graphics);
    const std::int64_t textureId = instance->registerTexture();
    m_instances[id] = instance;
    if (!m_pendingCookies.empty()) {
        // Moved out first, so the list is already empty while the view handles the cookies. These
        // calls were answered when they were stored, hence the result built from nullptr.
        std::vector<EncodableMap> cookies = std::move(m_pendingCookies);
        m_pendingCookies.clear();
        for (const EncodableMap &cookie : cookies)
            instance->handleViewMethod("setCookie", cookie,
                                       std::make_shared<engine::MethodResult>(nullptr));
    }
    // Weak, since the view may be disposed while it waits; the queued callback then does nothing
    // and does not keep it alive.
    std::weak_ptr<WebViewInstance> weak = instance;
    withEnvironment([weak, args](std::shared_ptr<browser::Environment> environment) {
        auto view = weak.lock();
        if (!view)
            return;
        if (environment)
            view->initialize(std::move(environment), args);
        else
            view->markFailed();
    });
    result->success(EncodableValue(textureId));
}

void VeltanePlugin::withEnvironment(EnvironmentWaiter callback)
{
    if (m_environment) {
        callback(m_environment);
        return;
    }
    // Queued before creation starts, since a failed start runs the waiters before this method
    // returns. Two creates during one attempt lead to a single createEnvironment call and two
    // waiters.
    m_environmentWaiters.push_back(std::move(callback));
    if (m_creatingEnvironment)
        return;
    m_creatingEnvironment = true;
    // Expires with the plug-in, so an answer that comes later does not touch this object.
    std::weak_ptr<bool> alive = m_alive;
    const bool started =
        m_engine && m_engine->createEnvironment(
                        userDataFolder(),
                        [this, alive](bool ok, std::shared_ptr<browser::Environment> environment) {
                            if (alive.expired())
                                return;
                            environmentReady(ok ? std::move(environment) : nullptr);
                        });
    if (!started)
        environmentReady(nullptr);
}

void VeltanePlugin::environmentReady(std::shared_ptr<browser::Environment> environment)
{
    // Flag and list are reset before the waiters run, so one that calls withEnvironment again does
    // not change the vector being walked. After a failure the waiters get null, and the next call
    // starts a new attempt.
    m_creatingEnvironment = false;
    if (environment)
        m_environment = std::move(environment);
    std::vector<EnvironmentWaiter> waiters = std::move(m_environmentWaiters);
    m_environmentWaiters.clear();
    for (EnvironmentWaiter &waiter : waiters)
        waiter(m_environment);
}

} // namespace corvel::plugin
